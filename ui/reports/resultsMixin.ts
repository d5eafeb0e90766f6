// The results method set: the parameter rows a case's report shows, its saved results, the
// reference range that fits the case's patient, and the replacement of the saved results.
import { dbSelect, dbTransaction, type StoredValue, type Transaction } from '../core/db'
import type { NumericRangeRow } from '../core/db/tables'
import { updateReportDate } from '@/cases'
import type { GridRow, TableData } from './calculated'
import { chooseRanges, type RangeCandidate } from './reference-choice'

/** One parameter of one test as the case ordered it. */
export interface CaseParameterRow extends GridRow {
  panel_interpretation?: string | null
  package_name?: string | null
  input_type?: string | null
  group_by?: string | null
  optional?: unknown
  unitid?: number | null
  default_result?: string | null
  test_type?: string | null
  catid?: number | null
  catname?: string | null
  interpretation?: string | null
}

/** A saved result of one parameter of a case (the result table). */
export type SavedResultRow = {
  case_id: number
  testid: StoredValue
  package_id: StoredValue
  panel_id: StoredValue
  paramid: StoredValue
  result_value: string | null
}

export type CaseRowTree = Record<string, Record<string, Record<string, CaseParameterRow[]>>> & TableData

/** The chosen reference range of one parameter. */
export interface AgeReference {
  numeric_range_id?: number
  lower_value: unknown
  upper_value: unknown
  in_words: string
  paramid: unknown
  default_result?: unknown
  show_in_words?: unknown
}

export interface ResultEntry {
  testid: unknown
  package_id?: unknown
  panel_id?: unknown
  paramid: unknown
  result_value?: unknown
}

// ---- The case's row tree ------------------------------------------------------------------

const caseRates = `SELECT case_lab.rateid FROM case_table INNER JOIN case_lab ON case_table.case_id = case_lab.case_id
  WHERE case_table.case_id = ?`
const orderedPackages = `SELECT package_id FROM rate_package WHERE rateid IN (${caseRates})`

const parameterColumns = `parameters.paramid, parameters.parm_name, parameters.input_type, parameters.group_by,
  parameters.optional, parameters.unitid, parameters.default_result, units.unitname,
  tests.test_name, tests.test_type, tests.catid, categories.catname`
// A parameter saved without a unit is still on the bill, so it must still be read: left join.
const unitJoin = 'LEFT JOIN units ON parameters.unitid = units.unitid'
const testJoins = `tests INNER JOIN parameters ON tests.testid = parameters.testid
  ${unitJoin}`

// Each statement with how many times the case id is bound in it.
const rowStatements: Array<[sql: string, caseBinds: number]> = [
  [
    `SELECT NULL AS panel_interpretation, NULL AS package_id, NULL AS package_name, NULL AS panel_id, NULL AS panel_name,
       tests.testid, ${parameterColumns}, tests.interpretation
     FROM ${testJoins} INNER JOIN categories ON categories.catid = tests.catid
     WHERE tests.testid IN (SELECT testid FROM rate_test WHERE rateid IN (${caseRates}))
     ORDER BY parameters.orderid, parameters.paramid`,
    1,
  ],
  [
    `SELECT panel.interpretation AS panel_interpretation, NULL AS package_id, NULL AS package_name, panel.panel_id, panel.panel_name,
       tests.testid, ${parameterColumns}, tests.interpretation
     FROM panel INNER JOIN panel_test ON panel.panel_id = panel_test.panel_id
       INNER JOIN tests ON tests.testid = panel_test.testid
       INNER JOIN parameters ON tests.testid = parameters.testid
       ${unitJoin}
       INNER JOIN categories ON categories.catid = panel.catid
     WHERE panel.panel_id IN (SELECT panel_id FROM panel_test WHERE panel_id IN (SELECT panel_id FROM rate_panel WHERE rateid IN (${caseRates})))
     ORDER BY panel_test.rowid, parameters.orderid, parameters.paramid`,
    1,
  ],
  [
    `SELECT NULL AS panel_interpretation, package.package_id, package.package_name, NULL AS panel_id, NULL AS panel_name,
       tests.testid, ${parameterColumns}
     FROM ${testJoins} INNER JOIN categories ON categories.catid = tests.catid
       INNER JOIN package_test ON tests.testid = package_test.testid
       INNER JOIN package ON package_test.package_id = package.package_id
     WHERE tests.testid IN (SELECT testid FROM package_test WHERE package_id IN (${orderedPackages}))
       AND package.package_id IN (${orderedPackages})
     ORDER BY parameters.orderid, parameters.paramid`,
    2,
  ],
  [
    `SELECT panel.interpretation AS panel_interpretation, package_panel.package_id, package.package_name, package_panel.panel_id,
       panel.panel_name, ${parameterColumns}, panel_test.testid AS testid
     FROM ${testJoins} INNER JOIN categories ON categories.catid = tests.catid
       INNER JOIN panel_test ON panel_test.testid = tests.testid
       INNER JOIN panel ON panel.panel_id = panel_test.panel_id
       INNER JOIN package_panel ON package_panel.panel_id = panel.panel_id
       INNER JOIN package ON package_panel.package_id = package.package_id
     WHERE tests.testid IN (SELECT testid FROM panel_test WHERE panel_id IN (SELECT panel_id FROM package_panel WHERE package_id IN (${orderedPackages})))
       AND panel.panel_id IN (SELECT panel_id FROM package_panel WHERE package_id IN (${orderedPackages}))
       AND package.package_id IN (${orderedPackages})
     ORDER BY parameters.orderid, parameters.paramid`,
    3,
  ],
]

