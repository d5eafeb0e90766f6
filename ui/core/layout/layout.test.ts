import { describe, expect, it } from 'vitest'
import { menuPathFor, shows, trailingEntries, visibleGroups, type MenuViewer } from './side-menu'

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
