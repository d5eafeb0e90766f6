// The layer as the page gets it: its parts' own tests are beside them (open, queue,
// transactions, failures); here, what the composition adds.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDatabaseLayer } from './layer'
import { scripted, statementsOf } from '../../testing/scripted'

function setup() {
  const t = scripted()
  return { ...t, layer: createDatabaseLayer(t.deps) }
}

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('the published calls', () => {
  it('share one connection and one queue, each call in the order issued', async () => {
    const t = setup()
    const calls = [
      t.layer.dbSelect('SELECT a FROM x'),
      t.layer.dbExecute('UPDATE x SET a = 1'),
      t.layer.dbQuery((connection) => connection.select('SELECT b FROM x'), 'SELECT', 'SELECT b FROM x'),
      t.layer.dbTransaction((tx) => tx.execute('UPDATE x SET a = 2')),
      t.layer.dbExclusive((connection) => connection.execute('VACUUM'), 'BACKUP'),
    ]
    await vi.runAllTimersAsync()
    await Promise.all(calls)
    expect(t.loads()).toBe(1)
    expect(statementsOf(t.log)).toEqual([
      'h1 SELECT a FROM x',
      'h1 UPDATE x SET a = 1',
      'h1 SELECT b FROM x',
      'h1 BEGIN IMMEDIATE',
      'h1 UPDATE x SET a = 2',
      'h1 COMMIT',
      'h1 VACUUM',
    ])
    // dbQuery is the queue's own call, outside the loading counter.
    expect(t.hooks.startLoading).toHaveBeenCalledTimes(4)
    expect(t.hooks.stopLoading).toHaveBeenCalledTimes(4)
  })

  it('counts every statement on the loading counter, also a failed one', async () => {
    const t = setup()
    t.state.answer = (_h, query) => (query.includes('bad') ? new Error('no such column: bad') : [])
    const both = Promise.allSettled([t.layer.dbSelect('SELECT bad'), t.layer.dbExecute('DELETE FROM x')])
    await vi.runAllTimersAsync()
    await both
    expect(t.hooks.startLoading).toHaveBeenCalledTimes(2)
    expect(t.hooks.stopLoading).toHaveBeenCalledTimes(2)
  })

  it('says in words that another window is saving when a loose dbExecute meets the write lock', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    t.state.answer = (_h, query) => (query === 'BEGIN IMMEDIATE' ? new Error('database is locked') : [])
    const loose = t.layer.dbExecute('BEGIN IMMEDIATE').catch((error) => error)
    await vi.runAllTimersAsync()
    const outcome = await loose
    expect(outcome).toBeInstanceOf(Error)
    expect(outcome.message).toBe('Another window is saving to the database. Please try again in a moment.')
    // The log keeps the engine's own text.
    expect(t.programLog).toContainEqual(['error', 'EXECUTE operation failed:', expect.objectContaining({ error: 'database is locked' })])
  })
})
