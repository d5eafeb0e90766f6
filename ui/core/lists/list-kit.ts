// What the list pages share: the period presets with whole-day bounds, money, times and paging.
import { currencySymbol } from '../services/browser-storage'
import { leadingAmount, roundMoney } from '../amount'
import { convertTimeStampToTimeAMPM } from '../common/common'
import { dateText } from '../dates'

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
export const daysBack = (day: Date, days: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate() - days)

// What a period preset covers. 'today', 'yesterday' and 'month' (from its first day) are
// calendar spans; `days` reaches back that many calendar days to the end of today; `rolling`
// that many spans of 24 hours back from now. No span: no bounds (all time, or a picked range).
export type PeriodSpan = 'today' | 'yesterday' | 'month' | { days: number } | { rolling: number }
export interface PeriodPreset<K extends string = string> {
  key: K
  label: string
  span?: PeriodSpan
}

// A span's range in milliseconds, local time; null for none.
export function spanRange(span: PeriodSpan | undefined, moment: number | Date = Date.now()): [number, number] | null {
  const now = new Date(moment)
  if (span === undefined) return null
  if (span === 'today') return [dayStart(now), dayEnd(now)]
  if (span === 'yesterday') return [dayStart(daysBack(now, 1)), dayEnd(daysBack(now, 1))]
  if (span === 'month') return [dayStart(new Date(now.getFullYear(), now.getMonth(), 1)), dayEnd(now)]
  if ('days' in span) return [dayStart(daysBack(now, span.days)), dayEnd(now)]
  return [now.getTime() - span.rolling * 86_400_000, now.getTime()]
}

// The range of a page's preset, looked up in the page's own table; null for an unknown key.
export function presetRangeOf<K extends string>(presets: ReadonlyArray<PeriodPreset<K>>, key: K, moment: number | Date = Date.now()): [number, number] | null {
  return spanRange(presets.find((preset) => preset.key === key)?.span, moment)
}

// The kit's own five, which most list pages show.
export type PeriodKey = 'today' | 'week' | 'month' | '30days' | '90days'
export const PERIOD_PRESETS: ReadonlyArray<PeriodPreset<PeriodKey>> = [
  { key: 'today', label: 'Today', span: 'today' },
  { key: 'week', label: 'This Week', span: { days: 7 } },
  { key: 'month', label: 'This Month', span: 'month' },
  { key: '30days', label: 'Last 30 Days', span: { days: 30 } },
  { key: '90days', label: 'Last 3 Months', span: { days: 90 } },
]

// A kit preset's range: its first day's start to the end of today, local time.
export const presetRange = (key: PeriodKey, moment: number | Date = Date.now()): [number, number] => presetRangeOf(PERIOD_PRESETS, key, moment)!

// A date picker's shortcut from `days` spans of 24 hours before now to now (not calendar days:
// the search widens the picked range to whole days).
export const rollingShortcut = (text: string, days: number) => ({
  text,
  value: (): [number, number] => {
    const now = Date.now()
    return [now - days * 86_400_000, now]
  },
})

// A one-day picker's shortcut: the moment `days` spans of 24 hours before now.
export const dayShortcut = (text: string, days: number) => ({ text, value: () => new Date(rollingShortcut(text, days).value()[0]) })

// The bounds a search sends: a range of two values widened to whole days, else none.
export function wholeDayBounds(range: ReadonlyArray<number | Date | null | undefined> | null | undefined): { fromdate: number | null; todate: number | null } {
  const [start, end] = range ?? []
  if (range?.length !== 2 || start === null || start === undefined || end === null || end === undefined) return { fromdate: null, todate: null }
  return { fromdate: dayStart(start), todate: dayEnd(end) }
}

// The centre's symbol, read when a page opens ("₹" when none is stored).
export const listCurrencySymbol = currencySymbol

// A stored amount as a number: read as the amount module reads money ("1,250" is 1250), 0 when
// missing or no number.
export const amountOf = (value: unknown): number => leadingAmount(value) ?? 0

const indianGrouping = new Intl.NumberFormat('en-IN')
const twoDecimals = new Intl.NumberFormat('en-IN', { minimumFractionDigits: 2, maximumFractionDigits: 2 })
const wholeRupees = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 0 })
const plain = new Intl.NumberFormat('en-IN', { useGrouping: false, maximumFractionDigits: 2 })

// How an amount is written. `money` is the list pages' own: Indian grouping, whole rupees, two
// decimals when there are paise (1,23,456 and 1,23,456.50). The others stand where a page's
// form is fixed: `grouped` as the en-IN locale writes it (up to three decimals, 1,23,456.5),
// `twoDecimals` always (1,23,456.00), `plain` digits rounded to paise without grouping (19.6:
// a computed share shows no float noise). Empty or unreadable amounts read 0.
const AMOUNT_FORMS = {
  money: (amount: number) => {
    const paise = roundMoney(amount)
    return Number.isInteger(paise) ? wholeRupees.format(paise) : twoDecimals.format(paise)
  },
  grouped: (amount: number) => indianGrouping.format(amount),
  twoDecimals: (amount: number) => twoDecimals.format(amount),
  plain: (amount: number) => plain.format(roundMoney(amount)),
}
export type AmountForm = keyof typeof AMOUNT_FORMS

export const amountText = (value: unknown, form: AmountForm = 'money'): string => AMOUNT_FORMS[form](amountOf(value))

// The symbol, a blank and the amount; the amount alone where a page has no symbol to show.
export const moneyText = (symbol: string, value: unknown, form: AmountForm = 'money'): string =>
  symbol ? `${symbol} ${amountText(value, form)}` : amountText(value, form)

// A list page's money cell: the symbol read as the page opens (the centre's, else "₹").
export const listMoney = (form: AmountForm = 'money', symbol: string = listCurrencySymbol()) => (value: unknown) => moneyText(symbol, value, form)

// A count and its noun: "1 Case", "2 Cases", "0 Cases".
export const countText = (count: number, one: string, many: string) => `${count} ${count === 1 ? one : many}`

// The pages that show a fixed "₹" whatever the centre's symbol write it close up: ₹1,50,000.
export const rupeeAmount = (value: unknown) => `₹${amountText(value, 'grouped')}`

// Indian rupee currency form with two decimals whatever the centre's symbol (₹12,34,567.50,
// -₹250.00); what is not a number shows "—".
const rupees = new Intl.NumberFormat('en-IN', { style: 'currency', currency: 'INR', minimumFractionDigits: 2, maximumFractionDigits: 2 })
export function rupeeCurrency(value: unknown): string {
  const number = value === null || value === undefined || value === '' ? NaN : Number(value)
  return Number.isFinite(number) ? rupees.format(number) : '—'
}

// A clock time as the list pages show it: 9:07 AM (the common formatter's form).
export const clockTime = convertTimeStampToTimeAMPM

// Where a page's time has a two-digit hour: 09:07 AM; empty for no time.
export const twoDigitClockTime = (millis: unknown): string => dateText(millis, 'clockTwoDigit')

export const PAGE_SIZES = [15, 25, 50, 100]

export function pageOf<T>(rows: T[], page: number, size: number): T[] {
  const start = (Math.max(1, page) - 1) * size
  return rows.slice(start, start + size)
}
