// The rate methods that the test pages call: a test's price rows, saving one rate with its
// price copied into the linked tests, and the price row of a new test.
import { dbSelect, dbTransaction, type StoredValue } from '../../core/db'
import type { RateTableRow, TestTableRow } from '../../core/db/tables'
import { queueStatements, type Statements } from '../statements'
import { requiredAmount } from '../../core/amount'
import { activeLabId, IN_SCOPE } from './scope'

export interface RateFields {
  rate_test_name: string | null
  rate: StoredValue
  share_amount: StoredValue
  for_gender: string | null
  test_booking_allowed: string | null
  lab_type: string | null
}

// A test with one of its rates (tests, rate_test and rate joined).
export type TestRateRow = TestTableRow & RateTableRow

export async function getRatesWithParticularTest(testid: number | string): Promise<TestRateRow[]> {
  try {
    return await dbSelect<TestRateRow>(
      `SELECT * FROM tests INNER JOIN rate_test ON tests.testid = rate_test.testid INNER JOIN rate ON rate_test.rateid = rate.rateid WHERE tests.testid = ? AND ${IN_SCOPE}`,
      [Number(testid), activeLabId()],
    )
  } catch (error) {
    console.error('Error in getRatesWithParticularTest:', error)
    return []
  }
}

// Fee and share are read as numbers first: a box typed with letters only is refused, not stored as text.
export async function updateRate(rateid: number | string, fields: RateFields): Promise<void> {
  try {
    const fee = requiredAmount(fields.rate, 'The fee')
    const share = requiredAmount(fields.share_amount, 'The revenue share')
    await dbTransaction(async (tx) => {
      await tx.execute(
        'UPDATE rate SET rate_test_name = ?, rate = ?, share_amount = ?, for_gender = ?, test_booking_allowed = ?, lab_type = ? WHERE rateid = ?',
        [fields.rate_test_name, fee, share, fields.for_gender, fields.test_booking_allowed, fields.lab_type, Number(rateid)],
      )
      try {
        await tx.execute('UPDATE tests SET fee = ? WHERE testid IN (SELECT testid FROM rate_test WHERE rateid = ?)', [fee, Number(rateid)])
      } catch (error) {
        console.warn('Note: Could not sync tests.fee with rate:', error)
      }
    })
  } catch (error) {
    console.error('Error updating rate:', error)
    throw error
  }
}

// `db` lets the test editor insert the test and its price row in one transaction.
export async function createTestRateRecord(
  data: { singleData: { test_name: string; fee: number | string } },
  testid: number,
  db: Statements = queueStatements,
): Promise<true> {
  try {
    const rate = await db.execute(
      'INSERT INTO rate (rate_test_name, rate, share_amount, for_gender, test_booking_allowed, lab_type) VALUES (?, ?, ?, ?, ?, ?)',
      [data.singleData.test_name, data.singleData.fee, 0, 'Both', 'Yes', 'lab'],
    )
    await db.execute('INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', [rate.lastInsertId, testid])
    return true
  } catch (error) {
    console.error('Error in createTestRateRecord:', error)
    throw error
  }
}
