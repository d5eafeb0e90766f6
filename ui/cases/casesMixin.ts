// The cases method set. Holds the global search's query for now; registration, billing and
// the case lists add theirs here.
import { dbSelect, type Row } from '../core/db'

export interface GlobalSearchFilter {
  case_id: string | number
  first_name: string
  mobile_number: string
  fromdate: number
  todate: number
}

export interface GlobalSearchRow extends Row {
  case_id: number
  case_date: number | null
  case_status: string
  patient_id: number
  title: string | null
  first_name: string | null
  last_name: string | null
  sex: string | null
  years: number | null
  months: number | null
  days: number | null
  mobile: string | null
  registered_on: number | null
}

const given = (value: unknown) => value !== undefined && value !== null && value !== '' && value !== 0

// Cases with their patients; prefixes match with LIKE (case ignored for A to Z), so the
// indexes on the patient's first name and mobile in NOCASE order serve them.
export async function globalSearchCases(filter: GlobalSearchFilter): Promise<GlobalSearchRow[]> {
  const conditions: string[] = []
  const params: unknown[] = []
  if (given(filter.case_id)) {
    // Only a whole number is a case number; anything else finds nothing.
    const text = String(filter.case_id)
    conditions.push('c.case_id = ?')
    params.push(/^\d+$/.test(text) ? Number(text) : null)
  }
  if (given(filter.first_name)) {
    conditions.push('p.first_name LIKE ?')
    params.push(`${filter.first_name}%`)
  }
  if (given(filter.mobile_number)) {
    conditions.push('p.mobile LIKE ?')
    params.push(`${filter.mobile_number}%`)
  }
  // With a keyword the period only narrows its hits: "+" keeps the planner on the keyword's
  // index instead of walking every case of the period.
  const dateColumn = conditions.length > 0 ? '+c.case_date' : 'c.case_date'
  if (given(filter.fromdate)) {
    conditions.push(`${dateColumn} >= ?`)
    params.push(Number(filter.fromdate))
  }
  if (given(filter.todate)) {
    conditions.push(`${dateColumn} <= ?`)
    params.push(Number(filter.todate))
  }
  const where = conditions.length > 0 ? ` WHERE ${conditions.join(' AND ')}` : ''
  return (await dbSelect(
    'SELECT c.case_id, c.case_date, c.case_status, p.patient_id, p.title, p.first_name, p.last_name, p.sex, p.years, p.months, p.days, p.mobile, p.registered_on' +
      ` FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id${where} ORDER BY c.case_date DESC`,
    params,
  )) as GlobalSearchRow[]
}

export const casesMixin = { globalSearchCases }
