// The tests method set: a test with its parameters, read, written and listed; and the
// statements of the test list page (delete with its link counts, display order).
import { leadingAmount } from '../core/amount'
import { dbSelect, dbTransaction } from '../core/db'
import type { TestWithCategoryRow, TestWithParameterRow, TestTableRow } from '../core/db/tables'
import { createTestRateRecord } from './rates/test-rates'
import { nextOrder, queueStatements, writePositions, type Statements } from './statements'

export type TestType = 'single-parameter' | 'multi-parameter' | 'multi-parameter-nested' | 'document'

export interface TestFields {
  testid: number
  test_name: string
  short_name: string
  test_type: TestType | string
  catid: number | string
  fee: number | string
  method: string
  instrument: string
  interpretation: string
  notes: string
  comments: string
  boldChecked: boolean
  Display_test_name_in_report: boolean
}

export interface ParameterRow {
  paramid?: number | string | null
  parm_name: string
  unitid: number | string | null
  input_type: string
  group_by: string
  default_result: string
  optional: boolean
  removed: boolean
  delete?: boolean
}

export interface TestSaveRecord {
  singleData: TestFields
  arrayData: ParameterRow[]
}

// The fee is a REAL column: an empty price is 0; other text must hold an amount of at least 0.
export function feeAsNumber(fee: unknown): number {
  if (String(fee ?? '').trim() === '') return 0
  const value = leadingAmount(fee)
  if (value === null || value < 0) throw new Error('Enter a valid non-negative fee')
  return value
}

// A test without a category would vanish from the test list, so neither is optional.
function checkedFields(fields: TestFields): TestFields & { fee: number } {
  if (String(fields.test_name ?? '').trim() === '') throw new Error('Enter the test name')
  if (fields.catid === '' || fields.catid === null || fields.catid === undefined || Number(fields.catid) <= 0) {
    throw new Error('Select a category')
  }
  return { ...fields, fee: feeAsNumber(fields.fee) }
}

function storedParamId(row: ParameterRow): number | null {
  const id = Number(row.paramid ?? 0)
  return Number.isFinite(id) && id > 0 ? id : null
}

function unitParam(row: ParameterRow): number | string | null {
  return row.unitid === '' || row.unitid === undefined ? null : row.unitid
}

function parameterValues(row: ParameterRow): unknown[] {
  return [row.parm_name, unitParam(row), row.input_type, row.group_by, row.default_result, Boolean(row.optional), Boolean(row.removed)]
}

async function insertParameter(db: Statements, testid: number, position: number, row: ParameterRow) {
  await db.execute(
    'INSERT INTO parameters (testid, orderid, parm_name, unitid, input_type, group_by, default_result, optional, removed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
    [testid, position, ...parameterValues(row)],
  )
}

// Positions count every row of the editor, removed ones too, so they may have gaps.
async function insertTest(db: Statements, record: TestSaveRecord): Promise<number> {
  const fields = checkedFields(record.singleData)
  const order = await nextOrder(db, 'tests')
  const inserted = await db.execute(
    'INSERT INTO tests (test_name, short_name, test_type, orderid, catid, method, instrument, interpretation, notes, fee, comments, bold, display_test_name_in_report) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
    [
      fields.test_name, fields.short_name, fields.test_type, order, fields.catid, fields.method, fields.instrument,
      fields.interpretation, fields.notes, fields.fee, fields.comments, Boolean(fields.boldChecked), Boolean(fields.Display_test_name_in_report),
    ],
  )
  const testid = Number(inserted.lastInsertId)
  for (const [i, row] of record.arrayData.entries()) {
    if (!row.delete) await insertParameter(db, testid, i + 1, row)
  }
  return testid
}

export async function addNewTestData(record: TestSaveRecord, db: Statements = queueStatements): Promise<number> {
  try {
    return await insertTest(db, record)
  } catch (error) {
    console.error('Error adding test data:', error)
    throw error
  }
}

// A new test and its price-list row are written together or not at all.
export function createTestWithRate(record: TestSaveRecord): Promise<number> {
  return dbTransaction(async (tx) => {
    const testid = await addNewTestData(record, tx)
    await createTestRateRecord({ singleData: { ...record.singleData, fee: feeAsNumber(record.singleData.fee) } }, testid, tx)
    return testid
  })
}

