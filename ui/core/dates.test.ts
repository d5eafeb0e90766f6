import { afterAll, describe, expect, it } from 'vitest'
import { dateText, readTypedDate, DAY_TIME_FORMAT, type DateForm } from './dates'

const zone = process.env.TZ
afterAll(() => void (process.env.TZ = zone))

describe('a stored time shown', () => {
  const at = new Date(2026, 2, 5, 21, 7, 30).getTime()
  const seconds = Math.floor(at / 1000)
  it.each<[string, unknown, DateForm, string]>([
    ['milliseconds', at, 'day', '05/03/2026'],
    ['seconds (at most 10 digits)', seconds, 'day', '05/03/2026'],
    ['seconds as text', String(seconds), 'dayTime', '05/03/2026 09:07 PM'],
    ['milliseconds as text', String(at), 'dayShort', '5/3/2026'],
    ['a Date', new Date(at), 'dayDashed', '05-03-2026'],
    ['the month named', at, 'dayMonthName', '05 Mar 2026'],
    ['September as Indian English writes it', new Date(2026, 8, 30).getTime(), 'dayMonthName', '30 Sept 2026'],
    ['the clock', at, 'clock', '9:07 PM'],
    ['the two-digit clock, in capitals', seconds, 'clockTwoDigit', '09:07 PM'],
    ['the backup form', at, 'dayCommaTime', '05/03/2026, 09:07 PM'],
    ['0', 0, 'day', ''],
    ['empty', '', 'dayShort', ''],
    ['null', null, 'dayTime', ''],
    ['text', 'soon', 'clock', ''],
    ['below 0', -5, 'day', ''],
  ])('%s', (_, value, form, shown) => {
    expect(dateText(value, form)).toBe(shown)
  })

  it.each([
    ['Asia/Kolkata', '18/12/2026 02:45 AM'],
    ['America/New_York', '17/12/2026 04:15 PM'],
    ['UTC', '17/12/2026 09:15 PM'],
  ])('in the machine zone %s', (tz, shown) => {
    process.env.TZ = tz
    expect(dateText(Date.UTC(2026, 11, 17, 21, 15), 'dayTime')).toBe(shown)
  })
})

describe('a typed date', () => {
  const day = (y: number, m: number, d: number, h = 0, min = 0) => ({ at: new Date(y, m - 1, d, h, min) })
  it.each<[string, unknown]>([
    ['05/03/2026', day(2026, 3, 5)],
    ['1/2/2026', day(2026, 2, 1)],
    [' 29/02/2024 ', day(2024, 2, 29)],
    ['31/12/2026', day(2026, 12, 31)],
    ['31-12-2026', { error: 'Enter the date as DD/MM/YYYY' }],
    ['', { empty: true }],
    ['   ', { empty: true }],
    ['12', { error: 'Enter the date as DD/MM/YYYY' }],
    ['12/2026', { error: 'Enter the date as DD/MM/YYYY' }],
    ['garbage', { error: 'Enter the date as DD/MM/YYYY' }],
    ['05/03/2026 10:00 AM', { error: 'Enter the date as DD/MM/YYYY' }],
    ['2026-03-05', { error: 'Enter the date as DD/MM/YYYY' }],
    ['01/02/26', { error: 'Enter the year with four digits' }],
    ['31/02/2026', { error: 'There is no such date: 31/02/2026' }],
    ['29/02/2025', { error: 'There is no such date: 29/02/2025' }],
    ['00/01/2026', { error: 'There is no such date: 00/01/2026' }],
    ['12/13/2026', { error: 'There is no such date: 12/13/2026' }],
  ])('%j', (text, read) => {
    expect(readTypedDate(text)).toEqual(read)
  })

  it.each<[string, unknown]>([
    ['05/03/2026 09:07 PM', day(2026, 3, 5, 21, 7)],
    ['05/03/2026 12:00 am', day(2026, 3, 5, 0, 0)],
    ['05/03/2026 12:30 PM', day(2026, 3, 5, 12, 30)],
    ['05/03/2026', { error: 'Enter the date as DD/MM/YYYY hh:mm A' }],
    ['05/03/2026 13:00 PM', { error: 'Enter the date as DD/MM/YYYY hh:mm A' }],
    ['31/04/2026 10:00 AM', { error: 'There is no such date: 31/04/2026' }],
  ])('with its time: %j', (text, read) => {
    expect(readTypedDate(text, DAY_TIME_FORMAT)).toEqual(read)
  })
})
