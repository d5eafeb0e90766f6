// The owing total the database keeps (the dashboard's "TOTAL OUTSTANDING DUES" and its badge)
// against the owing cases counted one by one as the lists count them, after each kind of write
// any program may make: booking, settling, modifying, cancelling and deleting cases, a price or a
// department changed in the rate list (and a rate replaced whole, as the panel-update program
// writes it), a patient, a referrer or a rate gone.
import { beforeAll, describe, expect, it } from 'vitest'
import { closeDb, dbExecute, dbSelect, dbTransaction, type Connection } from '../core/db'
import { OWING_CASES_KEY, OWING_TRIGGER_NAMES } from '../core/db/owing-cases'
import { executeAllOrNothing } from '../core/migrations/statements'
import { useSeedDatabase } from '../testing/seed-copy'
import { amountOf } from '../core/lists/list-kit'
import { addCase, addPatient, addRate, addReferrer, bookFractionalCases, seededRandom, testSeed } from '../testing/laboratory'
import { caseDueSql, casePaidSql, caseTotalSql } from '../core/db/case-sums'
import { acceptDue, checkDuePaymentForCase, countedDueCases, countedOwingTotals, listedCaseStatus, owingTotals, owingTotalsOfAllTime, searchPaymentStartEndDate, type DueCaseRow } from '@/cases'
import { deleteCaseRows, deletePatient } from '@/patients'

useSeedDatabase()

const AT = new Date(2026, 3, 2, 9, 0).getTime()
let caseIds: number[]

// Half the cases, by their registration a minute apart.
const PERIOD = { date1: AT, date2: AT + 15 * 60_000 }

// The kept figures beside the counted ones, of all time and of a period, and each kept row
// beside its case.
async function expectKeptAsCounted(): Promise<void> {
  const { count, due } = await countedOwingTotals()
  expect(await owingTotalsOfAllTime()).toEqual({ count, due })
  expect(await owingTotals(PERIOD)).toEqual(await countedOwingTotals(PERIOD))
  const kept = await dbSelect(
    `SELECT o.case_id, o.case_date = c.case_date AS same_date, o.due = ${caseDueSql('o.case_id')} AS same_due,
       o.total IS ${caseTotalSql('o.case_id')} AS same_total, o.paid IS ${casePaidSql('o.case_id')} AS same_paid
     FROM owing_case o INNER JOIN case_table c ON c.case_id = o.case_id`,
  )
  expect(kept.filter((row) => !(row.same_date && row.same_due && row.same_total && row.same_paid))).toEqual([])
  // The list rows read from the kept sums, as the counted ones.
  const listed = (rows: DueCaseRow[]) =>
    rows.map(({ case_id, total, paid, discount, received, collected }) => [case_id, amountOf(total), amountOf(paid), amountOf(discount), amountOf(received), amountOf(collected)])
  for (const filter of [{}, { ...PERIOD, newestFirst: true }, { ...PERIOD, newestFirst: true, limit: 3 }]) {
    const counted = (await countedDueCases(filter)).filter((row) => listedCaseStatus(row) !== 'cancelled' && Number(listedCaseStatus(row)) > 0)
    expect(listed(await searchPaymentStartEndDate(filter))).toEqual(listed(counted))
  }
}

const dueCases = async () => (await dbSelect("SELECT case_id FROM case_table WHERE case_status = 'due' ORDER BY case_id")).map((row) => Number(row.case_id))
const rateOfCase = async (caseId: number) => Number((await dbSelect('SELECT rateid FROM case_lab WHERE case_id = ? LIMIT 1', [caseId]))[0]!.rateid)

beforeAll(async () => {
  ;({ caseIds } = await bookFractionalCases({ cases: 30, seed: testSeed(), at: AT, charges: true, missingRows: true }))
}, 120_000)

