// The dues list: its presets, the load over whole days, the search, the figures over the
// loaded rows and the worklist's texts.
import { amountOf, moneyText, presetRangeOf, wholeDayBounds, type PeriodPreset } from '../../core/lists/list-kit'
import type { Columns } from '../../core/db'
import { roundMoney, searchPaymentStartEndDate, type DueCaseRow } from '@/cases'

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

// The due cases of a picked period widened to whole days, newest first; a cleared or
// incomplete period lists nothing.
export async function loadDues(range: ReadonlyArray<number | null | undefined> | null): Promise<DueCaseRow[]> {
  const { fromdate, todate } = wholeDayBounds(range)
  if (fromdate === null || todate === null) return []
  const rows = await searchPaymentStartEndDate({ date1: fromdate, date2: todate })
  return rows.sort((a, b) => amountOf(b.case_date) - amountOf(a.case_date))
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

type DueMoney = 'status' | 'total' | 'paid'
const sumOf = (rows: DueColumns<DueMoney>[], field: DueMoney) => roundMoney(rows.reduce((sum, row) => sum + amountOf(row[field]), 0))

// What the listed cases still owe: the "Total Outstanding Dues" card and the dashboard's dues.
export const outstandingDues = (rows: DueColumns<'status'>[]) => sumOf(rows, 'status')

export function dueFigures(rows: DueColumns<DueMoney>[], symbol: string) {
  return [
    { label: 'Due Accounts', value: rows.length, hint: 'Pending patient cases' },
    { label: 'Total Outstanding Dues', value: moneyText(symbol, outstandingDues(rows), 'grouped'), hint: 'Total uncollected balance' },
    { label: 'Gross Billed Value', value: moneyText(symbol, sumOf(rows, 'total'), 'grouped'), hint: 'Total value of due cases' },
    { label: 'Partially Collected', value: moneyText(symbol, sumOf(rows, 'paid'), 'grouped'), hint: 'Payments already received' },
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
