import { describe, expect, it } from 'vitest'
import { hashPassword, verifyPassword } from './password'

describe('password storage', () => {
  it('hashes with a fresh salt each time under the scheme marker', async () => {
    const [a, b] = await Promise.all([hashPassword('s3cret'), hashPassword('s3cret')])
    expect(a).toMatch(/^pbkdf2-sha256\$600000\$[A-Za-z0-9+/]{22}==\$[A-Za-z0-9+/]{43}=$/)
    expect(a).not.toBe(b)
  })

  it('verifies a table of typed passwords against stored values', async () => {
    const stored = await hashPassword('s3cret')
    const [, iterations, salt, digest] = stored.split('$') as [string, string, string, string]
    // One base64 character changed: the first, and a late one whose bits all count (the last
    // characters before the padding carry spare bits).
    const flippedAt = (text: string, at: number) => text.slice(0, at) + (text[at] === 'A' ? 'B' : 'A') + text.slice(at + 1)
    const late = (text: string) => text.replace(/=+$/, '').length - 2
    const cases: Array<[typed: string, stored: string, matches: boolean, needsRewrite: boolean]> = [
      ['s3cret', stored, true, false],
      ['S3cret', stored, false, false],
      ['s3cret ', stored, false, false],
      ['', stored, false, false],
      ['letmein', 'letmein', true, true],
      ['letmein ', 'letmein', false, false],
      ['', '', false, false],
      ...[0, late(digest)].map((at): [string, string, boolean, boolean] =>
        ['s3cret', `pbkdf2-sha256$${iterations}$${salt}$${flippedAt(digest, at)}`, false, false]),
      ...[0, late(salt)].map((at): [string, string, boolean, boolean] =>
        ['s3cret', `pbkdf2-sha256$${iterations}$${flippedAt(salt, at)}$${digest}`, false, false]),
      ['s3cret', `pbkdf2-sha256$1000$${salt}$${digest}`, false, false],
      ['s3cret', `pbkdf2-sha256$${iterations}$${salt}`, false, false],
      ['s3cret', `pbkdf2-sha256$${iterations}$${salt}$not*base64`, false, false],
    ]
    for (const [typed, value, matches, needsRewrite] of cases) {
      expect(await verifyPassword(typed, value), `${typed} against ${value}`).toEqual({ matches, needsRewrite })
    }
  })
})