describe('the owing total kept by the database', () => {
  it('starts as the counted total', async () => {
    expect((await countedOwingTotals()).count).toBeGreaterThan(5)
    expect((await countedOwingTotals(PERIOD)).count).toBeGreaterThan(2)
    await expectKeptAsCounted()
  })

  const random = seededRandom(testSeed())
  const writes: Array<[string, () => Promise<unknown>]> = [
    ['a new owing case', async () => addCase({ patient: { first_name: 'Owes' }, items: [await rateOfCase(caseIds[0]!)], charge: 40 })],
    ['a due settled', async () => {
      const id = (await dueCases())[0]!
      return acceptDue(id, await checkDuePaymentForCase(id), 1, 'desk')
    }],
    ['a part payment', async () => dbExecute("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (?, ?, 'income', 25, 'cash')", [(await dueCases())[1]!, AT])],
    ['a refund', async () => dbExecute("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (?, ?, 'refund', 10, 'cash')", [(await dueCases())[2]!, AT])],
    ['a discount on a money row', async () => dbExecute('UPDATE case_lab_pay SET discount = discount + 15 WHERE case_id = ?', [(await dueCases())[3]!])],
    ['a case moved to another day', async () => dbExecute('UPDATE case_table SET case_date = ? WHERE case_id = ?', [AT + 60 * 60_000, (await dueCases())[0]!])],
    ['a collection charge raised', async () => dbExecute('UPDATE case_table SET collection_charges = 75 WHERE case_id = ?', [(await dueCases())[4]!])],
    ['an item added', async () => dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, 99.5)', [(await dueCases())[5]!, await rateOfCase(caseIds[1]!)])],
    ['a case cancelled', async () => dbExecute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id = ?", [(await dueCases())[6]!])],
    ['a case deleted', async () => {
      const id = (await dueCases())[7]!
      return dbTransaction(async (tx) => {
        await deleteCaseRows(tx, id)
        await tx.execute('DELETE FROM case_table WHERE case_id = ?', [id])
      })
    }],
    ['a price changed where items take the rate\'s price', async () => {
      const id = (await dueCases())[8]!
      await dbExecute('UPDATE case_lab SET applied_rate = NULL WHERE case_id = ?', [id])
      return dbExecute('UPDATE rate SET rate = rate + 37 WHERE rateid = ?', [await rateOfCase(id)])
    }],
    ['a rate moved to another department', async () => dbExecute("UPDATE rate SET lab_type = 'xray' WHERE rateid = ?", [await rateOfCase((await dueCases())[9]!)])],
    ['a rate replaced whole', async () => {
      const rateid = await rateOfCase((await dueCases())[10]!)
      return dbExecute("INSERT OR REPLACE INTO rate (rateid, rate_test_name, rate, for_gender, lab_type) VALUES (?, 'Replaced', 1, 'Both', 'lab')", [rateid])
    }],
    ['a rate deleted', async () => dbExecute('DELETE FROM rate WHERE rateid = ?', [await rateOfCase((await dueCases())[11]!)])],
    ['a patient deleted with their cases', async () => {
      const [row] = await dbSelect('SELECT patient_id FROM case_table WHERE case_id = ?', [(await dueCases())[0]!])
      return deletePatient(Number(row!.patient_id))
    }],
    ['a referrer gone, and back', async () => {
      const [row] = await dbSelect('SELECT referrer_id FROM case_table WHERE case_id = ?', [(await dueCases())[0]!])
      const referrer = Number(row!.referrer_id)
      await dbExecute('DELETE FROM referrer WHERE referrer_id = ?', [referrer])
      await expectKeptAsCounted()
      return addReferrer({ first: 'Back', id: referrer })
    }],
    ['a case moved to a patient not yet there, then the patient added', async () => {
      await dbExecute('UPDATE case_table SET patient_id = 987654 WHERE case_id = ?', [(await dueCases())[0]!])
      await expectKeptAsCounted()
      return addPatient({ patient_id: 987654, first_name: 'Later' })
    }],
    ['a money row of a random owing case removed', async () => dbExecute('DELETE FROM case_lab_pay WHERE rowid = (SELECT MIN(rowid) FROM case_lab_pay WHERE case_id = ?)', [random.pick(await dueCases())])],
    ['a new rate booked on an owing case', async () => dbExecute('INSERT INTO case_lab (case_id, rateid) VALUES (?, ?)', [(await dueCases())[0]!, await addRate({ name: 'Late', price: 60.5 })])],
  ]
  it.each(writes)('stays the counted total after %s', async (_name, write) => {
    await write()
    await expectKeptAsCounted()
  })

  it('is built from the cases there are when an older database first opens', async () => {
    await dbExecute('DELETE FROM app_migrations WHERE migration_key = ?', [OWING_CASES_KEY])
    for (const name of OWING_TRIGGER_NAMES) await dbExecute(`DROP TRIGGER IF EXISTS ${name}`)
    await dbExecute('DROP TABLE owing_case')
    await dbExecute('DROP TABLE owing_total')
    // Meanwhile an older program settles a case, which nothing keeps count of.
    await dbExecute("UPDATE case_lab_pay SET paid = paid + 1000 WHERE case_id = ?", [(await dueCases())[0]!])
    const { count, due } = await countedOwingTotals()
    expect(await owingTotalsOfAllTime()).toEqual({ count, due })
    expect(await owingTotals(PERIOD)).toEqual(await countedOwingTotals(PERIOD))
    // The next statement opens the file again, and the open migrates it.
    await closeDb()
    expect((await dbSelect('SELECT 1 FROM app_migrations WHERE migration_key = ?', [OWING_CASES_KEY])).length).toBe(1)
    await expectKeptAsCounted()
  })

  it('is not left half built when its building fails', async () => {
    const connection: Connection = { execute: (query, params) => dbExecute(query, params), select: (query, params) => dbSelect(query, params) }
    await expect(executeAllOrNothing(connection, ['CREATE TABLE half_built (id INTEGER)', 'INSERT INTO no_such_table VALUES (1)'])).rejects.toThrow()
    expect(await dbSelect("SELECT name FROM sqlite_master WHERE name = 'half_built'")).toEqual([])
  })
})
