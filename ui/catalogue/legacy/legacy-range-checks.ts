// The older ranges page's checks: only "years" (any letter case) counts as years, every other
// unit as days; spans are half-open, so ranges that only touch pass.
import { RANGE_SEXES, type RangeRow } from '../ranges/range-checks'

export type LegacyRange = Pick<RangeRow, 'gender' | 'min_age' | 'min_age_unit' | 'max_age' | 'max_age_unit' | 'lower_value' | 'upper_value' | 'in_words'>

export const LEGACY_OVERLAP = '<div>Overlapping age ranges for the same gender</div>'
export const LEGACY_MIN_NOT_BELOW_MAX = '<div>Min age cannot be greater than or equal to max age</div>'

function days(value: unknown, unit: string): number {
  const number = Number(value)
  return Math.floor(String(unit ?? '').toLowerCase() === 'years' ? number * 365 : number)
}

export function legacyRangeMessages(rows: LegacyRange[]): string {
  let text = ''
  for (const gender of RANGE_SEXES) {
    const spans = rows
      .filter((row) => row.gender === gender)
      .map((row) => ({ min: days(row.min_age, row.min_age_unit), max: days(row.max_age, row.max_age_unit) }))
    for (let i = 0; i < spans.length; i++) {
      for (let j = i + 1; j < spans.length; j++) {
        if (spans[i].min < spans[j].max && spans[i].max > spans[j].min) text += LEGACY_OVERLAP
      }
    }
    for (const span of spans) if (span.min >= span.max) text += LEGACY_MIN_NOT_BELOW_MAX
  }
  return text
}

// The sample row that "Add" appends, written with the unit the rest of the system reads.
export function sampleRange(): LegacyRange {
  return { gender: 'Male', min_age: 11, min_age_unit: 'Days', max_age: 12, max_age_unit: 'Days', lower_value: 2, upper_value: 33, in_words: 'in words' }
}
