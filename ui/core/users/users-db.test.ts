// The user-account methods on a real seed copy through the page host and SQLCipher.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { usePageHostDatabase } from '../../testing/pagehost'
import { dbExecute, dbSelect } from '../db'
import {
  adminResetPassword, authenticateUser, createUser, defaultPermissions, deleteUser, getAllUsers, storedPermission, toggleUserStatus,
  updatePassword, updateUser,
} from './users'

usePageHostDatabase()

beforeEach(async () => {
  vi.spyOn(console, 'log').mockImplementation(() => {})
  await dbExecute('DELETE FROM user WHERE userid <> 1')
  await dbExecute("UPDATE user SET role = 'admin', is_active = 1 WHERE userid = 1")
})

const storedPassword = async (username: string) =>
  String((await dbSelect('SELECT password FROM user WHERE username = ?', [username]))[0]?.password)

async function addEmployee(username: string, password = 'pass1') {
  const made = await createUser({ username, password, role: 'employee', permissions: defaultPermissions() })
  expect(made.success).toBe(true)
  return Number(made.result?.lastInsertId)
}

describe('creating and signing in', () => {
  it('stores a trimmed, hashed password and the flags as JSON text; the name signs in exactly as stored', async () => {
    const made = await createUser({
      username: '  lab.tech  ', password: '  abcd ', full_name: ' Meena ', email_address: 'm@lab', role: '',
      permissions: { ...defaultPermissions(), can_edit_rates: true },
    })
    expect(made).toMatchObject({ success: true, result: { rowsAffected: 1 } })
    expect(await storedPassword('lab.tech')).toMatch(/^pbkdf2-sha256\$/)
    const account = await authenticateUser('lab.tech', 'abcd')
    expect(account).toMatchObject({ username: 'lab.tech', role: 'employee', full_name: 'Meena', email: 'm@lab', is_active: 1 })
    expect(JSON.parse(account!.permissions)).toMatchObject({ can_edit_rates: true, can_view_business: false })
    expect(account).not.toHaveProperty('password')
    expect(await authenticateUser('lab.tech', '  abcd ')).toBeNull()
    expect(await authenticateUser('Lab.Tech', 'abcd')).toBeNull()
  })

  it.each([
    [{ username: '  ', password: 'abcd' }, 'Username and password are required.'],
    [{ username: 'nobody', password: '   ' }, 'Username and password are required.'],
    [{ username: 'QUARVEL', password: 'abcd' }, 'A user with this username already exists.'],
  ])('refuses %j with %s', async (form, message) => {
    expect(await createUser(form)).toEqual({ success: false, message })
  })

  it('rewrites a clear-text password at its first sign-in, and a row without a role signs in as an employee', async () => {
    await dbExecute("INSERT INTO user (username, password, role, permissions) VALUES ('old', 'plain9', '', '{\"can_edit_rates\":true}')")
    const account = await authenticateUser('old', 'plain9')
    expect(account).toMatchObject({ role: 'employee', permissions: '{}' })
    expect(await storedPassword('old')).toMatch(/^pbkdf2-sha256\$/)
    expect(await authenticateUser('old', 'plain9')).not.toBeNull()
    const listed = (await getAllUsers()).find((row) => row.username === 'old')
    expect(listed).toMatchObject({ role: 'employee', permissions: '{}', is_active: 1, email_address: '' })
    expect(listed).not.toHaveProperty('password')
  })

  it('hands a deactivated account over with is_active 0, for the sign-in page to refuse', async () => {
    const id = await addEmployee('leaver')
    expect(await toggleUserStatus(id, false)).toEqual({ success: true })
    expect(await authenticateUser('leaver', 'pass1')).toMatchObject({ is_active: 0 })
  })
})

describe('passwords', () => {
  it('changes a password only with the right current one, keeping blanks', async () => {
    const id = await addEmployee('changer')
    expect(await updatePassword('wrong', 'new pass ', id)).toBe(false)
    expect(await updatePassword('pass1', 'new pass ', id)).toBe(true)
    expect(await authenticateUser('changer', 'new pass ')).not.toBeNull()
    expect(await authenticateUser('changer', 'pass1')).toBeNull()
  })

  it('resets with a trimmed password and refuses blanks', async () => {
    const id = await addEmployee('reset')
    expect(await adminResetPassword(id, '   ')).toEqual({ success: false, message: 'New password cannot be empty.' })
    expect(await adminResetPassword(id, ' fresh ')).toEqual({ success: true })
    expect(await authenticateUser('reset', 'fresh')).not.toBeNull()
  })
})

describe('the last active administrator', () => {
  const lastAdminUpdate = 'Cannot deactivate or change role of the last active administrator.'

  it('cannot be deactivated, deleted, demoted or saved inactive, also when its role is written "Admin"', async () => {
    for (const role of ['admin', 'Admin']) {
      await dbExecute('UPDATE user SET role = ? WHERE userid = 1', [role])
      expect(await toggleUserStatus(1, false)).toEqual({ success: false, message: 'Cannot deactivate the only active administrator.' })
      expect(await deleteUser(1)).toEqual({ success: false, message: 'Cannot delete the only active administrator.' })
      expect(await updateUser({ userid: 1, role: 'employee', is_active: 1 })).toEqual({ success: false, message: lastAdminUpdate })
      expect(await updateUser({ userid: 1, role: 'admin', is_active: 0 })).toEqual({ success: false, message: lastAdminUpdate })
    }
    expect(await dbSelect('SELECT role, is_active FROM user WHERE userid = 1')).toEqual([{ role: 'Admin', is_active: 1 }])
  })

  it('can be changed once a second active administrator exists; an activation is never refused', async () => {
    const second = await addEmployee('second')
    expect(await updateUser({ userid: second, role: 'admin', is_active: true, full_name: ' Second ' })).toEqual({ success: true })
    expect(await toggleUserStatus(1, false)).toEqual({ success: true })
    expect(await toggleUserStatus(1, true)).toEqual({ success: true })
    expect(await updateUser({ userid: 1, role: 'employee', is_active: 1 })).toEqual({ success: true })
    expect(await deleteUser(second)).toEqual({ success: false, message: 'Cannot delete the only active administrator.' })
    expect(await updateUser({ userid: 1, role: 'admin', is_active: 1 })).toEqual({ success: true })
    expect(await deleteUser(second)).toEqual({ success: true })
  })

  it('refuses an update without a user id', async () => {
    expect(await updateUser({ role: 'admin' })).toEqual({ success: false, message: 'User ID is required.' })
  })
})

describe('a flag as stored now', () => {
  it.each([
    ['an employee holding it', 'employee', '{"can_cancel_case":true}', 1, true],
    ['an employee without it', 'employee', '{"can_accept_dues":true}', 1, false],
    ['an administrator in any letter case', 'Admin', '', 1, true],
    ['an inactive account', 'employee', '{"can_cancel_case":true}', 0, false],
    ['unreadable flags', 'employee', '{not json', 1, false],
  ])('%s', async (_, role, permissions, active, held) => {
    const { lastInsertId } = await dbExecute('INSERT INTO user (username, password, role, permissions, is_active) VALUES (?, ?, ?, ?, ?)', [
      'flagged', 'x', role, permissions, active,
    ])
    expect(await storedPermission(lastInsertId, 'can_cancel_case')).toBe(held)
  })

  it('holds nothing for an account that is gone', async () => {
    expect(await storedPermission(999, 'can_cancel_case')).toBe(false)
  })
})
