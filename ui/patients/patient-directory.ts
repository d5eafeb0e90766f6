// The patient directory's rules: its period presets, the quick search over the loaded rows,
// and the texts of a row.
import type { Row } from '../core/db'
import { presetRangeOf, type PeriodPreset } from '../core/lists/list-kit'
import { ageBadge, dayText, storedMobile } from './records'

export type PresetKey = 'all' | 'today' | 'yesterday' | 'week' | 'month' | 'last30'

// The raw range a preset sets; the search widens it to whole days. "This Week" is the rolling
// week that ends now.
export const periodPresets: ReadonlyArray<PeriodPreset<PresetKey>> = [
  { key: 'all', label: 'All Time' },
  { key: 'today', label: 'Today', span: 'today' },
  { key: 'yesterday', label: 'Yesterday', span: 'yesterday' },
  { key: 'week', label: 'This Week', span: { rolling: 7 } },
  { key: 'month', label: 'This Month', span: 'month' },
  { key: 'last30', label: 'Last 30 Days', span: { rolling: 30 } },
]

export const presetRange = (key: PresetKey, now = Date.now()) => presetRangeOf(periodPresets, key, now)

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value))
const nonZero = (value: unknown) => Number(value) !== 0 && !Number.isNaN(Number(value)) && text(value) !== ''

export function patientName(row: Row): string {
  return `${row.title ? `${row.title} ` : ''}${text(row.first_name)} ${text(row.last_name)}`.trim()
}

// Rows whose id, name, mobile or address hold the text (letter case ignored); all for blank.
export function quickFilter(rows: Row[], query: string): Row[] {
  const wanted = query.trim().toLowerCase()
  if (!wanted) return rows
  return rows.filter((row) =>
    [
      text(row.patient_id),
      [row.title, row.first_name, row.last_name].map(text).join(' ').toLowerCase(),
      text(row.mobile),
      text(row.address).toLowerCase(),
    ].some((field) => field.includes(wanted)),
  )
}

// "MALE / 35 Y": the sex, then the first non-zero of years, months and days (as the header's search shows it).
export const formatDemographics = (row: Row) => ageBadge(row as Parameters<typeof ageBadge>[0])

export function genderAge(row: Row): string {
  let shown = row.sex ? String(row.sex) : 'Unknown'
  if (nonZero(row.years)) shown += ` • ${row.years} Y`
  if (nonZero(row.months)) shown += ` ${row.months} M`
  return shown
}

export const showsDemographics = (row: Row) => Boolean(row.sex) || nonZero(row.years)

export function registeredOn(row: Row): string {
  return dayText(row.registered_on) || '—'
}

// A drawn row: the patient's fields (the row's actions take them) and the texts its cells show.
export function directoryRow(row: Row) {
  return {
    ...row,
    shownId: `#${text(row.patient_id)}`,
    shownName: patientName(row),
    shownDemographics: showsDemographics(row) ? formatDemographics(row) : '',
    shownGenderAge: genderAge(row),
    shownMobile: storedMobile(row.mobile),
    shownAddress: row.address ? String(row.address) : '—',
    shownRegistered: registeredOn(row),
  }
}
