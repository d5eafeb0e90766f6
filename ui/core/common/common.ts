// The common method set: stored times as dates and clock times, the birth date from an age,
// two whole-table reads, and a parameter's reference ranges and plain-text normal value.
import dayjs from 'dayjs'
import { dbSelect, dbTransaction } from '../db'
import { dateText } from '../dates'
import type { CategoryTableRow, NumericRangeRow, PanelTableRow, RateTableRow, ReferrerTableRow, TestTableRow } from '../db/tables'
import { requiredAmount } from '../amount'

type Stored = number | string | null | undefined

export function convertTimeStampToDate(value: unknown): string {
  return dateText(value, 'day')
}

export function convertTimeStampToTimeAMPM(value: unknown): string {
  return dateText(value, 'clock')
}

function wholeOrZero(value: unknown): number {
  const number = Number(value)
  return Number.isFinite(number) ? Math.trunc(number) : 0
}

// The birth date implied by an age given on a date: days first, then months and years, the
// day of the month kept where the target month has it, else that month's last day.
export function createDOB(date: Stored | Date, years?: unknown, months?: unknown, days?: unknown): string {
  if (date === null || date === undefined || date === '') return ''
  const start = typeof date === 'number' || date instanceof Date ? dayjs(date) : dayjs(/^\d+$/.test(date) ? Number(date) : date)
  if (!start.isValid()) return ''
  const afterDays = start.subtract(wholeOrZero(days), 'day')
  const dayOfMonth = afterDays.date()
  const targetMonth = afterDays.date(1).subtract(wholeOrZero(months) + 12 * wholeOrZero(years), 'month')
  return targetMonth.date(Math.min(dayOfMonth, targetMonth.daysInMonth())).format('DD/MM/YYYY')
}

// Table names and order clauses are spliced into the statement, so only these pass.
type ReadableTables = { categories: CategoryTableRow; referrer: ReferrerTableRow; rate: RateTableRow; tests: TestTableRow; panel: PanelTableRow }
export type ReadableTable = keyof ReadableTables
const READABLE_TABLES = new Set<string>(['categories', 'referrer', 'rate', 'tests', 'panel'] satisfies ReadableTable[])
const ORDER_CLAUSES = new Set(['orderid', 'orderid ASC', 'orderid DESC'])

function checkedTable(table: string): string {
  if (!READABLE_TABLES.has(table)) throw new Error(`the table "${table}" cannot be read this way`)
  return table
}

export async function getDataByTableName<T extends ReadableTable>(table: T): Promise<Array<ReadableTables[T]>> {
  try {
    return await dbSelect<ReadableTables[T]>(`SELECT * FROM ${checkedTable(table)}`)
  } catch (error) {
    console.error(`Error fetching data from ${table}:`, error)
    return []
  }
}

export async function getDataByTableNameOrderBy<T extends ReadableTable>(table: T, orderBy: string): Promise<Array<ReadableTables[T]>> {
  try {
    if (!ORDER_CLAUSES.has(orderBy)) throw new Error(`the order "${orderBy}" is not allowed`)
    return await dbSelect<ReadableTables[T]>(`SELECT * FROM ${checkedTable(table)} ORDER BY ${orderBy}`)
  } catch (error) {
    console.error(`Error fetching data from ${table} ordered by ${orderBy}:`, error)
    return []
  }
}

export interface ReferenceRange {
  gender: string
  min_age: number | string
  max_age: number | string
  min_age_unit: string
  max_age_unit: string
  lower_value: number | string
  upper_value: number | string
  in_words: string
  show_in_words: number | boolean
  default_result?: string | null
}

export interface RangeList {
  paramid: number
  compData: ReferenceRange[]
}

export async function getNumericRangeByParamId(paramid: number): Promise<NumericRangeRow[]> {
  try {
    return await dbSelect<NumericRangeRow>('SELECT * FROM numeric_range WHERE paramid = ? ORDER BY numeric_range_id', [paramid])
  } catch (error) {
    console.error(`Error fetching numeric range for paramid ${paramid}:`, error)
    return []
  }
}

// The delete and the inserts run as one transaction: a failed insert leaves the old ranges.
// Bounds are read as decimal amounts first, so text never reaches the flags as a bound.
export async function insertLabTestFields(list: RangeList): Promise<void> {
  console.log('Inserting lab test fields:', list)
  try {
    const bounds = list.compData.map((range, i) => [
      requiredAmount(range.lower_value, `The lower value of range ${i + 1}`),
      requiredAmount(range.upper_value, `The upper value of range ${i + 1}`),
    ])
    await dbTransaction(async (tx) => {
      await tx.execute('DELETE FROM numeric_range WHERE paramid = ?', [list.paramid])
      for (const [i, range] of list.compData.entries()) {
        await tx.execute(
          'INSERT INTO numeric_range (paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)',
          [
            list.paramid, range.gender, range.min_age, range.max_age, range.min_age_unit, range.max_age_unit,
            bounds[i]![0], bounds[i]![1], range.in_words, range.show_in_words, range.default_result || '',
          ],
        )
      }
    })
  } catch (error) {
    console.error('Error inserting lab test fields:', error)
    throw error
  }
}

export async function getNormalValueByParamId(paramid: number): Promise<string> {
  try {
    const rows = await dbSelect<{ nvalue: string | null }>('SELECT nvalue FROM normal_value WHERE paramid = ?', [paramid])
    return rows.length > 0 ? String(rows[0].nvalue ?? '') : ''
  } catch (error) {
    console.error(`Error fetching normal value for paramid ${paramid}:`, error)
    return ''
  }
}

// A blank text is no normal value: the stored one is removed.
export async function insertNormalValue(paramid: number, text: string): Promise<void> {
  try {
    await dbTransaction(async (tx) => {
      await tx.execute('DELETE FROM normal_value WHERE paramid = ?', [paramid])
      if (text.trim() !== '') await tx.execute('INSERT INTO normal_value(paramid, nvalue) VALUES (?, ?)', [paramid, text])
    })
  } catch (error) {
    console.error('Error inserting normal value in plain text:', error)
    throw error
  }
}

export const commonMixin = {
  convertTimeStampToDate,
  convertTimeStampToTimeAMPM,
  createDOB,
  getDataByTableName,
  getDataByTableNameOrderBy,
  getNumericRangeByParamId,
  insertLabTestFields,
  getNormalValueByParamId,
  insertNormalValue,
}
