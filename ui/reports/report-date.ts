// The report date a report shows: the stored one, else the registration day when that lies
// before today, else now.
import type { Row } from '../core/db'

export function effectiveReportDate(row: Row | null | undefined, now: number = Date.now()): number {
  const stored = row?.report_date
  if (stored !== null && stored !== undefined && stored !== '' && Number(stored) !== 0) return Number(stored)
  const registered = row?.case_date
  if (registered === null || registered === undefined || registered === '' || Number(registered) === 0) return now
  const day = new Date(Number(registered))
  const today = new Date(now)
  const earlier =
    day.getFullYear() < today.getFullYear() ||
    (day.getFullYear() === today.getFullYear() &&
      (day.getMonth() < today.getMonth() || (day.getMonth() === today.getMonth() && day.getDate() < today.getDate())))
  return earlier ? Number(registered) : now
}
