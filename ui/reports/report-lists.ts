// The rules of the two report lists (today's reports and report search): which cases they
// list, the report status of a row, the counts, the quick search and the shown texts.
import type { Row } from '../core/db'
import { amountOf } from '../core/lists/list-kit'

export type ReportStatus = 'completed' | 'cancelled' | 'pending'
export type StatusFilter = 'all' | 'pending' | 'completed'

export const STATUS_LABELS: Record<ReportStatus, string> = {
  completed: 'Completed',
  cancelled: 'Cancelled',
  pending: 'Pending Entry',
}

// A report is complete once it was finalised (its report date is set); a cancelled case is
// neither pending nor complete. The case status itself stays the money state.
export function reportStatus(row: Row): ReportStatus {
  if (String(row.case_status ?? '').toLowerCase() === 'cancelled') return 'cancelled'
  const reported = row.report_date
  return reported !== null && reported !== undefined && reported !== '' && Number(reported) !== 0 ? 'completed' : 'pending'
}

// Lab cases only, highest case number first.
export function labCases(rows: Row[]): Row[] {
  return rows.filter((row) => String(row.lab_rate_names ?? '') !== '').sort((a, b) => Number(b.case_id) - Number(a.case_id))
}

export function statusCounts(rows: Row[]): { total: number; pending: number; completed: number } {
  let pending = 0
  let completed = 0
  for (const row of rows) {
    const status = reportStatus(row)
    if (status === 'pending') pending += 1
    else if (status === 'completed') completed += 1
  }
  return { total: rows.length, pending, completed }
}

// The status filter's pills with their counts.
export function statusPills(counts: { total: number; pending: number; completed: number }): Array<{ key: StatusFilter; label: string; count: number }> {
  return [
    { key: 'all', label: 'All', count: counts.total },
    { key: 'pending', label: 'Pending', count: counts.pending },
    { key: 'completed', label: 'Completed', count: counts.completed },
  ]
}

const lower = (value: unknown) => String(value ?? '').toLowerCase()

export function patientName(row: Row): string {
  return [row.title, row.first_name, row.last_name].map((part) => String(part ?? '')).join(' ')
}

// The status filter, then the quick search over case number, patient, referrer and tests.
export function shownRows(rows: Row[], statusFilter: StatusFilter, search: string): Row[] {
  const byStatus = statusFilter === 'all' ? rows : rows.filter((row) => reportStatus(row) === statusFilter)
  const text = search.trim().toLowerCase()
  if (!text) return byStatus
  return byStatus.filter((row) =>
    [String(row.case_id ?? ''), lower(patientName(row)), lower(row.ref_first_name), lower(row.lab_rate_names)].some((field) =>
      field.includes(text),
    ),
  )
}

// The largest non-zero unit of the age.
export function ageText(row: Row): string {
  for (const [field, unit] of [['years', 'Y'], ['months', 'M'], ['days', 'D']] as const) {
    if (Number(row[field]) > 0) return `${Number(row[field])} ${unit}`
  }
  return '—'
}

export function sexText(row: Row): string {
  return String(row.sex ?? '') || 'N/A'
}

export function initialOf(row: Row): string {
  return (String(row.first_name ?? '').charAt(0) || String(row.last_name ?? '').charAt(0) || 'P').toUpperCase()
}

export function referredBy(row: Row): string {
  const name = String(row.ref_first_name ?? '')
  return name ? `Dr. ${name}` : 'Self / Direct'
}

export function testTags(row: Row): string[] {
  return String(row.lab_rate_names ?? '')
    .split(',')
    .map((part) => part.trim())
    .filter(Boolean)
}

// Σ total_paid over every loaded row, an unreadable value counting 0.
export function revenue(rows: Row[]): number {
  let sum = 0
  for (const row of rows) sum += amountOf(row.total_paid)
  return sum
}

export function referrerLabel(referrer: Row): string {
  const name = [String(referrer.ref_title ?? '') || 'Dr.', referrer.ref_first_name ?? '', referrer.ref_last_name ?? '']
    .join(' ')
    .trim()
  const degree = String(referrer.degree ?? '')
  return `ID-${referrer.referrer_id}: ${name}${degree ? ` (${degree})` : ''}`
}

// The case number field: a number other than 0 filters, anything else is ignored.
export function caseNumberFilter(text: string): number | undefined {
  if (text.trim() === '') return undefined
  const number = Number(text)
  return Number.isFinite(number) && number !== 0 ? number : undefined
}
