// The date a report shows as "Lab Report On": the stored report date, else the registration
// day when that lies before today, else now. The report header, its PDF header and the
// template reports all use this one rule.

export interface ReportDateRow {
  report_date?: unknown
  case_date?: unknown
}

const isSet = (value: unknown) => value !== undefined && value !== null && value !== '' && Number(value) !== 0

export function effectiveReportDate(row: ReportDateRow | null | undefined, now: number = Date.now()): number {
  if (row && isSet(row.report_date)) return Number(row.report_date)
  if (row && isSet(row.case_date)) {
    const registered = new Date(Number(row.case_date))
    const today = new Date(now)
    const earlierDay =
      registered.getFullYear() * 10000 + registered.getMonth() * 100 + registered.getDate() <
      today.getFullYear() * 10000 + today.getMonth() * 100 + today.getDate()
    if (earlierDay) return Number(row.case_date)
  }
  return now
}

/** The picked calendar day at the current local time of day; now when no day is picked. */
export function pickedReportDate(picked: unknown, now: number = Date.now()): number {
  if (picked === null || picked === undefined || picked === '') return now
  const day = new Date(typeof picked === 'number' || /^\d+$/.test(String(picked)) ? Number(picked) : String(picked))
  if (Number.isNaN(day.getTime())) return now
  const clock = new Date(now)
  day.setHours(clock.getHours(), clock.getMinutes(), clock.getSeconds(), clock.getMilliseconds())
  return day.getTime()
}
