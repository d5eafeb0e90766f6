import { describe, expect, it } from 'vitest'
import dayjs from 'dayjs'
import { menuPathFor, shows, trailingEntries, visibleGroups, type MenuViewer } from './side-menu'
import { ageBadge, caseLine, patientName, searchFilter } from './search-results'

const viewer = (isAdmin: boolean, flags: string[] = []): MenuViewer => ({
  isAdmin,
  hasPermission: (flag) => isAdmin || flags.includes(flag),
})

function menuOf(v: MenuViewer) {
  return [
    ...visibleGroups(v).map((g) => `${g.label}: ${g.entries.map((e) => e.label).join(', ')}`),
    ...trailingEntries.filter((e) => shows(v, e.shownTo)).map((e) => e.label),
  ]
}

describe('side menu', () => {
  it('shows an employee without flags only the open entries', () => {
    expect(menuOf(viewer(false))).toEqual([
      'Cases: All Cases, Outsource Cases, Patients, Payments',
      'Lab: Today Reports, Search Reports',
      'USG: Search Cases',
      'X-Ray: Search Cases',
      'About',
    ])
  })

  it('shows an administrator every entry', () => {
    const entries = menuOf(viewer(true))
    expect(entries[0]).toBe('Business: Daily Business, Due Reports, Activities, Referral Business, Case Wise Report, Business Analysis')
    expect(entries).toContain('Cases: All Cases, Outsource Cases, Patients, Payments, Referral Doctors')
    expect(entries).toContain('USG: Search Cases, Report Templates, Signatures')
    expect(entries.slice(-4)).toEqual(['Backup & Restore', 'Users', 'About', 'Update'])
  })

  it.each([
    ['can_view_business', 'Business: Daily Business, Due Reports, Activities, Referral Business, Case Wise Report, Business Analysis'],
    ['can_edit_templates', 'X-Ray: Search Cases, Report Templates'],
    ['can_manage_centre', 'USG: Search Cases, Signatures'],
    ['can_backup_database', 'Backup & Restore'],
  ])('opens entries to %s', (flag, entry) => {
    expect(menuOf(viewer(false, [flag]))).toContain(entry)
    expect(menuOf(viewer(false, [flag]))).not.toContain('Users')
  })

  it.each([
    ['/referrer', '/Referrer'],
    ['/cases/', '/Cases'],
    ['/', '/'],
    ['/templatereport/1/2/usg', '/templatereport/1/2/usg'],
  ])('highlights %s as %s', (path, entry) => expect(menuPathFor(path)).toBe(entry))
})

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

  it.each([
    [{ sex: 'Male', years: 35, months: 2, days: 0 }, 'MALE / 35 Y'],
    [{ sex: 'Female', years: 0, months: 0, days: 12 }, 'FEMALE / 12 D'],
    [{ sex: null, years: 0, months: 7, days: 3 }, '7 M'],
    [{ sex: '', years: 0, months: 0, days: 0 }, ''],
  ])('badges %j as %j', (row, badge) => expect(ageBadge(row)).toBe(badge))

  it('writes the case line with the date and the mobile only when present', () => {
    expect(caseLine({ case_id: 12, case_date: new Date(2024, 2, 5).getTime(), mobile: '9876543210' })).toBe(
      'Case #12 • 05/03/2024 • 9876543210',
    )
    expect(caseLine({ case_id: 7, case_date: null, mobile: '' })).toBe('Case #7')
  })
})
