import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { effectiveReportDate, pickedReportDate } from './report-date'

// Local days in a fixed zone: the rule compares calendar days, not 24-hour spans.
const zone = process.env.TZ
beforeAll(() => void (process.env.TZ = 'Asia/Kolkata'))
afterAll(() => void (process.env.TZ = zone))

const at = (text: string) => new Date(`${text}+05:30`).getTime()
const now = at('2026-12-15T10:00:00')

describe('effective report date', () => {
  it.each<[string, Record<string, unknown> | null, number]>([
    ['a stored report date wins', { report_date: at('2026-12-01T09:00:00'), case_date: at('2026-11-30T09:00:00') }, at('2026-12-01T09:00:00')],
    ['registered yesterday late evening', { report_date: '', case_date: at('2026-12-14T23:59:00') }, at('2026-12-14T23:59:00')],
    ['registered earlier today', { report_date: null, case_date: at('2026-12-15T00:01:00') }, now],
    ['registered later today', { report_date: 0, case_date: at('2026-12-15T22:00:00') }, now],
    ['registered in the future', { case_date: at('2027-01-02T08:00:00') }, now],
    ['registered in an earlier year on a later month', { case_date: at('2025-12-31T08:00:00') }, at('2025-12-31T08:00:00')],
    ['registered an earlier month on a later day', { case_date: String(at('2026-11-20T08:00:00')) }, at('2026-11-20T08:00:00')],
    ['no dates', {}, now],
    ['no row', null, now],
  ])('%s', (_name, row, expected) => {
    expect(effectiveReportDate(row, now)).toBe(expected)
  })

  it('a picked day takes the time of day of the moment of picking', () => {
    const picking = at('2026-12-15T14:20:11')
    expect(pickedReportDate(at('2026-03-05T00:00:00'), picking)).toBe(at('2026-03-05T14:20:11'))
    expect(pickedReportDate(String(at('2026-03-05T00:00:00')), picking)).toBe(at('2026-03-05T14:20:11'))
    expect(pickedReportDate(null, picking)).toBe(picking)
  })
})
