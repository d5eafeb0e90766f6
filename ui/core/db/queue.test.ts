import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { scriptedParts, statementsOf } from '../../testing/scripted'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('the queue', () => {
  it('shares one open between statements issued before the database is open and runs them in order', async () => {
    const t = scriptedParts()
    const first = t.select('SELECT a FROM x', [1])
    const second = t.execute('UPDATE x SET a = ?', [2])
    const third = t.select('SELECT b FROM x')
    await vi.runAllTimersAsync()
    await Promise.all([first, second, third])
    expect(t.loads()).toBe(1)
    expect(statementsOf(t.log)).toEqual(['h1 SELECT a FROM x', 'h1 UPDATE x SET a = ?', 'h1 SELECT b FROM x'])
    expect(await second).toEqual({ rowsAffected: 1, lastInsertId: 7 })
  })

  it('checks the open connection once for the statements of one turn, its microtasks included, and again in a later turn', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    const checks = () => t.log.filter((line) => line === 'h1 SELECT 1').length
    const before = checks()
    const turn = Promise.all([
      t.select('SELECT a FROM x'),
      Promise.resolve().then(() => t.execute('UPDATE x SET a = 1')),
      t.select('SELECT b FROM x'),
    ])
    await vi.runAllTimersAsync()
    await turn
    expect(checks() - before).toBe(1)
    const later = t.select('SELECT c FROM x')
    await vi.runAllTimersAsync()
    await later
    expect(checks() - before).toBe(2)
    expect(statementsOf(t.log).slice(-4)).toEqual(['h1 SELECT a FROM x', 'h1 SELECT b FROM x', 'h1 UPDATE x SET a = 1', 'h1 SELECT c FROM x'])
  })

  // The page redraws for a click after its handler returns: a read asked in the handler is
  // already on its way by then, with the connection check beside it.
  it('sends a read on an idle queue within the call that asks for it', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    const sentBefore = t.log.length
    const read = t.select('SELECT a FROM x')
    expect(t.log.slice(sentBefore)).toEqual(['h1 SELECT 1', 'h1 SELECT a FROM x'])
    await vi.runAllTimersAsync()
    await read
  })

  it('runs at most one statement at a time', async () => {
    const t = scriptedParts()
    let running = 0
    let most = 0
    const slow = t.platform.select
    t.platform.select = async (...args) => {
      running += 1
      most = Math.max(most, running)
      await new Promise((resolve) => setTimeout(resolve, 10))
      running -= 1
      return slow(...args)
    }
    const all = Promise.all([1, 2, 3, 4].map((n) => t.select(`SELECT ${n}0`)))
    await vi.runAllTimersAsync()
    await all
    expect(most).toBe(1)
  })

  it('fails only the statement whose table is missing; the next one still runs', async () => {
    const t = scriptedParts()
    t.state.answer = (_h, query) => (query.includes('missing') ? new Error('no such table: missing') : [{ n: 1 }])
    const bad = t.select('SELECT * FROM missing').catch((error) => error)
    const good = t.select('SELECT n FROM present')
    await vi.runAllTimersAsync()
    expect(await bad).toBe('no such table: missing')
    expect(await good).toEqual([{ n: 1 }])
    expect(t.loads()).toBe(1)
    expect(t.programLog).toContainEqual([
      'error',
      'SELECT operation failed:',
      { error: 'no such table: missing', query: 'SELECT * FROM missing', params: [] },
    ])
  })

  // A failure ends only its own statement: those behind it keep their order, and a statement a
  // caller issues on hearing the failure goes behind every one already waiting, in the same pass.
  it('keeps the order of the statements behind a failing one', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    t.state.answer = (_h, query) => (query.includes('missing') ? new Error('no such table: missing') : [])
    const settled: string[] = []
    const heard = (name: string) => [() => void settled.push(name), () => void settled.push(`${name} failed`)] as const
    const checksBefore = t.log.filter((line) => line === 'h1 SELECT 1').length
    const all = [
      t.select('SELECT a FROM x').then(...heard('a')),
      t.execute('INSERT INTO missing VALUES (1)').then(...heard('insert')).then(() => t.select('SELECT after FROM x').then(...heard('after'))),
      t.execute('UPDATE x SET b = 1').then(...heard('b')),
      t.select('SELECT c FROM x').then(...heard('c')),
    ]
    await vi.runAllTimersAsync()
    await Promise.all(all)
    expect(statementsOf(t.log).slice(-5)).toEqual([
      'h1 SELECT a FROM x',
      'h1 INSERT INTO missing VALUES (1)',
      'h1 UPDATE x SET b = 1',
      'h1 SELECT c FROM x',
      'h1 SELECT after FROM x',
    ])
    expect(settled).toEqual(['a', 'insert failed', 'b', 'c', 'after'])
    expect(t.log.filter((line) => line === 'h1 SELECT 1').length - checksBefore).toBe(1)
  })

  it('reopens once and retries a statement that failed at connection level', async () => {
    const t = scriptedParts()
    let failures = 1
    t.state.answer = (handle, query) => {
      if (query === 'SELECT n FROM x' && failures > 0) {
        failures -= 1
        return new Error('Database Is Not Open')
      }
      return [{ n: handle }]
    }
    const rows = t.select('SELECT n FROM x')
    await vi.runAllTimersAsync()
    expect(await rows).toEqual([{ n: 'h2' }])
    expect(t.loads()).toBe(2)
    expect(t.migrations).toHaveBeenCalledTimes(2)
    expect(t.log).toContain('close h1')
  })

  // The second read leaves as the first is answered, before the queue looks at it again.
  it('reopens and retries a read sent behind an answered one that failed at connection level', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    t.state.answer = (handle, query) => (handle === 'h1' && query === 'SELECT b FROM x' ? new Error('database is not open') : [{ n: handle }])
    const rows = Promise.all([t.select('SELECT a FROM x'), t.select('SELECT b FROM x'), t.select('SELECT c FROM x')])
    await vi.runAllTimersAsync()
    expect(await rows).toEqual([[{ n: 'h1' }], [{ n: 'h2' }], [{ n: 'h2' }]])
    expect(statementsOf(t.log)).toEqual(['h1 SELECT a FROM x', 'h1 SELECT b FROM x', 'h2 SELECT b FROM x', 'h2 SELECT c FROM x'])
    expect(t.log).toContain('close h1')
  })

  it('retries only once: a second connection-level failure reaches the caller', async () => {
    const t = scriptedParts()
    t.state.answer = (_h, query) => (query === 'SELECT n FROM x' ? new Error('disk I/O error') : [])
    const rows = t.select('SELECT n FROM x').catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await rows).toBe('disk I/O error')
    expect(t.log.filter((line) => line.endsWith('SELECT n FROM x'))).toHaveLength(2)
  })

  it('fails every waiting statement with "Queue processing failed: " when no connection can be had', async () => {
    const t = scriptedParts()
    t.state.loadFailures = 100
    const waiting = [1, 2, 3].map((n) => t.select(`SELECT ${n}`).catch((error: Error) => error.message))
    await vi.runAllTimersAsync()
    expect(await Promise.all(waiting)).toEqual([1, 2, 3].map(() => 'Queue processing failed: unable to open database file'))
  })

  // A read leaves right behind the check; a write waits for the check to pass.
  it.each([
    ['a read: sent behind the check, its answer on the failed connection dropped', 'select', ['h1 SELECT 1', 'h1 SELECT n FROM x']],
    ['a write: never sent on the connection whose check failed', 'execute', ['h1 SELECT 1']],
  ] as const)('after a failed check, %s', async (_, kind, onFirst) => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    t.state.answer = (handle, query) =>
      handle === 'h1' ? (query === 'SELECT 1' ? new Error('gone') : [{ n: 'stale' }]) : [{ n: 'fresh' }]
    const from = t.log.length
    const done = kind === 'select' ? t.select('SELECT n FROM x') : t.execute('UPDATE x SET n = 1')
    await vi.runAllTimersAsync()
    const answer = await done
    expect(t.log.slice(from).filter((line) => line.startsWith('h1 '))).toEqual(onFirst)
    expect(t.log.at(-1)).toMatch(/^h2 (SELECT n FROM x|UPDATE x SET n = 1)$/)
    if (kind === 'select') expect(answer).toEqual([{ n: 'fresh' }])
  })

  it('closes a cached connection that fails its check before opening the next', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    t.state.answer = (handle, query) => (handle === 'h1' && query === 'SELECT 1' ? new Error('gone') : [])
    const rows = t.select('SELECT n FROM x')
    await vi.runAllTimersAsync()
    await rows
    const closeAt = t.log.indexOf('close h1')
    expect(closeAt).toBeGreaterThan(-1)
    expect(closeAt).toBeLessThan(t.log.indexOf('load sqlite:/data/ostrel.db', 2))
    expect(t.log.at(-1)).toBe('h2 SELECT n FROM x')
  })

  it('reopens after closeDb', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    await t.keeper.closeDb()
    const rows = t.select('SELECT n FROM x')
    await vi.runAllTimersAsync()
    await rows
    expect(t.log).toContain('close h1')
    expect(t.log.at(-1)).toBe('h2 SELECT n FROM x')
  })

  it('keeps the parameters of password statements out of the log', async () => {
    const t = scriptedParts()
    // Only the password statement fails: the open runs, and that statement reaches the engine.
    t.state.answer = (_h, query) => (query.includes('password') ? new Error('constraint failed') : [])
    const write = t.execute('UPDATE user SET password = ? WHERE userid = ?', ['pbkdf2-sha256$x', 1]).catch(() => {})
    await vi.runAllTimersAsync()
    await write
    expect(t.log).toContain('h1 UPDATE user SET password = ? WHERE userid = ?')
    const logged = JSON.stringify(t.programLog)
    expect(logged).toContain('constraint failed')
    expect(logged).not.toContain('pbkdf2-sha256$x')
  })

})
