// The ranges dialog's checks, and the older ranges page's, on tables of rows.
import { describe, expect, it } from 'vitest'
import { EQUAL_BOUND, MIN_ABOVE_MAX, OVERLAP, newRange, rangeMessages, rangesPresent, type RangeRow } from './range-checks'
import { LEGACY_MIN_NOT_BELOW_MAX, LEGACY_OVERLAP, legacyRangeMessages, sampleRange } from '../legacy/legacy-range-checks'

type Bounds = [gender: string, min: number | string, minUnit: string, max: number | string, maxUnit: string]

const rows = (...list: Bounds[]): RangeRow[] =>
  list.map(([gender, min_age, min_age_unit, max_age, max_age_unit], i) => ({
    ...newRange(i + 1, 7), gender, min_age, min_age_unit, max_age, max_age_unit,
  }))

describe('the ranges dialog checks', () => {
  it.each<[string, Bounds[], string]>([
    ['years that only meet pass', [['Male', 0, 'Years', 1, 'Years'], ['Male', 1, 'Years', 2, 'Years']], ''],
    ['days inside a year overlap', [['Male', 0, 'Years', 1, 'Years'], ['Male', 11, 'Days', 400, 'Days']], OVERLAP],
    ['days that only touch pass', [['Male', 0, 'Days', 10, 'Days'], ['Male', 10, 'Days', 20, 'Days']], ''],
    ['1 year and 365 days are equal minimums, and meet', [['Female', 1, 'Years', 2, 'Years'], ['Female', 365, 'Days', 500, 'Days']], EQUAL_BOUND + OVERLAP],
    ['two identical rows', [['Any', 0, 'Years', 5, 'Years'], ['Any', 0, 'Years', 5, 'Years']], EQUAL_BOUND + EQUAL_BOUND + OVERLAP],
    ['0 to 0 years among two rows is inverted', [['Male', 0, 'Years', 0, 'Years'], ['Male', 1, 'Years', 2, 'Years']], MIN_ABOVE_MAX],
    ['5 to 5 days is inverted', [['Male', 5, 'Days', 5, 'Days'], ['Male', 10, 'Days', 20, 'Days']], MIN_ABOVE_MAX],
    ['sexes are never compared with each other', [['Male', 0, 'Years', 5, 'Years'], ['Any', 0, 'Years', 5, 'Years']], ''],
    ['months give no day value: equal bounds only', [['Male', 1, 'Months', 2, 'Months'], ['Male', 3, 'Months', 4, 'Months']], EQUAL_BOUND + EQUAL_BOUND],
    ['an age that is no number compares with nothing', [['Male', 'x', 'Days', 10, 'Days'], ['Male', 'y', 'Days', 20, 'Days']], ''],
    ['groups report in the order Male, Female, Any', [['Any', 0, 'Days', 9, 'Days'], ['Any', 5, 'Days', 20, 'Days'], ['Male', 5, 'Days', 5, 'Days']], MIN_ABOVE_MAX + OVERLAP],
  ])('%s', (_, list, expected) => {
    expect(rangeMessages(rows(...list))).toBe(expected)
  })

  it('counts the untouched start row, or no row, as no ranges', () => {
    expect(rangesPresent([])).toBe(false)
    expect(rangesPresent([newRange(1, 7)])).toBe(false)
    expect(rangesPresent([{ ...newRange(1, 7), min_age: '', max_age: '' }])).toBe(false)
    expect(rangesPresent([{ ...newRange(1, 7), max_age: 2 }])).toBe(true)
    expect(rangesPresent([newRange(1, 7), newRange(2, 7)])).toBe(true)
  })

  it('uses the exact texts of the error box', () => {
    expect([EQUAL_BOUND, MIN_ABOVE_MAX, OVERLAP]).toEqual([
      '<div>1 error </div>', '<div> Min age cannot be greater then max age </div> ', '<div> Over lapping error </div>',
    ])
  })
})

describe('the older ranges page checks', () => {
  const legacy = (...list: Array<[number, number, string?]>) =>
    list.map(([min, max, unit = 'days']) => ({ ...sampleRange(), min_age: min, max_age: max, min_age_unit: unit, max_age_unit: unit }))

  it.each<[string, ReturnType<typeof legacy>, string]>([
    ['ranges that only touch pass', legacy([0, 10], [10, 20]), ''],
    ['overlapping ranges', legacy([0, 10], [9, 20]), LEGACY_OVERLAP],
    ['a row 5 to 5', legacy([5, 5]), LEGACY_MIN_NOT_BELOW_MAX],
    ['years in any letter case count as years', legacy([0, 1, 'Years'], [300, 400, 'Days']), LEGACY_OVERLAP],
  ])('%s', (_, list, expected) => {
    expect(legacyRangeMessages(list)).toBe(expected)
  })
})