export async function updateTestData(record: TestSaveRecord): Promise<void> {
  try {
    const fields = checkedFields(record.singleData)
    const testid = Number(fields.testid)
    await dbTransaction(async (tx) => {
      await tx.execute(
        'UPDATE tests SET test_name = ?, short_name = ?, test_type = ?, catid = ?, method = ?, instrument = ?, interpretation = ?, notes = ?, fee = ?, comments = ?, bold = ?, display_test_name_in_report = ? WHERE testid = ?',
        [
          fields.test_name, fields.short_name, fields.test_type, fields.catid, fields.method, fields.instrument, fields.interpretation,
          fields.notes, fields.fee, fields.comments, Boolean(fields.boldChecked), Boolean(fields.Display_test_name_in_report), testid,
        ],
      )
      try {
        // Every rate of the test, in every price-list scope.
        await tx.execute('UPDATE rate SET rate = ?, rate_test_name = ? WHERE rateid IN (SELECT rateid FROM rate_test WHERE testid = ?)', [
          fields.fee, fields.test_name, testid,
        ])
      } catch (error) {
        console.warn('Note: Could not sync rate with tests.fee:', error)
      }
      for (const row of record.arrayData) {
        const paramid = storedParamId(row)
        if (row.delete && paramid !== null) await tx.execute('delete from parameters where paramid = ?', [paramid])
      }
      for (const [i, row] of record.arrayData.entries()) {
        if (row.delete) continue
        const paramid = storedParamId(row)
        if (paramid === null) {
          await insertParameter(tx, testid, i + 1, row)
        } else {
          await tx.execute(
            'UPDATE parameters SET orderid = ?, parm_name = ?, unitid = ?, input_type = ?, group_by = ?, default_result = ?, optional = ?, removed = ? WHERE paramid = ?',
            [i + 1, ...parameterValues(row), paramid],
          )
        }
      }
    })
  } catch (error) {
    console.error('Error updating test data:', error)
    throw error
  }
}

// Every stored parameter of the test, also one without a unit (its unitname is then empty);
// unitid is the parameter's own, so a save writes back what is stored.
export async function getSingleTest(testid: number | string): Promise<TestWithParameterRow[]> {
  try {
    return await dbSelect<TestWithParameterRow>(
      'SELECT tests.*, parameters.*, units.unitname FROM tests INNER JOIN parameters ON tests.testid = parameters.testid LEFT JOIN units ON parameters.unitid = units.unitid WHERE tests.testid = ?',
      [Number(testid)],
    )
  } catch (error) {
    console.error('Error getting single test:', error)
    return []
  }
}

// The test's own row, for an editor whose test has no parameter row.
export async function getTestRow(testid: number | string): Promise<TestTableRow | null> {
  try {
    const [row] = await dbSelect<TestTableRow>('SELECT * FROM tests WHERE testid = ?', [Number(testid)])
    return row ?? null
  } catch (error) {
    console.error('Error getting single test:', error)
    return null
  }
}

export async function getAllTests(): Promise<TestWithCategoryRow[]> {
  try {
    // In the tests' stored display order (the row's own `orderid` is the category's).
    return await dbSelect<TestWithCategoryRow>(
      'SELECT * FROM tests INNER JOIN categories ON tests.catid = categories.catid ORDER BY tests.orderid IS NULL, tests.orderid, tests.testid',
    )
  } catch (error) {
    console.error('Error getting all tests:', error)
    return []
  }
}

export interface TestLinks {
  rates: number
  panels: number
  packages: number
}

export async function testLinkCounts(testid: number): Promise<TestLinks> {
  const count = async (table: string) => {
    const [row] = await dbSelect<{ c: number }>(`SELECT COUNT(*) as c FROM ${table} WHERE testid = ?`, [testid])
    return Number(row?.c ?? 0) || 0
  }
  return { rates: await count('rate_test'), panels: await count('panel_test'), packages: await count('package_test') }
}

// The test's rates stay as bare price-list items; its ranges and past results stay too.
export function deleteTest(testid: number): Promise<void> {
  return dbTransaction(async (tx) => {
    for (const table of ['parameters', 'rate_test', 'panel_test', 'package_test', 'tests']) {
      await tx.execute(`DELETE FROM ${table} WHERE testid = ?`, [testid])
    }
  })
}

// The page's rows in their new order, numbered from the first position of the page.
export function updateTestsOrder(testids: number[], firstPosition: number): Promise<void> {
  return writePositions('tests', testids, firstPosition - 1)
}

export const testsMixin = { addNewTestData, updateTestData, getSingleTest, getAllTests }
