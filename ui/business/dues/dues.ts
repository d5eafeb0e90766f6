// The dues list: its presets, the loads over whole days (whole or a page at a time), the
// search, the figures over the whole list and the worklist's texts.
import { amountOf, moneyText, presetRangeOf, wholeDayBounds, type PeriodPreset } from '../../core/lists/list-kit'
import type { Columns } from '../../core/db'
import { owingTotals, roundMoney, searchPaymentStartEndDate, type DueCaseRow, type OwingTotals } from '@/cases'

export type DuePreset = 'week' | 'month' | '30days' | '90days' | 'all'

export const DUE_PRESETS: ReadonlyArray<PeriodPreset<DuePreset>> = [
  { key: 'week', label: 'This Week', span: { days: 7 } },
  { key: 'month', label: 'This Month', span: 'month' },
  { key: '30days', label: 'Last 30 Days', span: { days: 30 } },
  { key: '90days', label: 'Last 3 Months', span: { days: 90 } },
  { key: 'all', label: 'All Time (1 Year)', span: { days: 365 } },
]

// Every preset has a span.
export const dueRange = (key: DuePreset, now: number | Date = Date.now()): [number, number] => presetRangeOf(DUE_PRESETS, key, now)!

type Range = ReadonlyArray<number | null | undefined> | null

// A picked period widened to whole days; null when cleared or incomplete.
function periodOf(range: Range): { date1: number; date2: number } | null {
  const { fromdate, todate } = wholeDayBounds(range)
  return fromdate === null || todate === null ? null : { date1: fromdate, date2: todate }
}

// The due cases of a picked period, newest first (the later case first on the same moment);
// a cleared or incomplete period lists nothing.
export async function loadDues(range: Range): Promise<DueCaseRow[]> {
  const period = periodOf(range)
  return period ? searchPaymentStartEndDate({ ...period, newestFirst: true }) : []
}

// The same list a page at a time: the `limit` rows after `last` (null: from the newest).
export async function loadDuesPage(range: Range, last: DueCaseRow | null, limit: number): Promise<DueCaseRow[]> {
  const period = periodOf(range)
  return period ? searchPaymentStartEndDate({ ...period, newestFirst: true, before: last, limit }) : []
}

// The count and sums of that whole list, for the cards and the pager.
export async function loadDueTotals(range: Range): Promise<OwingTotals> {
  const period = periodOf(range)
  return period ? owingTotals(period) : { count: 0, due: 0, total: 0, paid: 0 }
}

const joined = (first: unknown, last: unknown) => `${first ?? ''} ${last ?? ''}`.toLowerCase()

type DueColumns<K extends keyof DueCaseRow> = Columns<DueCaseRow, K>

export function filterDues<R extends DueColumns<'case_id' | 'first_name' | 'last_name' | 'ref_first_name' | 'ref_last_name'>>(rows: R[], search: string): R[] {
  const text = search.trim().toLowerCase()
  if (text === '') return rows
  return rows.filter(
    (row) => String(row.case_id).includes(text) || joined(row.first_name, row.last_name).includes(text) || joined(row.ref_first_name, row.ref_last_name).includes(text),
  )
}


// What the listed cases still owe: the "Total Outstanding Dues" card and the dashboard's dues.
export const outstandingDues = (rows: DueColumns<'status'>[]) => roundMoney(rows.reduce((sum, row) => sum + amountOf(row.status), 0))

// The cards over the period's whole list, whatever the search keeps.
export function dueFigures(totals: OwingTotals | null, symbol: string) {
  const { count, due, total, paid } = totals ?? { count: 0, due: 0, total: 0, paid: 0 }
  return [
    { label: 'Due Accounts', value: count, hint: 'Pending patient cases' },
    { label: 'Total Outstanding Dues', value: moneyText(symbol, roundMoney(due), 'grouped'), hint: 'Total uncollected balance' },
    { label: 'Gross Billed Value', value: moneyText(symbol, roundMoney(total), 'grouped'), hint: 'Total value of due cases' },
    { label: 'Partially Collected', value: moneyText(symbol, roundMoney(paid), 'grouped'), hint: 'Payments already received' },
  ]
}

export const dueReferrer = (row: DueColumns<'ref_first_name' | 'ref_last_name'>) => (row.ref_first_name ? `Dr. ${row.ref_first_name} ${row.ref_last_name ?? ''}` : 'Self / Direct')

export interface Operator {
  userid?: number | string | null
  username?: string | null
  full_name?: string | null
}

// Who receives the money: the signed-in user; user 1 and no name only with nobody signed in.
export function receiver(user: Operator | null | undefined): { userId: number; name: string } {
  const id = Number(user?.userid)
  return { userId: Number.isFinite(id) && id > 0 ? id : 1, name: String(user?.full_name || user?.username || '') }
}
