import { describe, expect, it } from 'vitest'
import { ruleMessages as messages } from '../testing/rule-messages'
import { changePasswordRules, firstFailure, signInRules } from './rules'

// The sign-in page checks its fields itself: each case holds for the form library's validator
// (which the users page runs on the same length rules) and for the page's own check alike.
describe('sign-in rules', () => {
  it.each([
    ['', 'secret', ['Please enter your username']],
    ['ab', 'secret', ['Username must be between 3 and 25 characters']],
    ['a'.repeat(26), 'secret', ['Username must be between 3 and 25 characters']],
    ['abc', 'abc', ['Password must be at least 4 characters']],
    ['abc', '', ['Please enter your password']],
    ['', '', ['Please enter your username', 'Please enter your password']],
    ['ab', 'abc', ['Username must be between 3 and 25 characters', 'Password must be at least 4 characters']],
    ['abc', 'abcd', []],
    ['a'.repeat(25), 'abcd', []],
    ['  a', '    ', []],
    ['\u{1F600}\u{1F600}\u{1F600}', '\u{1F511}\u{1F511}\u{1F511}\u{1F511}', []],
    ['a\u{1F600}', '\u{1F511}\u{1F511}\u{1F511}', ['Username must be between 3 and 25 characters', 'Password must be at least 4 characters']],
    ['\u{1F600}'.repeat(26), 'abcd', ['Username must be between 3 and 25 characters']],
  ])('%j / %j gives %j', async (username, password, expected) => {
    expect(await messages(signInRules, { username, password }, true)).toEqual(expected)
    const own = [firstFailure(signInRules.username, username), firstFailure(signInRules.password, password)]
    expect(own.filter(Boolean)).toEqual(expected)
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
