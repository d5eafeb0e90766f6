import { describe, expect, it } from 'vitest'
import dayjs from 'dayjs'
import { caseLine, patientName, searchFilter } from './search-results'

describe('global search', () => {
  const now = dayjs(new Date(2024, 4, 20, 10, 30))

  it.each([
    ['   ', 'first_name', 'all', null],
    [' Ra ', 'first_name', 'all', { case_id: '', first_name: 'Ra', mobile_number: '', fromdate: 0, todate: 0 }],
    ['1042', 'patient_id', 'all', { case_id: '1042', first_name: '', mobile_number: '', fromdate: 0, todate: 0 }],
    [
      '98765',
      'mobile',
      '7',
      { case_id: '', first_name: '', mobile_number: '98765', fromdate: new Date(2024, 4, 13, 10, 30).getTime(), todate: now.valueOf() },
    ],
  ] as const)('%j in %s mode over %s sends %j', (keyword, mode, period, filter) => {
    expect(searchFilter(keyword, mode, period, now)).toEqual(filter)
  })

  it.each([
    [{ title: 'Mr', first_name: 'Ravi', last_name: 'Kumar' }, 'Mr Ravi Kumar'],
    [{ title: '', first_name: 'Anita', last_name: null }, 'Anita'],
  ])('names %j as %s', (row, name) => expect(patientName(row)).toBe(name))

  it('writes the case line with the date and the mobile only when present', () => {
    expect(caseLine({ case_id: 12, case_date: new Date(2024, 2, 5).getTime(), mobile: '9876543210' })).toBe(
      'Case #12 • 05/03/2024 • 9876543210',
    )
    expect(caseLine({ case_id: 7, case_date: null, mobile: '' })).toBe('Case #7')
  })
})
