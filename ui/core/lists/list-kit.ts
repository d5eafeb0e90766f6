// What the list pages share: whole-day periods and the preset periods, the money figure with
// Indian digit grouping, and the pager's page of the shown rows.
import dayjs from 'dayjs'

export const PAGE_SIZES = [15, 25, 50, 100]

export function dayStart(moment: number | Date = Date.now()): number {
  return dayjs(moment).startOf('day').valueOf()
}

// 23:59:59.999 of the day, so that the last millisecond of a day belongs to it.
export function dayEnd(moment: number | Date = Date.now()): number {
  return dayjs(moment).endOf('day').valueOf()
}

// A picked range of days widened to whole days: the first day's start to the last day's end.
export function wholeDays(from: number, to: number): { fromDate: number; toDate: number } {
  return { fromDate: dayStart(from), toDate: dayEnd(to) }
}

export type PresetKey = 'today' | 'week' | 'month' | '30days' | '90days'

export const DATE_PRESETS: Array<{ key: PresetKey; label: string }> = [
  { key: 'today', label: 'Today' },
  { key: 'week', label: 'This Week' },
  { key: 'month', label: 'This Month' },
  { key: '30days', label: 'Last 30 Days' },
  { key: '90days', label: 'Last 3 Months' },
]

// Each preset runs to the end of today; "week", "30days" and "90days" count calendar days back.
export function presetPeriod(key: PresetKey, now: number | Date = Date.now()): [number, number] {
  const today = dayjs(now).startOf('day')
  const first = {
    today,
    week: today.subtract(7, 'day'),
    month: today.startOf('month'),
    '30days': today.subtract(30, 'day'),
    '90days': today.subtract(90, 'day'),
  }[key]
  return [first.valueOf(), today.endOf('day').valueOf()]
}

const INDIAN = new Intl.NumberFormat('en-IN', { maximumFractionDigits: 3 })

// "12,34,567.5"; anything that is not a finite number shows as 0.
export function indianAmount(value: unknown): string {
  const number = Number(value)
  return INDIAN.format(Number.isFinite(number) ? number : 0)
}

export function pageOf<T>(rows: T[], currentPage: number, pageSize: number): T[] {
  const start = (Math.max(1, currentPage) - 1) * pageSize
  return rows.slice(start, start + pageSize)
}
