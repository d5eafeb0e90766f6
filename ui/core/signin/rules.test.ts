import { describe, expect, it } from 'vitest'
import { ruleMessages as messages } from '../testing/rule-messages'
import { changePasswordRules, signInRules } from './rules'

describe('sign-in rules', () => {
  it.each([
    ['', 'secret', ['Please enter your username']],
    ['ab', 'secret', ['Username must be between 3 and 25 characters']],
    ['a'.repeat(26), 'secret', ['Username must be between 3 and 25 characters']],
    ['abc', 'abc', ['Password must be at least 4 characters']],
    ['abc', '', ['Please enter your password']],
    ['abc', 'abcd', []],
    ['a'.repeat(25), 'abcd', []],
    ['  a', '    ', []],
  ])('%j / %j gives %j', async (username, password, expected) => {
    expect(await messages(signInRules, { username, password })).toEqual(expected)
  })
})

describe('change-password rules', () => {
  it.each([
    [{ currentPassword: '', newPassword: 'secret1', confirmPassword: 'secret1' }, ['Please enter your current password']],
    [{ currentPassword: 'old', newPassword: 'short', confirmPassword: 'short' }, ['New password must be at least 6 characters']],
    [{ currentPassword: 'old', newPassword: 'secret1', confirmPassword: 'secret2' }, ['Passwords do not match']],
    [{ currentPassword: 'old', newPassword: 'secret1', confirmPassword: '' }, ['Please confirm your new password', 'Passwords do not match']],
    [{ currentPassword: 'old', newPassword: 'secret1', confirmPassword: 'secret1' }, []],
  ])('%j gives %j', async (form, expected) => {
    expect(await messages(changePasswordRules(() => form.newPassword), form)).toEqual(expected)
  })
})
