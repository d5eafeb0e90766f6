// The price lists of the departments within the active scope, the bulk referrer share, the bare
// billing item and the activity text that names a case's added and removed items.
import { dbExecute, dbSelect, type Row } from '../../core/db'
import type { RateTableRow } from '../../core/db/tables'
import { leadingAmount } from '../../core/amount'
import { activeLabId, IN_SCOPE, IN_SCOPE_BARE } from './scope'

export type RateListType = 'test' | 'panel' | 'package' | 'lab' | 'usg' | 'xray' | 'outsource'

const BY_LAB_TYPE = `SELECT * FROM rate WHERE lab_type = ? AND ${IN_SCOPE_BARE}`

const LIST_STATEMENTS: Record<RateListType, string> = {
  test: `SELECT * FROM rate_test INNER JOIN rate ON rate_test.rateid = rate.rateid INNER JOIN tests ON rate_test.testid = tests.testid WHERE ${IN_SCOPE}`,
  panel: `SELECT *,
      (SELECT GROUP_CONCAT(tests.test_name ORDER BY panel_test.panel_orderid, panel_test.panel_detail_id)
         FROM panel_test INNER JOIN tests ON panel_test.testid = tests.testid
        WHERE panel_test.panel_id = panel.panel_id) AS included_tests,
      (SELECT COUNT(*) FROM panel_test INNER JOIN tests ON panel_test.testid = tests.testid
        WHERE panel_test.panel_id = panel.panel_id) AS included_test_count
    FROM rate_panel INNER JOIN rate ON rate_panel.rateid = rate.rateid INNER JOIN panel ON rate_panel.panel_id = panel.panel_id
    WHERE ${IN_SCOPE}`,
  package: `SELECT * FROM rate_package INNER JOIN rate ON rate_package.rateid = rate.rateid INNER JOIN package ON rate_package.package_id = package.package_id WHERE ${IN_SCOPE}`,
  lab: BY_LAB_TYPE,
  usg: BY_LAB_TYPE,
  xray: BY_LAB_TYPE,
  outsource: BY_LAB_TYPE,
}

function isListType(type: string): type is RateListType {
  return Object.prototype.hasOwnProperty.call(LIST_STATEMENTS, type)
}

// A rate of a list with the columns of its test, panel or package.
export type RateListRow = RateTableRow & Row

export async function getTestRateList(type: string): Promise<RateListRow[]> {
  if (!isListType(type)) return []
  try {
    const statement = LIST_STATEMENTS[type]
    const params = statement === BY_LAB_TYPE ? [type, activeLabId()] : [activeLabId()]
    return await dbSelect<RateListRow>(statement, params)
  } catch (error) {
    console.error('Error in getTestRateList:', error)
    return []
  }
}

// The catalogue's own items lead the lab list, in this order; a name can win over an id.
const LAB_LEADERS: Array<{ rateid: number; contains?: string[]; startsWith?: string }> = [
  { rateid: 340, contains: ['cbc (basic)', 'cbc (new)'] },
  { rateid: 341, contains: ['lipid profile (basic)', 'lipid profile (new)'] },
  { rateid: 343, contains: ['kidney function test (basic)', 'kidney function test (new)', 'kft (basic)', 'kft (new)'] },
  {
    rateid: 344,
    contains: ['urine routine examination (basic)', 'urine routine examination (new)', 'urine r/e (basic)', 'urine r/e (new)'],
  },
  { rateid: 345, contains: ['liver function test (basic)', 'liver function test (new)', 'lft (basic)', 'lft (new)'] },
  { rateid: 342, startsWith: 'total lipid' },
]
const OTHER_ITEMS = 9999

export function labSortKey(row: Row): number {
  const id = Number(row.rateid)
  const name = String(row.rate_test_name ?? '').trim().toLowerCase()
  const found = LAB_LEADERS.findIndex(
    (rule) =>
      id === rule.rateid ||
      (rule.contains?.some((part) => name.includes(part)) ?? false) ||
      (rule.startsWith !== undefined && name.startsWith(rule.startsWith)),
  )
  return found === -1 ? OTHER_ITEMS : found + 1
}

