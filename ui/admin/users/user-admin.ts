// What the users page derives and checks: the protection of the last active administrator in
// its controls, the counters, the dates, the permission groups and the two dialogs' rules.
import type { FormItemRule } from 'element-plus'
import { dateText } from '../../core/dates'
import { passwordLengthRule, usernameLengthRule } from '../../core/signin/rules'
import { defaultPermissions, isAdminRole, type PermissionFlag } from '../../core/users/users'

export interface ListedUser {
  userid: number
  username: string
  full_name?: string | null
  phone?: string | null
  email_address?: string | null
  role: string
  is_active: number
  permissions?: unknown
  created_at?: number | string | null
}

export interface UserDialogForm {
  userid: number | null
  username: string
  full_name: string
  phone: string
  email_address: string
  password: string
  role: string
  is_active: number
  permissions: Record<PermissionFlag, boolean>
}

const isActive = (user: Pick<ListedUser, 'is_active'>) => Number(user.is_active) === 1

// An inactive administrator is never the only active one.
export function isOnlyActiveAdmin(user: ListedUser, users: ListedUser[]): boolean {
  if (!isAdminRole(user.role)) return false
  const active = users.filter((row) => isAdminRole(row.role) && isActive(row))
  return active.length <= 1 && active.some((row) => row.userid === user.userid)
}

// A role other than these two counts in neither.
export function userCounters(users: ListedUser[]) {
  const role = (user: ListedUser) => String(user.role ?? '').toLowerCase()
  return {
    total: users.length,
    administrators: users.filter((user) => role(user) === 'admin').length,
    employees: users.filter((user) => role(user) === 'employee').length,
    active: users.filter(isActive).length,
  }
}

export const formatDate = (value: unknown): string => dateText(value, 'dayMonthName') || '—'


export const PERMISSION_GROUPS: Array<{ title: string; flags: Array<[PermissionFlag, string]> }> = [
  {
    title: 'Billing & Financial Controls',
    flags: [
      ['can_view_business', 'View Financial & Daily Business Reports'],
      ['can_give_discount', 'Allow Giving Discounts on Bills'],
      ['can_issue_refund', 'Allow Issuing Refunds on Cases'],
      ['can_accept_dues', 'Allow Accepting Partial & Due Payments'],
    ],
  },
  {
    title: 'Cases & Patient Records',
    flags: [
      ['can_modify_case', 'Allow Modifying Registered Cases & Tests'],
      ['can_cancel_case', 'Allow Cancelling Registered Cases'],
      ['can_edit_patient', 'Allow Editing Patient Details'],
      ['can_manage_referrers', 'Allow Adding & Editing Referral Doctors'],
    ],
  },
  {
    title: 'Master Setup & System Safeguards',
    flags: [
      ['can_edit_rates', 'Edit Rate Lists & Test Database'],
      ['can_edit_templates', 'Edit USG & X-Ray Templates'],
      ['can_manage_centre', 'Edit Centre Info & Letterhead'],
      ['can_backup_database', 'Create Database Backups'],
    ],
  },
]

export function allPermissions(value: boolean): Record<PermissionFlag, boolean> {
  const flags = defaultPermissions()
  for (const flag of Object.keys(flags) as PermissionFlag[]) flags[flag] = value
  return flags
}

// All 12 flags off, overlaid with the stored ones (a record or JSON text); unreadable text
// leaves all off, and names outside the 12 are dropped.
export function storedPermissions(stored: unknown): Record<PermissionFlag, boolean> {
  const flags = defaultPermissions()
  let parsed: unknown = stored
  if (typeof stored === 'string') {
    try {
      parsed = JSON.parse(stored)
    } catch {
      parsed = null
    }
  }
  if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) {
    for (const flag of Object.keys(flags) as PermissionFlag[]) {
      if (flag in parsed) flags[flag] = Boolean((parsed as Record<string, unknown>)[flag])
    }
  }
  return flags
}

export function newUserForm(): UserDialogForm {
  return {
    userid: null,
    username: '',
    full_name: '',
    phone: '',
    email_address: '',
    password: '',
    role: 'employee',
    is_active: 1,
    permissions: allPermissions(false),
  }
}

export function editUserForm(user: ListedUser): UserDialogForm {
  return {
    userid: user.userid,
    username: user.username,
    full_name: user.full_name ?? '',
    phone: user.phone ?? '',
    email_address: user.email_address ?? '',
    password: '',
    role: user.role || 'employee',
    is_active: user.is_active,
    permissions: storedPermissions(user.permissions),
  }
}

const onBlur = 'blur' as const

// The user name is read-only when editing (it is not stored then), so only a new one is checked.
export function userDialogRules(adding: boolean): Record<string, FormItemRule[]> {
  const rules: Record<string, FormItemRule[]> = {
    email_address: [{ type: 'email', message: 'Please enter a valid email address', trigger: [onBlur, 'change'] }],
    role: [{ required: true, message: 'Please select a role', trigger: 'change' }],
  }
  if (!adding) return rules
  return {
    username: [{ required: true, message: 'Please enter username', trigger: onBlur }, usernameLengthRule],
    password: [{ required: true, message: 'Please enter initial password', trigger: onBlur }, passwordLengthRule],
    ...rules,
  }
}

export function resetPasswordRules(newPassword: () => string): Record<string, FormItemRule[]> {
  return {
    newPassword: [{ required: true, message: 'Please enter new password', trigger: onBlur }, passwordLengthRule],
    confirmPassword: [
      {
        validator: (_rule, value, callback) => {
          if (value === '' || value === null || value === undefined) return callback(new Error('Please confirm the new password'))
          return value === newPassword() ? callback() : callback(new Error('Passwords do not match'))
        },
        trigger: onBlur,
      },
    ],
  }
}
