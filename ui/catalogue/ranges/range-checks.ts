// The checks of the reference ranges dialog: ages as day spans, compared within one sex group.
export interface RangeRow {
  id: number
  paramid: number
  gender: string
  min_age: number | string
  min_age_unit: string
  max_age: number | string
  max_age_unit: string
  lower_value: number | string
  upper_value: number | string
  in_words: string
  show_in_words: number
  default_result: string
}

// The sex groups a range is for; ranges are compared within one group.
export const RANGE_SEXES = ['Male', 'Female', 'Any']

export const NOTHING_TO_SAVE = '<div> Please add at least one numeric range or a plain-text normal value. </div>'
export const EQUAL_BOUND = '<div>1 error </div>'
export const MIN_ABOVE_MAX = '<div> Min age cannot be greater then max age </div> '
export const OVERLAP = '<div> Over lapping error </div>'

// A blank age reads as 0; text that is no number gives NaN, with which no comparison holds.
const age = (value: unknown) => (String(value ?? '').trim() === '' ? 0 : Number(value))

// Only "Years" and "Days" give a day value; any other unit gives none (undefined).
export function daySpan(row: Pick<RangeRow, 'min_age' | 'min_age_unit' | 'max_age' | 'max_age_unit'>) {
  const min = row.min_age_unit === 'Years' ? age(row.min_age) * 365 : row.min_age_unit === 'Days' ? age(row.min_age) : undefined
  const max = row.max_age_unit === 'Years' ? age(row.max_age) * 365 - 1 : row.max_age_unit === 'Days' ? age(row.max_age) - 1 : undefined
  return { min, max }
}

type Span = ReturnType<typeof daySpan>

// Equal here also means "both without a day value".
const same = (a: number | undefined, b: number | undefined) => a === b
const greater = (a: number | undefined, b: number | undefined) => a !== undefined && b !== undefined && a > b
const atMost = (a: number | undefined, b: number | undefined) => a !== undefined && b !== undefined && a <= b

function groupMessages(spans: Span[]): string {
  let text = ''
  for (let i = 0; i < spans.length; i++) {
    for (let j = i + 1; j < spans.length; j++) {
      if (same(spans[i].min, spans[j].min)) text += EQUAL_BOUND
      if (same(spans[i].max, spans[j].max)) text += EQUAL_BOUND
    }
  }
  for (const span of spans) if (greater(span.min, span.max)) text += MIN_ABOVE_MAX
  for (let i = 0; i < spans.length; i++) {
    for (let j = i + 1; j < spans.length; j++) {
      if (atMost(spans[i].min, spans[j].max) && atMost(spans[j].min, spans[i].max)) text += OVERLAP
    }
  }
  return text
}

export function rangeMessages(rows: RangeRow[]): string {
  return RANGE_SEXES
    .map((gender) => rows.filter((row) => row.gender === gender).map(daySpan))
    .map(groupMessages)
    .join('')
}

// The single untouched row that an empty dialog starts with counts as no range.
export function rangesPresent(rows: RangeRow[]): boolean {
  if (rows.length === 0) return false
  return !(rows.length === 1 && age(rows[0].min_age) === 0 && age(rows[0].max_age) === 0)
}

export function newRange(id: number, paramid: number): RangeRow {
  return {
    id, paramid, gender: 'Male', min_age: 0, min_age_unit: 'Years', max_age: 0, max_age_unit: 'Years',
    lower_value: 0, upper_value: 0, in_words: '', show_in_words: 0, default_result: '',
  }
}