const treeKey = (value: unknown) => (value === null || value === undefined || value === '' ? 'null' : String(value))

/**
 * Rows by category, panel key and test. Integer keys of an object iterate in ascending order
 * and before any other key, so "null" comes after the numeric keys of its level.
 */
export function groupCaseRows(rows: CaseParameterRow[]): CaseRowTree {
  const tree: CaseRowTree = {}
  for (const row of rows) {
    const panels = (tree[treeKey(row.catid)] ??= {})
    const tests = (panels[treeKey(row.panel_id)] ??= {})
    ;(tests[treeKey(row.testid)] ??= []).push(row)
  }
  return tree
}

/** The row tree; a failed read is passed on (the report page must tell it from an empty case). */
export async function readCaseRowTree(caseId: number | string): Promise<CaseRowTree> {
  const rows: CaseParameterRow[] = []
  for (const [sql, binds] of rowStatements) {
    rows.push(...(await dbSelect<CaseParameterRow>(sql, Array(binds).fill(Number(caseId)))))
  }
  return groupCaseRows(rows)
}

export async function getRateByCase(caseId: number | string): Promise<CaseRowTree> {
  try {
    return await readCaseRowTree(caseId)
  } catch (error) {
    console.error('Error getting rate by case:', error)
    return {}
  }
}

// ---- Category names ------------------------------------------------------------------------

/**
 * The rows holding `catname` of each category id, as the category reader answers one id: a list
 * of at most one row, empty for an id without a category row. One statement for all of them.
 */
export type CategoryName = { catname: string | null }

export async function readCategoryNames(catids: ReadonlyArray<string>): Promise<Record<string, CategoryName[]>> {
  const names: Record<string, CategoryName[]> = Object.fromEntries(catids.map((id) => [id, []]))
  const ids = [...new Set(catids.map(Number).filter((id) => !Number.isNaN(id)))]
  if (ids.length === 0) return names
  const rows = await dbSelect<{ catid: number; catname: string | null }>(`SELECT catid, catname FROM categories WHERE catid IN (${ids.map(() => '?').join(', ')})`, ids)
  for (const row of rows) {
    const id = String(row.catid)
    if (id in names) names[id] = [{ catname: row.catname }]
  }
  return names
}

// ---- Saved results ------------------------------------------------------------------------

export function readSavedResults(caseId: number | string): Promise<SavedResultRow[]> {
  return dbSelect<SavedResultRow>('SELECT * FROM result WHERE case_id = ?', [Number(caseId)])
}

export async function getResultByCaseId(caseId: number | string): Promise<SavedResultRow[]> {
  try {
    return await readSavedResults(caseId)
  } catch (error) {
    console.error('Error getting results by case ID:', error)
    return []
  }
}

type ResultsRecord = { case_id: number | string; data: ResultEntry[] }

async function replaceResults(tx: Transaction, record: ResultsRecord): Promise<void> {
  const orNull = (value: unknown) => (value === undefined || value === null ? null : value)
  await tx.execute('DELETE FROM result WHERE case_id = ?', [Number(record.case_id)])
  for (const entry of record.data) {
    await tx.execute(
      'INSERT INTO result (case_id, testid, package_id, panel_id, paramid, result_value) VALUES (?, ?, ?, ?, ?, ?)',
      [
        Number(record.case_id),
        orNull(entry.testid),
        orNull(entry.package_id),
        orNull(entry.panel_id),
        orNull(entry.paramid),
        entry.result_value === undefined || entry.result_value === null ? '' : String(entry.result_value),
      ],
    )
  }
}

