import { describe, expect, it } from 'vitest'
import { isConnectionLevelFailure } from './failures'

describe('isConnectionLevelFailure', () => {
  it.each([
    ['Database is not open', true],
    ['connection closed', true],
    ['unable to open database file', true],
    ['Disk I/O error', true],
    ['no such table: rate', false],
    ['UNIQUE constraint failed: user.userid', false],
  ])('%s → %s', (text, expected) => {
    expect(isConnectionLevelFailure(text)).toBe(expected)
    expect(isConnectionLevelFailure(new Error(text))).toBe(expected)
  })
})
