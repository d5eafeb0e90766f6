// Shared by the list pages: a picked period widened to whole local days, and one page of rows.
import dayjs from 'dayjs'

export type Range = [number, number] | null | undefined | []

// 00:00:00.000 of the first day to 23:59:59.999 of the last, in milliseconds; nulls without a range.
export function wholeDays(range: Range): { fromdate: number | null; todate: number | null } {
  if (!range || range.length !== 2 || range[0] === null || range[1] === null) return { fromdate: null, todate: null }
  return { fromdate: dayjs(range[0]).startOf('day').valueOf(), todate: dayjs(range[1]).endOf('day').valueOf() }
}

export const WEEK_MS = 604_800_000
export const THIRTY_DAYS_MS = 2_592_000_000

export function pageOf<T>(rows: T[], page: number, size: number): T[] {
  return rows.slice((page - 1) * size, page * size)
}