/** Replaces the case's saved results as a whole; a failure leaves the previous ones. */
export async function insertParamValues(record: ResultsRecord): Promise<void> {
  return finalResults(record, null)
}

/** A Final: the results and, when given, the report date, all or nothing. */
export async function finalResults(record: ResultsRecord, reportDate: number | null): Promise<void> {
  try {
    await dbTransaction(async (tx) => {
      await replaceResults(tx, record)
      if (reportDate !== null) await updateReportDate(Number(record.case_id), reportDate, tx)
    })
  } catch (error) {
    console.error('Error inserting param values:', error)
    throw error
  }
}

// ---- Reference range by age and sex -------------------------------------------------------

/** An age part in days' arithmetic: a whole number ≥ 0, anything else 0. */
function agePart(value: unknown): number {
  if (value === null || value === undefined || String(value).trim() === '') return 0
  const n = Number(value)
  return Number.isInteger(n) && n >= 0 ? n : 0
}

export function ageInDays(patient: { years?: unknown; months?: unknown; days?: unknown } | undefined): number {
  if (!patient) return 0
  return agePart(patient.years) * 365 + agePart(patient.months) * 30 + agePart(patient.days)
}

export function rangeSex(sex: unknown): string {
  const text = String(sex ?? '').trim()
  const lower = text.toLowerCase()
  if (lower === 'male' || lower === 'm') return 'Male'
  if (lower === 'female' || lower === 'f') return 'Female'
  return text === '' ? 'Any' : text
}

// A bound in days from its own unit (blank means years); units and genders compare without case.
const boundInDays = (column: 'min_age' | 'max_age', unknownUnit: number) =>
  `(CASE LOWER(COALESCE(NULLIF(TRIM(${column}_unit), ''), 'Years'))
     WHEN 'days' THEN ${column} WHEN 'months' THEN ${column} * 30 WHEN 'years' THEN ${column} * 365 ELSE ${unknownUnit} END)`

// Every range of the given parameters with what the choice reads: whether the patient's age
// lies within its bounds (NULL when a bound is missing) and how its gender fits the patient's sex.
const rangeFacts = (count: number) => `SELECT *,
    (? >= ${boundInDays('min_age', 0)} AND ? <= ${boundInDays('max_age', 1000000)}) AS fits_age,
    CASE WHEN LOWER(gender) = LOWER(?) THEN 0 WHEN LOWER(gender) = 'any' THEN 1 ELSE 2 END AS gender_rank
  FROM numeric_range WHERE paramid IN (${Array(count).fill('?').join(', ')})`

const casePatient = `SELECT patient.sex, patient.years, patient.months, patient.days
  FROM case_table INNER JOIN patient ON case_table.patient_id = patient.patient_id WHERE case_id = ?`

function ageReference(range: NumericRangeRow): AgeReference {
  return {
    numeric_range_id: range.numeric_range_id,
    lower_value: range.lower_value,
    upper_value: range.upper_value,
    in_words: range.in_words ?? '',
    paramid: range.paramid,
    default_result: range.default_result,
    show_in_words: range.show_in_words,
  }
}

/**
 * The chosen range of each parameter by parameter id (text); a parameter without ranges is
 * absent. Two statements whatever the number of parameters; a failed read is passed on.
 */
export async function chooseReferences(caseId: number | string, paramids: ReadonlyArray<unknown>): Promise<Map<string, AgeReference>> {
  const ids = [...new Set(paramids.map(Number))]
  if (ids.length === 0) return new Map()
  const [patient] = await dbSelect<{ sex: string | null; years: StoredValue; months: StoredValue; days: StoredValue }>(casePatient, [Number(caseId)])
  const age = ageInDays(patient)
  const sex = rangeSex(patient?.sex)
  const candidates = await dbSelect<NumericRangeRow & RangeCandidate>(rangeFacts(ids.length), [age, age, sex, ...ids])
  return new Map([...chooseRanges(candidates)].map(([paramid, range]) => [paramid, ageReference(range)]))
}

/** The chosen range, '' when the parameter has none; a failed read is passed on. */
export async function chooseReference(caseId: number | string, paramid: number | string): Promise<AgeReference | ''> {
  return (await chooseReferences(caseId, [paramid])).get(String(Number(paramid))) ?? ''
}

export async function getReferenceBasedOnAge(caseId: number | string, paramid: number | string): Promise<AgeReference | ''> {
  try {
    return await chooseReference(caseId, paramid)
  } catch (error) {
    console.error('Error getting reference based on age:', error)
    return ''
  }
}

export const resultsMixin = {
  getRateByCase,
  getResultByCaseId,
  getReferenceBasedOnAge,
  insertParamValues,
  finalResults,
}
