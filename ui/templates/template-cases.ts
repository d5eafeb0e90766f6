// The template case search's own logic: its periods, the listed rows built from the search's
// rows and the quick search over them.
import type { Row } from '../core/db'
import { INVESTIGATION_SEPARATOR } from '@/cases'
import { dateText } from '../core/dates'
import { presetRangeOf, type PeriodPreset } from '../core/lists/list-kit'

export type PeriodKey = '14' | '30' | 'month' | 'all'
export const PERIODS: ReadonlyArray<PeriodPreset<PeriodKey>> = [
  { key: '14', label: 'Last 14 Days', span: { rolling: 14 } },
  { key: '30', label: 'Last 30 Days', span: { rolling: 30 } },
  { key: 'month', label: 'This Month', span: 'month' },
  { key: 'all', label: 'All Time' },
]

// The lower bound of the case date, or null for all time.
export const getFromDate = (key: PeriodKey, now: Date = new Date()): number | null => presetRangeOf(PERIODS, key, now)?.[0] ?? null

export interface CaseItem {
  rateid: number
  name: string
}

export interface ListedCase {
  regno: number
  dateFormatted: string
  timeFormatted: string
  patient: string
  age: unknown
  sex: string
  referredBy: string
  investigation: string
  rateList: CaseItem[]
}

// The n-th rate id takes the n-th name; names split at the separator, else at commas.
export function caseItems(rateids: unknown, investigations: unknown): CaseItem[] {
  const ids = String(rateids ?? '')
    .split(',')
    .map((piece) => Number(piece.trim()))
    .filter((id) => Number.isFinite(id) && id > 0)
  const text = String(investigations ?? '')
  const names = (text.includes(INVESTIGATION_SEPARATOR) ? text.split(INVESTIGATION_SEPARATOR) : text.split(',')).map((name) => name.trim())
  return ids.map((rateid, n) => ({ rateid, name: names[n] || `Test ${rateid}` }))
}

function buildListedCase(row: Row): ListedCase {
  const items = caseItems(row.rateids, row.investigations)
  const title = row.title ? `${row.title} ` : ''
  return {
    regno: Number(row.case_id),
    dateFormatted: dateText(row.case_date, 'day'),
    timeFormatted: dateText(row.case_date, 'clockTwoDigit'),
    patient: `${title}${row.first_name ?? ''} ${row.last_name ?? ''}`.trim(),
    age: row.years,
    sex: String(row.sex ?? ''),
    referredBy: String(row.ref_first_name ?? '').trim(),
    investigation: items.map((item) => item.name).join(', '),
    rateList: items,
  }
}

// Built once per search row and only when asked for: a long list builds the rows of the page
// it draws, and only a quick search needs the others.
const built = new WeakMap<Row, ListedCase>()

export function listedCase(row: Row): ListedCase {
  let listed = built.get(row)
  if (!listed) built.set(row, (listed = buildListedCase(row)))
  return listed
}

// The search rows, newest case number first.
export function sortedCases(rows: Row[]): Row[] {
  return [...rows].sort((a, b) => Number(b.case_id) - Number(a.case_id))
}

// The search rows whose listed case number, patient, referrer or investigation holds the text.
export function quickSearch(rows: Row[], text: string): Row[] {
  const wanted = text.trim().toLowerCase()
  if (!wanted) return rows
  return rows.filter((row) => {
    const listed = listedCase(row)
    return (
      String(listed.regno).includes(wanted) ||
      listed.patient.toLowerCase().includes(wanted) ||
      listed.referredBy.toLowerCase().includes(wanted) ||
      listed.investigation.toLowerCase().includes(wanted)
    )
  })
}

// The sex upper-cased, and the age in years when above 0.
export function sexAndAge(row: ListedCase): string {
  const sex = row.sex.toUpperCase()
  const age = Number(row.age) > 0 ? `${Number(row.age)} Y` : ''
  return sex && age ? `${sex} / ${age}` : sex || age
}
