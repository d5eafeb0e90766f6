// The user-account method set: sign-in check, password changes and the user administration.
// Passwords arrive as typed and are stored only in hashPassword's form.
import { hashPassword, verifyPassword } from '../auth/password'
import { dbExecute, dbSelect, dbTransaction, type ExecuteResult, type Row, type StoredValue } from '../db'
import { USER_NAME_INDEX } from '../migrations/user-name-index'

export const PERMISSION_FLAGS = [
  'can_view_business',
  'can_give_discount',
  'can_issue_refund',
  'can_accept_dues',
  'can_cancel_case',
  'can_modify_case',
  'can_edit_patient',
  'can_manage_referrers',
  'can_edit_rates',
  'can_edit_templates',
  'can_manage_centre',
  'can_backup_database',
] as const
export type PermissionFlag = (typeof PERMISSION_FLAGS)[number]

export function defaultPermissions(): Record<PermissionFlag, boolean> {
  return Object.fromEntries(PERMISSION_FLAGS.map((flag) => [flag, false])) as Record<PermissionFlag, boolean>
}

export interface UserRecord {
  userid: number
  username: string
  role: string
  full_name: string
  phone: string
  is_active: number
  permissions: string
  email: string
}

export interface UserForm {
  userid?: number | string | null
  username?: string
  email_address?: string
  full_name?: string
  phone?: string
  password?: string
  role?: string
  is_active?: number | boolean | string | null
  permissions?: Record<string, boolean> | string | null
}

export interface UserResult {
  success: boolean
  message?: string
  result?: ExecuteResult
}

// A row without a role is an employee without flags; a missing active state counts as active.
function withAccountDefaults<T extends Row>(row: T): T {
  const roleMissing = row.role === null || row.role === undefined || row.role === ''
  return {
    ...row,
    role: roleMissing ? 'employee' : row.role,
    permissions: roleMissing ? '{}' : row.permissions,
    is_active: row.is_active === null || row.is_active === undefined ? 1 : row.is_active,
  }
}

function permissionsText(value: UserForm['permissions']): string {
  if (typeof value === 'string') return value
  if (value && typeof value === 'object') return JSON.stringify(value)
  return ''
}

function truthy(value: unknown): boolean {
  return Boolean(value) && value !== '0' && value !== 'false'
}

function messageOf(error: unknown, fallback: string): string {
  if (error instanceof Error && error.message) return error.message
  if (typeof error === 'string' && error) return error
  return fallback
}

export const isAdminRole = (role: unknown) => String(role ?? '').toLowerCase() === 'admin'

// Roles compare without regard to case, as the route guard does, so a legacy "Admin" counts.
async function anotherActiveAdministrator(userid: number): Promise<boolean> {
  const rows = await dbSelect(
    "SELECT 1 FROM user WHERE lower(role) = 'admin' AND COALESCE(is_active, 1) = 1 AND userid <> ? LIMIT 1",
    [userid],
  )
  return rows.length > 0
}

async function storedRoleIsAdmin(userid: number): Promise<boolean> {
  const rows = await dbSelect<Pick<StoredUser, 'role'>>('SELECT role FROM user WHERE userid = ?', [userid])
  return rows.length > 0 && isAdminRole(rows[0].role)
}

// Whether the account as stored now holds a flag (an administrator holds every one): an
// irreversible action asks this when it starts, since the signed-in copy may be stale.
export async function storedPermission(userid: number, flag: PermissionFlag): Promise<boolean> {
  const [row] = await dbSelect<Pick<StoredUser, 'role' | 'permissions' | 'is_active'>>('SELECT role, permissions, is_active FROM user WHERE userid = ?', [userid])
  if (!row || !truthy(row.is_active ?? 1)) return false
  if (isAdminRole(row.role)) return true
  try {
    const flags = JSON.parse(String(row.permissions || '{}'))
    return Boolean(flags?.[flag])
  } catch {
    return false
  }
}

// A user row as the sign-in reads it: an old row may lack its role, permissions or state.
type StoredUser = Omit<UserRecord, 'role' | 'permissions' | 'is_active'> & {
  password: string | null
  role: string | null
  permissions: string | null
  is_active: number | null
}

export async function authenticateUser(username: string, password: string): Promise<UserRecord | null> {
  try {
    const rows = await dbSelect<StoredUser>(
      'SELECT userid, username, password, role, full_name, phone, is_active, permissions, email FROM user WHERE username = ? ORDER BY rowid',
      [username],
    )
    for (const { password: stored, ...row } of rows) {
      const check = await verifyPassword(password, stored)
      if (!check.matches) continue
      if (check.needsRewrite) {
        try {
          await dbExecute('UPDATE user SET password = ? WHERE userid = ?', [await hashPassword(password), row.userid])
        } catch (error) {
          // The sign-in stands; the row is hashed at its next sign-in.
          console.error('Error rewriting a clear-text password:', error)
        }
      }
      return withAccountDefaults(row) as UserRecord
    }
    return null
  } catch (error) {
    console.error('Error in authenticateUser:', error)
    throw error
  }
}

type PasswordRow = { userid: number; password: string | null }

export async function updatePassword(current: string, next: string, userid?: number): Promise<boolean> {
  try {
    const candidates =
      userid !== undefined && userid !== null
        ? await dbSelect<PasswordRow>('SELECT userid, password FROM user WHERE userid = ?', [userid])
        : [
            ...(await dbSelect<PasswordRow>('SELECT userid, password FROM user WHERE userid = 1')),
            ...(await dbSelect<PasswordRow>('SELECT userid, password FROM user ORDER BY rowid LIMIT 1')),
          ]
    for (const candidate of candidates) {
      if (!(await verifyPassword(current, candidate.password)).matches) continue
      await dbExecute('UPDATE user SET password = ? WHERE userid = ?', [await hashPassword(next), candidate.userid])
      console.log('Password updated successfully for userid:', candidate.userid)
      return true
    }
    console.log('Current password is incorrect')
    return false
  } catch (error) {
    console.error('Error updating password:', error)
    throw error
  }
}

