import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import type { Row } from './types'
import { scriptedParts, statementsOf } from '../../testing/scripted'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('transactions', () => {
  it('keeps a statement from elsewhere out of an open transaction', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const tx = t.dbTransaction(async (work) => {
      await work.execute('UPDATE rate SET rate = ?', [10])
      await gate
      await work.execute('UPDATE tests SET fee = ?', [10])
    })
    await vi.advanceTimersByTimeAsync(0)
    const outsider = t.execute('INSERT INTO activity (userid) VALUES (?)', [1])
    await vi.advanceTimersByTimeAsync(50)
    release()
    await vi.runAllTimersAsync()
    await Promise.all([tx, outsider])
    expect(statementsOf(t.log)).toEqual([
      'h1 BEGIN IMMEDIATE',
      'h1 UPDATE rate SET rate = ?',
      'h1 UPDATE tests SET fee = ?',
      'h1 COMMIT',
      'h1 INSERT INTO activity (userid) VALUES (?)',
    ])
  })

  it('rolls back on failure without retrying, and a statement queued behind it is not rolled back with it', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('UPDATE tests') ? new Error('connection reset') : [])
    const tx = t
      .dbTransaction(async (work) => {
        await work.execute('UPDATE rate SET rate = ?', [10])
        await work.execute('UPDATE tests SET fee = ?', [10])
      })
      .catch((error) => error)
    const outsider = t.execute('INSERT INTO activity (userid) VALUES (?)', [1])
    await vi.runAllTimersAsync()
    expect(await tx).toBe('connection reset')
    await outsider
    expect(statementsOf(t.log)).toEqual([
      'h1 BEGIN IMMEDIATE',
      'h1 UPDATE rate SET rate = ?',
      'h1 UPDATE tests SET fee = ?',
      'h1 ROLLBACK',
      'h1 INSERT INTO activity (userid) VALUES (?)',
    ])
    expect(t.loads()).toBe(1)
    expect(t.programLog).toContainEqual([
      'error',
      'TRANSACTION operation failed:',
      { error: 'connection reset', query: 'UPDATE tests SET fee = ?', params: [10] },
    ])
  })
})

