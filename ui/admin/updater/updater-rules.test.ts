import { describe, expect, it } from 'vitest'
import { describeUpdaterError, fillReleaseEndpoint, nextProgress, releaseDateText } from './updater-rules'

describe('describeUpdaterError', () => {
  const circular: Record<string, unknown> = {}
  circular.self = circular
  it.each([
    ['an error with a message', new Error('certificate refused'), 'certificate refused'],
    ['an error without a message', Object.assign(new Error(''), { code: 7 }), '{"code":7}'],
    ['plain text', 'the update package does not match its signature', '"the update package does not match its signature"'],
    ['null', null, 'null'],
    ['an object', { status: 500 }, '{"status":500}'],
    ['an empty object', {}, '[object Object]'],
    ['a number', 42, '42'],
    ['an object that cannot be serialised', circular, '[object Object]'],
    ['nothing', undefined, 'Unknown error'],
  ])('%s', (_, error, text) => {
    expect(describeUpdaterError(error)).toBe(text)
  })
})

describe('updater page rules', () => {
  it('fills the release endpoint for this target', () => {
    expect(fillReleaseEndpoint('0.3.151')).toMatch(/\/updates\/linux-x86_64\/0\.3\.151$/)
    expect(fillReleaseEndpoint('')).toMatch(/\/updates\/linux-x86_64\/unknown$/)
  })

  it('shows the release date or "Recent"', () => {
    expect(releaseDateText('2026-12-01T10:00:00Z')).toBe('1/12/2026')
    expect(releaseDateText(null)).toBe('Recent')
    expect(releaseDateText('')).toBe('Recent')
    expect(releaseDateText('not a date')).toBe('Recent')
  })

  it('counts progress events by ten up to 95', () => {
    const seen: number[] = []
    let progress = 0
    for (let i = 0; i < 20; i++) seen.push((progress = nextProgress(progress)))
    expect(seen.slice(0, 3)).toEqual([10, 20, 30])
    expect(seen.indexOf(95)).toBe(9)
    expect(seen.slice(9).every((p) => p === 95)).toBe(true)
  })
})