export function sortLabRates<R extends Row>(rows: R[]): R[] {
  // Array.prototype.sort is stable: rows of one key keep ascending rate id.
  return [...rows].sort((a, b) => labSortKey(a) - labSortKey(b))
}

export async function getRateWithoutTest(labType: string): Promise<RateTableRow[]> {
  try {
    const rows = await dbSelect<RateTableRow>(BY_LAB_TYPE, [labType, activeLabId()])
    return String(labType ?? '').trim().toLowerCase() === 'lab' ? sortLabRates(rows) : rows
  } catch (error) {
    console.error('Error in getRateWithoutTest:', error)
    return []
  }
}

// True when the shares were written; a failure is logged and answered false, never thrown.
export async function bulkUpdateShareAmount(percentage: number | string): Promise<boolean> {
  try {
    const share = leadingAmount(percentage) ?? 0
    await dbExecute(`UPDATE rate SET share_amount = ROUND(rate * (? / 100)) WHERE ${IN_SCOPE_BARE}`, [share, activeLabId()])
    return true
  } catch (error) {
    console.error('Error in bulkUpdateShareAmount:', error)
    return false
  }
}

export interface BareItem {
  rate_test_name: string
  rate: number | string
  for_gender: string
  lab_type: string
}

// True when the item was stored; a failure (also a price that is no number) is answered false.
export async function AddRateWithoutTest(item: BareItem): Promise<boolean> {
  try {
    const price = leadingAmount(item.rate)
    if (price === null) throw new Error('The price must be a number')
    await dbExecute(
      'INSERT INTO rate (rate_test_name, rate, for_gender, lab_type, share_amount, test_booking_allowed, lab_id) VALUES (?, ?, ?, ?, 0, ?, ?)',
      [item.rate_test_name, price, item.for_gender, item.lab_type, 'yes', activeLabId()],
    )
    return true
  } catch (error) {
    console.error('Error in AddRateWithoutTest:', error)
    return false
  }
}

// "7, x, ,0" names rate 7 only: pieces that are blank, not numbers or not above 0 are dropped.
export function parseRateIds(text: string | null | undefined): number[] {
  return String(text ?? '')
    .split(',')
    .map(Number)
    .filter((id) => Number.isFinite(id) && id > 0)
}

function ratesByIds(ids: number[]): Promise<RateTableRow[]> {
  if (ids.length === 0) return Promise.resolve([])
  return dbSelect<RateTableRow>(`SELECT * FROM rate WHERE rateid IN (${ids.map(() => '?').join(', ')}) ORDER BY rateid`, ids)
}

// Per lab type, first seen among the added rows, then among the removed ones.
export function activityText(added: Row[], removed: Row[]): string {
  const labTypes = [...new Set([...added, ...removed].map((row) => String(row.lab_type)))]
  const ofType = (rows: Row[], labType: string) => rows.filter((row) => String(row.lab_type) === labType)
  const names = (rows: Row[]) => rows.map((row) => row.rate_test_name).join(', ')
  const parts: string[] = []
  for (const labType of labTypes) {
    const addedRows = ofType(added, labType)
    const removedRows = ofType(removed, labType)
    if (addedRows.length > 0) parts.push(`${names(addedRows)} added to ${labType} case`)
    if (removedRows.length > 0) parts.push(`${names(removedRows)} removed from ${labType} case`)
  }
  return parts.join('; ')
}

export async function RateActivities(addedIds: string, removedIds: string): Promise<string> {
  try {
    const added = await ratesByIds(parseRateIds(addedIds))
    const removed = await ratesByIds(parseRateIds(removedIds))
    return activityText(added, removed)
  } catch (error) {
    console.error('Error in RateActivities:', error)
    return ''
  }
}