describe('transactions in few calls', () => {
  // The native batch: one call of several statements, logged as one line.
  function withBatch(t: ReturnType<typeof scriptedParts>) {
    t.platform.batch = async (handle, statements) => {
      t.log.push(`${handle} [${statements.map((s) => s.query).join(' | ')}]`)
      return statements.map((s) => {
        const answer = t.state.answer(handle, s.query, s.params)
        if (answer instanceof Error) throw answer.message
        return s.select ? (answer as Row[]) : { rowsAffected: 1, lastInsertId: 7 }
      })
    }
    return t
  }

  it('sends BEGIN with the first statements, the statements of one turn together, and COMMIT with the last', async () => {
    const t = withBatch(scriptedParts())
    await t.keeper.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('SELECT rate') ? [{ rate: 5 }] : [])
    const done = t.dbTransaction(async (tx) => {
      const [row] = await tx.select('SELECT rate FROM rate WHERE rateid = ?', [1])
      const { lastInsertId } = await tx.execute('INSERT INTO case_table (patient_id) VALUES (?)', [row.rate])
      await Promise.all([1, 2, 3].map((n) => tx.execute('INSERT INTO case_lab (case_id, rateid) VALUES (?, ?)', [lastInsertId, n])))
      void tx.execute('UPDATE case_table SET case_status = ? WHERE case_id = ?', ['no due', lastInsertId])
      return lastInsertId
    })
    await vi.runAllTimersAsync()
    expect(await done).toBe(7)
    expect(statementsOf(t.log)).toEqual([
      'h1 [BEGIN IMMEDIATE | SELECT rate FROM rate WHERE rateid = ?]',
      'h1 [INSERT INTO case_table (patient_id) VALUES (?)]',
      'h1 [INSERT INTO case_lab (case_id, rateid) VALUES (?, ?) | INSERT INTO case_lab (case_id, rateid) VALUES (?, ?) | INSERT INTO case_lab (case_id, rateid) VALUES (?, ?)]',
      'h1 [UPDATE case_table SET case_status = ? WHERE case_id = ? | COMMIT]',
    ])
  })

  it('rolls back when a statement it did not wait on failed, and tells the failure', async () => {
    const t = withBatch(scriptedParts())
    await t.keeper.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('INSERT INTO missing') ? new Error('no such table: missing') : [])
    const done = t
      .dbTransaction(async (tx) => {
        void tx.execute('INSERT INTO missing VALUES (?)', [1])
        await tx.select('SELECT 2')
      })
      .catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await done).toBe('no such table: missing')
    expect(statementsOf(t.log)).toEqual(['h1 [BEGIN IMMEDIATE | INSERT INTO missing VALUES (?) | SELECT 2]', 'h1 ROLLBACK'])
  })

  // A failed read ends the transaction even when the work catches it and goes on: nothing after
  // it is sent, no COMMIT, and the caller hears the read's failure.
  it.each([
    ['the work passes the failure on', false],
    ['the work catches it and goes on', true],
  ])('rolls back after a failed read: %s', async (_, caught) => {
    const t = withBatch(scriptedParts())
    await t.keeper.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('SELECT fee') ? new Error('no such column: fee') : [])
    const done = t
      .dbTransaction(async (tx) => {
        await tx.execute('UPDATE rate SET rate = ?', [10])
        const read = tx.select('SELECT fee FROM tests')
        await (caught ? read.catch(() => []) : read)
        await tx.execute('UPDATE tests SET fee = ?', [10]).catch(() => {})
      })
      .catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await done).toBe('no such column: fee')
    expect(statementsOf(t.log)).toEqual([
      'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]',
      'h1 [SELECT fee FROM tests]',
      'h1 ROLLBACK',
    ])
  })

  it('waits for another window\'s write: BEGIN again after a refusal, then says in words that another window is saving', async () => {
    const t = withBatch(scriptedParts())
    await t.keeper.warmDatabase()
    let refusals = 1
    t.state.answer = (_h, query) => (query === 'BEGIN IMMEDIATE' && refusals-- > 0 ? new Error('database is locked') : [])
    const taken = t.dbTransaction((tx) => tx.execute('UPDATE rate SET rate = ?', [10]))
    await vi.runAllTimersAsync()
    await taken
    expect(statementsOf(t.log)).toEqual([
      'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]',
      'h1 ROLLBACK',
      'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]',
      'h1 [COMMIT]',
    ])

    refusals = Infinity
    const refused = t.dbTransaction((tx) => tx.execute('UPDATE rate SET rate = ?', [11])).catch((error) => error)
    await vi.runAllTimersAsync()
    const outcome = await refused
    expect(outcome).toBeInstanceOf(Error)
    expect(outcome.message).toBe('Another window is saving to the database. Please try again in a moment.')
    expect(t.log.filter((line) => line === 'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]')).toHaveLength(2 + 3)
    // The log keeps the engine's own text.
    expect(t.programLog).toContainEqual(['error', 'TRANSACTION operation failed:', expect.objectContaining({ error: 'database is locked' })])
  })
})

describe('exclusive operations', () => {
  it('hold the queue across a close: a statement issued meanwhile waits, then runs on a reopened file', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const restore = t.dbExclusive(async (connection) => {
      await connection.select('PRAGMA wal_checkpoint(TRUNCATE)')
      await t.keeper.closeDb()
      await gate
      t.log.push('file replaced')
    }, 'RESTORE')
    await vi.advanceTimersByTimeAsync(0)
    const other = t.select('SELECT * FROM case_table')
    await vi.advanceTimersByTimeAsync(50)
    expect(t.log).not.toContain('h1 SELECT * FROM case_table')
    release()
    await vi.runAllTimersAsync()
    await Promise.all([restore, other])
    expect(t.log.indexOf('file replaced')).toBeLessThan(t.log.lastIndexOf('load sqlite:/data/ostrel.db'))
    expect(t.log.filter((line) => line.startsWith('load'))).toHaveLength(2)
    expect(t.log.at(-1)).toBe('h2 SELECT * FROM case_table')
    expect(t.migrations).toHaveBeenCalledTimes(2)
  })

  it('never re-run after a connection-level failure', async () => {
    const t = scriptedParts()
    await t.keeper.warmDatabase()
    let runs = 0
    const failing = t.dbExclusive(async () => {
      runs += 1
      throw 'database is not open'
    }, 'BACKUP')
    const outcome = failing.catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await outcome).toBe('database is not open')
    expect(runs).toBe(1)
  })
})
