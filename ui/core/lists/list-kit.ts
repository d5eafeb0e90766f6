// What the list pages share: the period presets with whole-day bounds, money and paging.
import { currencySymbol } from '../services/browser-storage'
import { leadingAmount, roundMoney } from '../amount'

export type PeriodKey = 'today' | 'week' | 'month' | '30days' | '90days'

export const PERIOD_PRESETS: ReadonlyArray<{ key: PeriodKey; label: string }> = [
  { key: 'today', label: 'Today' },
  { key: 'week', label: 'This Week' },
  { key: 'month', label: 'This Month' },
  { key: '30days', label: 'Last 30 Days' },
  { key: '90days', label: 'Last 3 Months' },
]

// 00:00:00.000 and 23:59:59.999 of a local day, so the last millisecond of a day belongs to it.
export const dayStart = (moment: number | Date = Date.now()) => {
  const day = new Date(moment)
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 0, 0, 0, 0).getTime()
}
export const dayEnd = (moment: number | Date = Date.now()) => {
  const day = new Date(moment)
  return new Date(day.getFullYear(), day.getMonth(), day.getDate(), 23, 59, 59, 999).getTime()
}
// Calendar days back in local time (a day across a clock change is still one day).
const daysBack = (day: Date, days: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate() - days)

// A preset's range in milliseconds: its first day's start to the end of today, local time.
export function presetRange(key: PeriodKey, moment: number | Date = Date.now()): [number, number] {
  const now = new Date(moment)
  const first = {
    today: now,
    week: daysBack(now, 7),
    month: new Date(now.getFullYear(), now.getMonth(), 1),
    '30days': daysBack(now, 30),
    '90days': daysBack(now, 90),
  }[key]
  return [dayStart(first), dayEnd(now)]
}

// From the start of the day `days` calendar days before today to the end of today.
export function daysBackRange(days: number, moment: number | Date = Date.now()): [number, number] {
  const now = new Date(moment)
  return [dayStart(daysBack(now, days)), dayEnd(now)]
}

// A date picker's shortcut from `days` spans of 24 hours before now to now (not calendar days:
// the search widens the picked range to whole days).
export const rollingShortcut = (text: string, days: number) => ({
  text,
  value: (): [number, number] => {
    const now = Date.now()
    return [now - days * 86_400_000, now]
  },
})

// The bounds a search sends: a range of two values widened to whole days, else none.
export function wholeDayBounds(range: ReadonlyArray<number | Date | null | undefined> | null | undefined): { fromdate: number | null; todate: number | null } {
  const [start, end] = range ?? []
  if (range?.length !== 2 || start === null || start === undefined || end === null || end === undefined) return { fromdate: null, todate: null }
  return { fromdate: dayStart(start), todate: dayEnd(end) }
}

// The centre's symbol, read when a page opens ("₹" when none is stored).
export const listCurrencySymbol = currencySymbol

const indianGrouping = new Intl.NumberFormat('en-IN')

// A stored amount as a number: read as the amount module reads money ("1,250" is 1250), 0 when
// missing or no number.
export const amountOf = (value: unknown): number => leadingAmount(value) ?? 0

// Indian digit grouping (1,23,456.5); an empty or unreadable amount reads 0.
export const groupedAmount = (value: unknown): string => indianGrouping.format(amountOf(value))

const twoDecimals = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })

// Indian digit grouping with exactly two decimals (1,23,456.50); "0.00" for what is not a number.
export const twoDecimalAmount = (value: unknown): string => twoDecimals.format(amountOf(value))

const plain = new Intl.NumberFormat('en-IN', { useGrouping: false, maximumFractionDigits: 2 })

// An amount as plain digits, rounded to paise (1400, 19.6, -250): a computed share shows no
// float noise (19.599999999999994 shows 19.6); 0 for what is not a number.
export const plainAmount = (value: unknown): string => plain.format(roundMoney(amountOf(value)))

export const formatCurrency = (symbol: string, value: unknown) => `${symbol} ${groupedAmount(value)}`

// The pages that show a fixed "₹" whatever the centre's symbol write it close up: ₹1,50,000.
export const rupeeAmount = (value: unknown) => `₹${groupedAmount(value)}`

// Indian rupee currency form with two decimals whatever the centre's symbol (₹12,34,567.50,
// -₹250.00); what is not a number shows "—".
const rupees = new Intl.NumberFormat('en-IN', { style: 'currency', currency: 'INR', minimumFractionDigits: 2, maximumFractionDigits: 2 })
export function rupeeCurrency(value: unknown): string {
  const number = value === null || value === undefined || value === '' ? NaN : Number(value)
  return Number.isFinite(number) ? rupees.format(number) : '—'
}

export const PAGE_SIZES = [15, 25, 50, 100]

export function pageOf<T>(rows: T[], page: number, size: number): T[] {
  const start = (Math.max(1, page) - 1) * size
  return rows.slice(start, start + size)
}
