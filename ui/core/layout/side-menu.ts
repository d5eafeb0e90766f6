// The side menu's groups and entries with who sees them.
import type { PermissionFlag } from '../users/users'

export interface MenuViewer {
  isAdmin: boolean
  hasPermission(flag: string): boolean
}

export type Visibility = 'everyone' | 'admin' | PermissionFlag

export interface MenuEntry {
  label: string
  path: string
  shownTo: Visibility
}

export interface MenuGroup {
  key: string
  label: string
  icon: string // a solid icon's name; none for Business
  shownTo: Visibility
  entries: MenuEntry[]
}

const entry = (label: string, path: string, shownTo: Visibility = 'everyone'): MenuEntry => ({ label, path, shownTo })

export const menuGroups: MenuGroup[] = [
  {
    key: 'business', label: 'Business', icon: '', shownTo: 'can_view_business',
    entries: [
      entry('Daily Business', '/DailyBusiness'),
      entry('Due Reports', '/DuePaymentComp'),
      entry('Activities', '/recentActivities'),
      entry('Referral Business', '/ReferrerBusiness'),
      entry('Case Wise Report', '/CaseWiseReport'),
      entry('Business Analysis', '/BusinessAnalysis'),
    ],
  },
  {
    key: 'cases', label: 'Cases', icon: 'user-group', shownTo: 'everyone',
    entries: [
      entry('All Cases', '/Cases'),
      entry('Outsource Cases', '/OutSourceCases'),
      entry('Patients', '/PatientPage'),
      entry('Payments', '/Payments'),
      entry('Referral Doctors', '/Referrer', 'can_manage_referrers'),
    ],
  },
  {
    key: 'lab', label: 'Lab', icon: 'microscope', shownTo: 'everyone',
    entries: [
      entry('Today Reports', '/LabReport'),
      entry('Test Packages', '/Packages', 'can_edit_rates'),
      entry('Search Reports', '/SearchLabReport'),
      entry('Test Panels', '/ShowAllPanel', 'can_edit_rates'),
      entry('Test Categories', '/CategoryView', 'can_edit_rates'),
      entry('Test Database', '/testDatabase', 'can_edit_rates'),
    ],
  },
  ...(['usg', 'xray'] as const).map((type) => ({
    key: type,
    label: type === 'usg' ? 'USG' : 'X-Ray',
    icon: type === 'usg' ? 'signal' : 'clipboard-list',
    shownTo: 'everyone' as const,
    entries: [
      entry('Search Cases', `/searchcasestemplates/${type}`),
      entry('Report Templates', `/templates/${type}`, 'can_edit_templates'),
      entry('Signatures', `/signatures/${type}`, 'can_manage_centre'),
    ],
  })),
]

// Entries after the groups; the backup entry follows a dividing line.
export const trailingEntries: MenuEntry[] = [
  entry('Backup & Restore', '/DatabaseBackup', 'can_backup_database'),
  entry('Users', '/Users', 'admin'),
  entry('About', '/AboutPage'),
  entry('Update', '/Updater', 'admin'),
]

export function shows(viewer: MenuViewer, shownTo: Visibility): boolean {
  if (shownTo === 'everyone') return true
  if (shownTo === 'admin') return viewer.isAdmin
  return viewer.isAdmin || viewer.hasPermission(shownTo)
}

export function visibleGroups(viewer: MenuViewer): MenuGroup[] {
  return menuGroups
    .filter((group) => shows(viewer, group.shownTo))
    .map((group) => ({ ...group, entries: group.entries.filter((e) => shows(viewer, e.shownTo)) }))
}

// Route paths match without regard to case, so "/referrer" highlights "/Referrer".
export function menuPathFor(path: string): string {
  const lower = path.replace(/\/+$/, '').toLowerCase() || '/'
  const all = [entry('Dashboard', '/'), ...menuGroups.flatMap((g) => g.entries), ...trailingEntries]
  return all.find((e) => e.path.toLowerCase() === lower)?.path ?? path
}

export function groupOf(path: string): string | undefined {
  return menuGroups.find((group) => group.entries.some((e) => e.path === path))?.key
}
