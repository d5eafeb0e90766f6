// The two case lists' derived values: row status, pills and figures, quick search and cell texts.
import type { Columns, Row, StoredValue } from '../../core/db'
import type { ListedCaseRow, OutsourceCaseRow } from '../queries'
import { amountOf } from '../../core/lists/list-kit'

export type CaseStatusFilter = 'all' | 'nodue' | 'due' | 'cancelled'

type CaseColumns<K extends keyof ListedCaseRow> = Columns<ListedCaseRow, K>
// A listed status is the due or "cancelled"; a status read elsewhere may still be "no due".
type Status = { status?: StoredValue }

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value))

// ---- All cases ------------------------------------------------------------------------------

// The due a row's status holds, or null for a text status.
function statusNumber(status: unknown): number | null {
  if (typeof status === 'number') return status
  const value = text(status).trim()
  return value !== '' && Number.isFinite(Number(value)) ? Number(value) : null
}

export function isCancelled(row: Status): boolean {
  return row.status === 'cancelled'
}

// A due of 0 or less owes nothing: it shows "No Due" and counts under that pill.
export function isNoDue(row: Status): boolean {
  return row.status === 'no due' || (statusNumber(row.status) ?? 1) <= 0
}

export function isDue(row: Status): boolean {
  return (statusNumber(row.status) ?? 0) > 0
}

// The badge: a due of 0 or less shows "No Due", as its pill counts it.
export function statusBadge(row: Status): 'cancelled' | 'due' | 'nodue' {
  if (isCancelled(row)) return 'cancelled'
  return isDue(row) ? 'due' : 'nodue'
}

export const dueOf = (row: Status) => statusNumber(row.status) ?? 0

const CASE_FILTERS: Record<Exclude<CaseStatusFilter, 'all'>, (row: Status) => boolean> = { nodue: isNoDue, due: isDue, cancelled: isCancelled }

export function caseCounts(rows: Status[]): Record<CaseStatusFilter, number> {
  return {
    all: rows.length,
    nodue: rows.filter(isNoDue).length,
    due: rows.filter(isDue).length,
    cancelled: rows.filter(isCancelled).length,
  }
}

export function totalCollections(rows: CaseColumns<'paid'>[]): number {
  return rows.reduce((sum, row) => sum + amountOf(row.paid), 0)
}

function matchesAny(search: string, values: unknown[]): boolean {
  const wanted = search.trim().toLowerCase()
  return wanted === '' || values.some((value) => text(value).toLowerCase().includes(wanted))
}

export function filterCases<R extends Status & CaseColumns<'case_id' | 'first_name' | 'last_name' | 'ref_first_name'>>(rows: R[], status: CaseStatusFilter, search: string): R[] {
  const kept = status === 'all' ? rows : rows.filter(CASE_FILTERS[status])
  if (search.trim() === '') return kept
  return kept.filter((row) => matchesAny(search, [row.case_id, `${text(row.first_name)} ${text(row.last_name)}`, row.ref_first_name]))
}

export const byNewestCase = <R extends CaseColumns<'case_id'>>(rows: R[]) => [...rows].sort((a, b) => Number(b.case_id) - Number(a.case_id))

export function patientName(row: Row): string {
  return `${text(row.title)} ${text(row.first_name)} ${text(row.last_name)}`
}

// "35 Y • Male": the age only when above 0, the sex when there is one.
export function patientDetails(row: Row): string {
  return [Number(row.years) > 0 ? `${row.years} Y` : '', text(row.sex)].filter((part) => part !== '').join(' • ')
}

export const referredBy = (row: Row) => (text(row.ref_first_name) ? `Dr. ${row.ref_first_name}` : 'Self / Direct')

export function referrerLabel(referrer: Row): string {
  const name = `${text(referrer.ref_title) || 'Dr.'} ${text(referrer.ref_first_name)} ${text(referrer.ref_last_name)}`.trim()
  return `ID-${referrer.referrer_id}: ${name}${text(referrer.degree) ? ` (${referrer.degree})` : ''}`
}

// A registration number that does not read as a number sets no filter.
export function registrationFilter(value: string): number | null {
  const trimmed = value.trim()
  return trimmed !== '' && Number.isFinite(Number(trimmed)) ? Number(trimmed) : null
}

// ---- Outsourced cases -----------------------------------------------------------------------

export type OutsourceStatusFilter = 'all' | 'nodue' | 'due'

// The outsourced items' total less their paid amount and discount, never below 0.
type OutsourceColumns<K extends keyof OutsourceCaseRow> = Columns<OutsourceCaseRow, K>

export function outsourceDue(row: OutsourceColumns<'total_rate' | 'total_paid' | 'total_discount'>): number {
  return Math.max(0, amountOf(row.total_rate) - amountOf(row.total_paid) - amountOf(row.total_discount))
}

export function outsourceCounts(rows: OutsourceColumns<'total_rate' | 'total_paid' | 'total_discount'>[]): Record<OutsourceStatusFilter, number> {
  const due = rows.filter((row) => outsourceDue(row) > 0).length
  return { all: rows.length, nodue: rows.length - due, due }
}

export function filterOutsourceCases<R extends OutsourceColumns<'total_rate' | 'total_paid' | 'total_discount' | 'case_id' | 'first_name' | 'ref_first_name' | 'rate_names'>>(
  rows: R[],
  status: OutsourceStatusFilter,
  search: string,
): R[] {
  const kept = status === 'all' ? rows : rows.filter((row) => (outsourceDue(row) > 0) === (status === 'due'))
  return kept.filter((row) => matchesAny(search, [row.case_id, row.first_name, row.ref_first_name, row.rate_names]))
}

export function outsourcePatientName(row: Row): string {
  return `${text(row.title) ? `${row.title} ` : ''}${text(row.first_name)}${text(row.last_name) ? ` ${row.last_name}` : ''}`
}

export function investigations(rateNames: unknown): string[] {
  return text(rateNames).split(',').map((name) => name.trim()).filter((name) => name !== '')
}
