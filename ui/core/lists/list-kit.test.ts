import { describe, expect, it } from 'vitest'
import { formatCurrency, pageOf, presetRange, wholeDayBounds, type PeriodKey } from './list-kit'

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()
const endOf = (y: number, m: number, d: number) => local(y, m, d, 23, 59, 59, 999)

describe('period presets', () => {
  // 15 March 2026, mid-afternoon; 1 March for the first day of a month.
  const cases: Array<[PeriodKey, Date, number]> = [
    ['today', new Date(2026, 2, 15, 15, 30), local(2026, 3, 15)],
    ['week', new Date(2026, 2, 15, 15, 30), local(2026, 3, 8)],
    ['month', new Date(2026, 2, 15, 15, 30), local(2026, 3, 1)],
    ['month', new Date(2026, 2, 1, 0, 0, 1), local(2026, 3, 1)],
    ['30days', new Date(2026, 2, 15, 15, 30), local(2026, 2, 13)],
    ['90days', new Date(2026, 2, 15, 15, 30), local(2025, 12, 15)],
    ['week', new Date(2026, 0, 3, 9), local(2025, 12, 27)],
  ]
  it.each(cases)('%s on %s starts at %s and ends with today', (key, now, start) => {
    expect(presetRange(key, now)).toEqual([start, endOf(now.getFullYear(), now.getMonth() + 1, now.getDate())])
  })
})

describe('whole-day bounds', () => {
  it.each([
    ['a picked range', [local(2026, 3, 1, 10), local(2026, 3, 3, 0)], { fromdate: local(2026, 3, 1), todate: endOf(2026, 3, 3) }],
    ['one day', [local(2026, 3, 3), local(2026, 3, 3)], { fromdate: local(2026, 3, 3), todate: endOf(2026, 3, 3) }],
    ['a cleared range', null, { fromdate: null, todate: null }],
    ['an empty range', [], { fromdate: null, todate: null }],
  ])('%s', (_, range, bounds) => expect(wholeDayBounds(range as number[] | null)).toEqual(bounds))
})

describe('money and pages', () => {
  it.each([
    [123456.5, '₹ 1,23,456.5'],
    [0, '₹ 0'],
    [null, '₹ 0'],
    ['', '₹ 0'],
    ['abc', '₹ 0'],
    [-250, '₹ -250'],
  ])('%s reads %s', (value, text) => expect(formatCurrency('₹', value)).toBe(text))

  it('cuts a page of rows', () => {
    const rows = Array.from({ length: 26 }, (_, i) => i)
    expect(pageOf(rows, 1, 25)).toHaveLength(25)
    expect(pageOf(rows, 2, 25)).toEqual([25])
  })
})
