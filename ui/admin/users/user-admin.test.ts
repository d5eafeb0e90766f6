import { describe, expect, it } from 'vitest'
import { ruleMessages } from '../../core/testing/rule-messages'
import { PERMISSION_FLAGS } from '../../core/users/users'
import {
  PERMISSION_GROUPS, editUserForm, formatDate, isOnlyActiveAdmin, resetPasswordRules, storedPermissions, userCounters,
  userDialogRules, type ListedUser,
} from './user-admin'

const user = (userid: number, role: string, is_active = 1): ListedUser => ({ userid, username: `u${userid}`, role, is_active })

describe('isOnlyActiveAdmin', () => {
  const table: Array<[string, ListedUser[], boolean[]]> = [
    ['one active admin beside an employee', [user(1, 'admin'), user(2, 'employee')], [true, false]],
    ['an inactive second admin', [user(1, 'admin'), user(2, 'admin', 0)], [true, false]],
    ['a second admin whose role is written "Admin"', [user(1, 'admin'), user(2, 'Admin')], [false, false]],
    ['a lone admin whose role is written "Admin"', [user(1, 'Admin'), user(2, 'employee')], [true, false]],
    ['two active admins', [user(1, 'admin'), user(2, 'admin')], [false, false]],
    ['no active admin at all', [user(1, 'admin', 0), user(2, 'employee')], [false, false]],
  ]
  it.each(table)('%s', (_case, users, expected) => {
    expect(users.map((row) => isOnlyActiveAdmin(row, users))).toEqual(expected)
  })
})

describe('the counters', () => {
  it('count admins and employees by role, any other role in neither, and active rows', () => {
    const users = [user(1, 'admin'), user(2, 'employee', 0), user(3, 'manager'), user(4, 'Admin'), user(5, 'employee')]
    expect(userCounters(users)).toEqual({ total: 5, administrators: 2, employees: 2, active: 4 })
  })
})

describe('formatDate', () => {
  it.each([null, undefined, '', 0, '0', 'soon'])('shows %j as —', (value) => {
    expect(formatDate(value)).toBe('—')
  })

  it('shows epoch milliseconds as day, short month and year', () => {
    expect(formatDate(new Date(2026, 0, 5, 13, 30).getTime())).toBe('05 Jan 2026')
    expect(formatDate(String(new Date(2025, 11, 31).getTime()))).toBe('31 Dec 2025')
    expect(formatDate(new Date(2026, 0, 5, 13, 30).getTime() / 1000), 'seconds').toBe('05 Jan 2026')
  })
})

describe('the permission flags of the dialog', () => {
  it('group each of the 12 flags exactly once', () => {
    const grouped = PERMISSION_GROUPS.flatMap((group) => group.flags.map(([flag]) => flag))
    expect([...grouped].sort()).toEqual([...PERMISSION_FLAGS].sort())
    expect(PERMISSION_GROUPS.map((group) => group.flags.length)).toEqual([4, 4, 4])
  })

  it.each([
    ['JSON text with two flags', '{"can_edit_rates":true,"can_accept_dues":true,"made_up":true}', ['can_accept_dues', 'can_edit_rates']],
    ['a record', { can_view_business: true, can_issue_refund: false }, ['can_view_business']],
    ['unreadable text', '{not json', []],
    ['empty text', '', []],
    ['nothing', null, []],
  ])('%s opens with exactly its own flags ticked', (_case, stored, ticked) => {
    const flags = storedPermissions(stored)
    expect(Object.keys(flags)).toEqual([...PERMISSION_FLAGS])
    expect(Object.entries(flags).filter(([, on]) => on).map(([flag]) => flag).sort()).toEqual(ticked)
  })

  it('fills an edit form from a listed row, with no password and its flags', () => {
    const form = editUserForm({ ...user(7, ''), full_name: null, permissions: '{"can_cancel_case":true}' })
    expect(form).toMatchObject({ userid: 7, username: 'u7', full_name: '', phone: '', password: '', role: 'employee' })
    expect(form.permissions.can_cancel_case).toBe(true)
  })
})

describe('the user dialog checks', () => {
  const adding = (values: object) => ruleMessages(userDialogRules(true), { username: 'staff1', password: 'abcd', role: 'employee', email_address: '', ...values }, true)

  it.each([
    [{ username: '' }, ['Please enter username']],
    [{ username: 'ab' }, ['Username must be between 3 and 25 characters']],
    [{ username: 'abc' }, []],
    [{ username: 'a'.repeat(25) }, []],
    [{ username: 'a'.repeat(26) }, ['Username must be between 3 and 25 characters']],
    [{ password: '' }, ['Please enter initial password']],
    [{ password: 'abc' }, ['Password must be at least 4 characters']],
    [{ email_address: 'staff1@lab.example' }, []],
    [{ email_address: 'not an address' }, ['Please enter a valid email address']],
    [{ role: '' }, ['Please select a role']],
  ])('adding with %j gives %j', async (values, messages) => {
    expect(await adding(values)).toEqual(messages)
  })

  it('checks neither the read-only name nor a password when editing', async () => {
    expect(await ruleMessages(userDialogRules(false), { username: 'x', password: '', role: 'admin', email_address: '' })).toEqual([])
  })

  it.each([
    [{ newPassword: '', confirmPassword: '' }, ['Please enter new password', 'Please confirm the new password']],
    [{ newPassword: 'abc', confirmPassword: 'abc' }, ['Password must be at least 4 characters']],
    [{ newPassword: 'abcd', confirmPassword: 'abce' }, ['Passwords do not match']],
    [{ newPassword: 'abcd', confirmPassword: 'abcd' }, []],
  ])('resetting with %j gives %j', async (form, messages) => {
    expect(await ruleMessages(resetPasswordRules(() => form.newPassword), form, true)).toEqual(messages)
  })
})
