import { beforeEach, describe, expect, it, vi } from 'vitest'
import { dbSelect } from '../db'
import {
  convertTimeStampToDate, convertTimeStampToTimeAMPM, createDOB, getDataByTableName, getDataByTableNameOrderBy,
} from './common'

// The statements the reads send, so a test sees whether one was sent at all.
vi.mock('../db', async (original) => ({ ...(await original<typeof import('../db')>()), dbSelect: vi.fn(async () => []) }))

const local = (y: number, m: number, d: number, h = 0, min = 0) => new Date(y, m - 1, d, h, min).getTime()

describe('stored times as dates and clock times', () => {
  it.each([
    ['none', undefined, '', ''],
    ['null', null, '', ''],
    ['empty text', '', '', ''],
    ['zero', 0, '', ''],
    ['a negative number', -5, '', ''],
    ['text that is no number', 'yesterday', '', ''],
    ['milliseconds', local(2024, 3, 5, 0, 5), '05/03/2024', '12:05 AM'],
    ['seconds (10 digits)', local(2024, 3, 5, 12, 0) / 1000, '05/03/2024', '12:00 PM'],
    ['milliseconds as text', String(local(2024, 12, 31, 9, 7)), '31/12/2024', '9:07 AM'],
    ['seconds as text', String(local(2024, 12, 31, 23, 59) / 1000), '31/12/2024', '11:59 PM'],
  ])('%s', (_, value, date, time) => {
    expect(convertTimeStampToDate(value as never)).toBe(date)
    expect(convertTimeStampToTimeAMPM(value as never)).toBe(time)
  })

  it('reads the same instant in seconds and in milliseconds alike', () => {
    const millis = local(2023, 7, 14, 18, 30)
    expect(convertTimeStampToDate(millis / 1000)).toBe(convertTimeStampToDate(millis))
    expect(convertTimeStampToTimeAMPM(millis / 1000)).toBe(convertTimeStampToTimeAMPM(millis))
  })
})

describe('birth date from an age', () => {
  it.each([
    ['one month back into a short February', local(2024, 3, 31), 0, 1, 0, '29/02/2024'],
    ['one year back from a leap day', local(2024, 2, 29), 1, 0, 0, '28/02/2023'],
    ['31 days back across the month', local(2024, 3, 31), 0, 0, 31, '29/02/2024'],
    ['months below January roll into the year before', local(2024, 2, 15), 2, 3, 0, '15/11/2021'],
    ['days first, then months', local(2024, 3, 1), 0, 1, 1, '29/01/2024'],
    ['date text and texts as numbers', '2024-03-31', '0', '1', '0', '29/02/2024'],
    ['missing parts count as 0', local(2020, 6, 10), undefined, 'x', null, '10/06/2020'],
  ])('%s', (_, date, years, months, days, expected) => {
    expect(createDOB(date as never, years, months, days)).toBe(expected)
  })

  it.each([[undefined], [''], ['not a date']])('gives empty text for %j', (date) => {
    expect(createDOB(date as never, 1, 0, 0)).toBe('')
  })
})

describe('whole-table reads', () => {
  beforeEach(() => vi.mocked(dbSelect).mockClear())
  it.each([
    // The names are refused by the type as well; the check holds for a name only known when run.
    // @ts-expect-error a table outside the list
    ['a table outside the list', () => getDataByTableName('user'), 'Error fetching data from user:'],
    // @ts-expect-error spliced SQL
    ['spliced SQL', () => getDataByTableName('rate; DROP TABLE rate'), 'Error fetching data from rate; DROP TABLE rate:'],
    [
      'an order clause outside the list',
      () => getDataByTableNameOrderBy('tests', 'orderid, (SELECT password FROM user)'),
      'Error fetching data from tests ordered by orderid, (SELECT password FROM user):',
    ],
  ])('refuse %s without a statement and answer []', async (_, read, line) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {})
    expect(await read()).toEqual([])
    expect(dbSelect).not.toHaveBeenCalled()
    expect(errors.mock.calls[0][0]).toBe(line)
    errors.mockRestore()
  })

  it('send the statement for a listed table and order', async () => {
    await getDataByTableName('rate')
    await getDataByTableNameOrderBy('tests', 'orderid DESC')
    expect(vi.mocked(dbSelect).mock.calls).toEqual([['SELECT * FROM rate'], ['SELECT * FROM tests ORDER BY orderid DESC']])
  })
})
