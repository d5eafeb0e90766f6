// Number readings of result values and the flag read from a reference text.
// Pure: no Vue, store or database.
import { ungrouped } from '../core/amount'

const numberPattern = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/

/** The whole text as one decimal number (blanks around it allowed); NaN otherwise. */
export function readWholeNumber(value: unknown): number {
  if (value === null || value === undefined) return NaN
  const text = String(value).trim()
  const match = numberPattern.exec(text)
  return match && match[0].length === text.length ? Number(text) : NaN
}

/** The longest number at the start of the text after leading blanks ('12.5 g' → 12.5); NaN when none. */
export function readLeadingNumber(value: unknown): number {
  if (value === null || value === undefined) return NaN
  const match = numberPattern.exec(String(value).trimStart())
  return match ? Number(match[0]) : NaN
}

export type Flag = '' | 'H' | 'L'

// Counts are typed and written with digit groups ("12,000", "1,50,000"): the flag reads them
// whole; the value itself is shown as typed.
const groupedText = (value: unknown) => ungrouped(String(value))

// Earlier entries win where two could match at the same place, so the alternation keeps this order.
export const referenceUnitSuffixes = [
  'mg/dL', 'gm/dl', 'g/dL', 'pg', 'fl', '%', 'ratio', 'cells/µL', 'cells/μL', '/cumm', 'lacs/mm3',
  'million/cumm', 'mEq/L', 'mL/min/1.73m²', 'mg/g', 'mOsm/kg', 'IU/L',
]
const unitSuffixPattern = new RegExp(
  referenceUnitSuffixes.map((unit) => unit.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&')).join('|'),
  'gi',
)

/** Flag of a value against a reference text given in words or bounds ("< 30", "≥ 90", "8 - 12"). */
export function getCalculatedHighLow(item: { value: unknown; reference: unknown }): Flag {
  if (item.value === null || item.value === undefined || item.value === '') return ''
  const value = readLeadingNumber(groupedText(item.value))
  if (Number.isNaN(value)) return ''
  const reference = String(item.reference ?? '').trim()
  if (!reference) return ''
  const text = reference.split(/\r?\n/)[0].trim().replace(unitSuffixPattern, '').trim()
  const bound = (part: string) => readLeadingNumber(groupedText(part))

  const above = (limit: number): Flag => (!Number.isNaN(limit) && value > limit ? 'H' : '')
  const below = (limit: number): Flag => (!Number.isNaN(limit) && value < limit ? 'L' : '')
  if (text.startsWith('<=')) return above(bound(text.replace('<=', '').trim()))
  if (text.startsWith('<')) return above(bound(text.replace('<', '')))
  if (text.startsWith('>=') || text.startsWith('≥')) {
    return below(bound(text.replace('>=', '').replace('≥', '')))
  }
  if (text.startsWith('>')) return below(bound(text.replace('>', '')))
  if (text.includes('-')) {
    const parts = text.split(/--|-/)
    if (parts.length < 2) return ''
    const low = bound(parts[0].trim())
    const high = bound(parts[1].trim())
    if (Number.isNaN(low) || Number.isNaN(high) || (low === 0 && high === 0)) return ''
    if (value < low) return 'L'
    return value > high ? 'H' : ''
  }
  return ''
}

// Non-numeric values that count as abnormal, alone or followed by a blank ("1+ seen").
export const abnormalResultWords = ['present', 'positive', 'abnormal', 'turbid', 'cloudy', 'reactive', 'trace', '1+', '2+', '3+', '4+']

/** The numeric bounds and words of a parameter's chosen range (zeros when it has none). */
export interface ReferenceRecord {
  lower_value?: unknown
  upper_value?: unknown
  in_words?: unknown
}

const stated = (value: unknown) => value !== undefined && value !== null && value !== ''

/** The REFERENCE column's text: the words when given, else "lower - upper", else nothing. */
export function referenceText(range: ReferenceRecord | '' | null | undefined): string {
  if (!range) return ''
  const words = range.in_words === null || range.in_words === undefined ? '' : String(range.in_words)
  if (words.trim() !== '') return words
  const { lower_value: lower, upper_value: upper } = range
  if (!stated(lower) || !stated(upper)) return ''
  if (Number(lower) === 0 && Number(upper) === 0) return ''
  return `${String(lower)} - ${String(upper)}`
}

/** Flag of a parameter row's value: the range's numeric bounds first, else its reference text. */
export function getHighLow(value: unknown, range: ReferenceRecord | undefined, refText: unknown): Flag {
  if (value === null || value === undefined || String(value) === '') return ''
  const words = range?.in_words === null || range?.in_words === undefined ? '' : String(range.in_words)
  const reference = (words !== '' ? words : String(refText ?? '')).trim()
  const text = String(value).trim()
  if (reference !== '' && reference.toLowerCase() === text.toLowerCase()) return ''

  const number = readWholeNumber(groupedText(value))
  if (Number.isNaN(number)) {
    const lower = text.toLowerCase()
    return abnormalResultWords.some((word) => lower === word || lower.startsWith(`${word} `)) ? 'H' : ''
  }
  const bound = (raw: unknown) => (stated(raw) ? readWholeNumber(raw) : NaN)
  const low = bound(range?.lower_value)
  const high = bound(range?.upper_value)
  const present = [low, high].filter((b) => !Number.isNaN(b))
  // Both bounds 0, or one 0 and the other missing, say nothing.
  if (present.length > 0 && present.some((b) => b !== 0)) {
    if (!Number.isNaN(low) && number < low) return 'L'
    if (!Number.isNaN(high) && number > high) return 'H'
    return ''
  }
  return reference !== '' ? getCalculatedHighLow({ value, reference }) : ''
}

export function isAbnormalFlag(flag: unknown): boolean {
  return flag === 'H' || flag === 'L'
}