// A user as the users page lists it, its state read as 1 or 0.
export type ListedUserRow = Omit<StoredUser, 'password' | 'email' | 'is_active'> & {
  email_address: string | null
  is_active: number
  created_at: StoredValue
}

export async function getAllUsers(): Promise<ListedUserRow[]> {
  try {
    const rows = await dbSelect<Omit<ListedUserRow, 'is_active'> & { is_active: StoredValue }>(
      'SELECT userid, username, full_name, phone, email AS email_address, role, is_active, permissions, created_at FROM user ORDER BY userid ASC',
    )
    return rows.map((row) => ({ ...withAccountDefaults(row), is_active: row.is_active === 0 || row.is_active === '0' ? 0 : 1 }))
  } catch (error) {
    console.error('Error fetching all users:', error)
    throw error
  }
}

const NAME_TAKEN = 'A user with this username already exists.'

export async function createUser(form: UserForm): Promise<UserResult> {
  try {
    const username = (form.username ?? '').trim()
    const password = (form.password ?? '').trim()
    if (!username || !password) return { success: false, message: 'Username and password are required.' }
    const active = form.is_active === undefined || form.is_active === null ? 1 : truthy(form.is_active) ? 1 : 0
    // Hashed before the write lock is taken: it costs a noticeable time.
    const hash = await hashPassword(password)
    // The name check and the insert in one IMMEDIATE transaction: two pages creating one name
    // at once take turns, and the second finds the first's row.
    const result = await dbTransaction(async (tx) => {
      // lower() folds only A to Z, so other letters compare exactly (as the unique index does).
      const taken = await tx.select('SELECT 1 FROM user WHERE lower(username) = lower(?) LIMIT 1', [username])
      if (taken.length > 0) return null
      return tx.execute(
        'INSERT INTO user (username, password, email, full_name, phone, role, is_active, permissions, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)',
        [
          username, hash, form.email_address ?? '', (form.full_name ?? '').trim(), (form.phone ?? '').trim(),
          form.role || 'employee', active, permissionsText(form.permissions), Date.now(),
        ],
      )
    })
    if (result === null) return { success: false, message: NAME_TAKEN }
    return { success: true, result }
  } catch (error) {
    console.error('Error creating user:', error)
    // The unique index turned the name away (a writer that skipped the check).
    if (String(messageOf(error, '')).includes(USER_NAME_INDEX)) return { success: false, message: NAME_TAKEN }
    return { success: false, message: messageOf(error, 'Failed to create user.') }
  }
}

export async function updateUser(form: UserForm): Promise<UserResult> {
  try {
    if (form.userid === undefined || form.userid === null || form.userid === '') {
      return { success: false, message: 'User ID is required.' }
    }
    const userid = Number(form.userid)
    const role = form.role || 'employee'
    const active = truthy(form.is_active) ? 1 : 0
    if ((!isAdminRole(role) || active === 0) && !(await anotherActiveAdministrator(userid))) {
      return { success: false, message: 'Cannot deactivate or change role of the last active administrator.' }
    }
    await dbExecute('UPDATE user SET full_name = ?, phone = ?, email = ?, role = ?, is_active = ?, permissions = ? WHERE userid = ?', [
      (form.full_name ?? '').trim(),
      (form.phone ?? '').trim(),
      form.email_address ?? '',
      role,
      active,
      permissionsText(form.permissions),
      userid,
    ])
    return { success: true }
  } catch (error) {
    console.error('Error updating user:', error)
    return { success: false, message: messageOf(error, 'Failed to update user.') }
  }
}

export async function toggleUserStatus(userid: number, active: boolean): Promise<UserResult> {
  try {
    if (!active && (await storedRoleIsAdmin(userid)) && !(await anotherActiveAdministrator(userid))) {
      return { success: false, message: 'Cannot deactivate the only active administrator.' }
    }
    await dbExecute('UPDATE user SET is_active = ? WHERE userid = ?', [active ? 1 : 0, userid])
    return { success: true }
  } catch (error) {
    console.error('Error toggling user status:', error)
    return { success: false, message: messageOf(error, 'Failed to update user status.') }
  }
}

export async function adminResetPassword(userid: number, newPassword: string): Promise<UserResult> {
  try {
    const password = (newPassword ?? '').trim()
    if (!password) return { success: false, message: 'New password cannot be empty.' }
    await dbExecute('UPDATE user SET password = ? WHERE userid = ?', [await hashPassword(password), userid])
    return { success: true }
  } catch (error) {
    console.error('Error resetting password:', error)
    return { success: false, message: messageOf(error, 'Failed to reset password.') }
  }
}

export async function deleteUser(userid: number): Promise<UserResult> {
  try {
    if ((await storedRoleIsAdmin(userid)) && !(await anotherActiveAdministrator(userid))) {
      return { success: false, message: 'Cannot delete the only active administrator.' }
    }
    await dbExecute('DELETE FROM user WHERE userid = ?', [userid])
    return { success: true }
  } catch (error) {
    console.error('Error deleting user:', error)
    return { success: false, message: messageOf(error, 'Failed to delete user.') }
  }
}

export const usersMixin = {
  authenticateUser,
  updatePassword,
  getAllUsers,
  createUser,
  updateUser,
  toggleUserStatus,
  adminResetPassword,
  deleteUser,
  defaultPermissions,
  hashPassword,
  verifyPassword,
}
