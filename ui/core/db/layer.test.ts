import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createDatabaseLayer, isConnectionLevelFailure, type DatabasePlatform, type Params, type Row } from './layer'

// A scripted stand-in for the native services: every statement is recorded with its handle,
// and a test decides per statement what the "engine" answers.
function scriptedPlatform() {
  const log: string[] = []
  let loads = 0
  const state = {
    fileExists: true,
    existsFails: null as string | null,
    loadFailures: 0,
    keyFailures: 0,
    answer: (_handle: string, _query: string, _params: Params): unknown => [],
  }
  const platform: DatabasePlatform = {
    appDataDir: async () => '/data',
    seedPath: async () => '/res/resources/ostrel.db',
    join: async (...parts) => parts.join('/'),
    exists: async () => {
      if (state.existsFails) throw state.existsFails
      return state.fileExists
    },
    mkdir: async (p) => void log.push(`mkdir ${p}`),
    copyFile: async (from, to) => void log.push(`copy ${from} -> ${to}`),
    load: async (address) => {
      if (state.loadFailures > 0) {
        state.loadFailures -= 1
        throw 'unable to open database file'
      }
      loads += 1
      log.push(`load ${address}`)
      return `h${loads}`
    },
    execute: async (handle, query, params) => {
      log.push(`${handle} ${query}`)
      if (query.startsWith('PRAGMA key') && state.keyFailures > 0) {
        state.keyFailures -= 1
        throw 'file is not a database'
      }
      const answer = state.answer(handle, query, params)
      if (answer instanceof Error) throw answer.message
      return { rowsAffected: 1, lastInsertId: 7 }
    },
    select: async (handle, query, params) => {
      log.push(`${handle} ${query}`)
      const answer = state.answer(handle, query, params)
      if (answer instanceof Error) throw answer.message
      return (answer as Row[]) ?? []
    },
    close: async (handle) => void log.push(`close ${handle ?? 'all'}`),
    getDbKey: async () => 'S3cretPassphrase',
  }
  return { platform, log, state, loads: () => loads }
}

function setup(doc?: Pick<Document, 'addEventListener' | 'visibilityState'>) {
  const scripted = scriptedPlatform()
  const programLog: Array<[string, string, unknown]> = []
  const record = (level: string) => async (message: string, data?: unknown) => void programLog.push([level, message, data])
  const logger = { trace: record('trace'), debug: record('debug'), info: record('info'), warn: record('warn'), error: record('error') }
  const waits: number[] = []
  const hooks = { startLoading: vi.fn(), stopLoading: vi.fn(), setDbReady: vi.fn() }
  const migrations = vi.fn(async () => {})
  const consoleWarnings: string[] = []
  const layer = createDatabaseLayer({
    platform: scripted.platform,
    logger,
    loading: () => hooks,
    runMigrations: migrations,
    sleep: (ms) => {
      waits.push(ms)
      return new Promise((resolve) => setTimeout(resolve, ms))
    },
    document: doc,
    console: { log: () => {}, warn: (...parts: unknown[]) => void consoleWarnings.push(parts.join(' ')) },
  })
  return { ...scripted, layer, programLog, waits, hooks, migrations, consoleWarnings }
}

const statementsOf = (log: string[]) => log.filter((line) => !/PRAGMA|SELECT 1$|^load|^copy|^mkdir|^close/.test(line))

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('opening', () => {
  it('copies the seed only when the database file is missing, then pauses 800 ms before loading', async () => {
    const t = setup()
    t.state.fileExists = false
    const done = t.layer.warmDatabase()
    await vi.advanceTimersByTimeAsync(799)
    expect(t.log).toEqual(['mkdir /data', 'copy /res/resources/ostrel.db -> /data/ostrel.db'])
    await vi.advanceTimersByTimeAsync(1)
    await done
    expect(t.log.slice(2, 5)).toEqual([
      'load sqlite:/data/ostrel.db',
      "h1 PRAGMA key = 'S3cretPassphrase';\nPRAGMA cipher_compatibility = 3;\nPRAGMA busy_timeout = 10000;\n" +
        'PRAGMA journal_mode = WAL;\nPRAGMA cache_size = -65536;',
      'h1 SELECT 1',
    ])
    expect(t.migrations).toHaveBeenCalledTimes(1)
    expect(t.hooks.setDbReady).toHaveBeenCalledWith(true)
  })

  it('never copies over an existing file, and copies nothing when the existence check fails', async () => {
    const existing = setup()
    await existing.layer.warmDatabase()
    expect(existing.log.some((line) => line.startsWith('copy'))).toBe(false)

    const failing = setup()
    failing.state.existsFails = 'permission denied'
    const warm = failing.layer.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('permission denied')
    expect(failing.log.some((line) => line.startsWith('copy'))).toBe(false)
  })

  it('waits 250 ms x attempt between loads and 300 ms x attempt between keying blocks', async () => {
    const t = setup()
    t.state.loadFailures = 3
    t.state.keyFailures = 2
    const done = t.layer.warmDatabase()
    await vi.runAllTimersAsync()
    await done
    expect(t.waits).toEqual([250, 500, 750, 300, 600])
    expect(t.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(3)
  })

  it('gives up after the fourth failed load and after five warm-up attempts, 300 ms x attempt apart', async () => {
    const t = setup()
    t.state.loadFailures = 100
    const warm = t.layer.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('unable to open database file')
    const load = [250, 500, 750]
    expect(t.waits).toEqual([...load, 300, ...load, 600, ...load, 900, ...load, 1200, ...load])
    expect(t.hooks.setDbReady).not.toHaveBeenCalled()
    expect(t.programLog.filter(([level, message]) => level === 'error' && message === 'DB ERROR:')).toHaveLength(5)
  })

  it('tells its caller once, as the key statement leaves, and not at all when no key was sent', async () => {
    const keyed = setup()
    keyed.state.keyFailures = 1
    const seen: string[][] = []
    const done = keyed.layer.warmDatabase({ keySent: () => void seen.push([...keyed.log]) })
    await vi.runAllTimersAsync()
    await done
    // Told while the key was on its way: its answer (and the check behind it) had not come yet.
    expect(seen).toHaveLength(1)
    expect(seen[0].at(-1)).toMatch(/^h1 PRAGMA key/)
    expect(keyed.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(2)

    const unloaded = setup()
    unloaded.state.loadFailures = 100
    const told = vi.fn()
    const warm = unloaded.layer.warmDatabase({ keySent: told }).catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('unable to open database file')
    expect(told).not.toHaveBeenCalled()
  })

  it('closes a loaded handle whose keying failed and never lets the passphrase into an error', async () => {
    const t = setup()
    t.state.answer = (_h, query) => (query === 'SELECT 1' ? new Error("near \"S3cretPassphrase\": syntax error") : [])
    const warm = t.layer.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    const error = await warm
    expect(String(error.message)).not.toContain('S3cretPassphrase')
    expect(JSON.stringify(t.programLog)).not.toContain('S3cretPassphrase')
    expect(t.log).toContain('close h1')
  })
})

describe('the queue', () => {
  it('shares one open between statements issued before the database is open and runs them in order', async () => {
    const t = setup()
    const first = t.layer.dbSelect('SELECT a FROM x', [1])
    const second = t.layer.dbExecute('UPDATE x SET a = ?', [2])
    const third = t.layer.dbSelect('SELECT b FROM x')
    await vi.runAllTimersAsync()
    await Promise.all([first, second, third])
    expect(t.loads()).toBe(1)
    expect(statementsOf(t.log)).toEqual(['h1 SELECT a FROM x', 'h1 UPDATE x SET a = ?', 'h1 SELECT b FROM x'])
    expect(await second).toEqual({ rowsAffected: 1, lastInsertId: 7 })
  })

  it('checks the open connection once for the statements of one turn, its microtasks included, and again in a later turn', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    const checks = () => t.log.filter((line) => line === 'h1 SELECT 1').length
    const before = checks()
    const turn = Promise.all([
      t.layer.dbSelect('SELECT a FROM x'),
      Promise.resolve().then(() => t.layer.dbExecute('UPDATE x SET a = 1')),
      t.layer.dbSelect('SELECT b FROM x'),
    ])
    await vi.runAllTimersAsync()
    await turn
    expect(checks() - before).toBe(1)
    const later = t.layer.dbSelect('SELECT c FROM x')
    await vi.runAllTimersAsync()
    await later
    expect(checks() - before).toBe(2)
    expect(statementsOf(t.log).slice(-4)).toEqual(['h1 SELECT a FROM x', 'h1 SELECT b FROM x', 'h1 UPDATE x SET a = 1', 'h1 SELECT c FROM x'])
  })

  // The page redraws for a click after its handler returns: a read asked in the handler is
  // already on its way by then, with the connection check beside it.
  it('sends a read on an idle queue within the call that asks for it', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    const sentBefore = t.log.length
    const read = t.layer.dbSelect('SELECT a FROM x')
    expect(t.log.slice(sentBefore)).toEqual(['h1 SELECT 1', 'h1 SELECT a FROM x'])
    await vi.runAllTimersAsync()
    await read
  })

  it('runs at most one statement at a time', async () => {
    const t = setup()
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
    const all = Promise.all([1, 2, 3, 4].map((n) => t.layer.dbSelect(`SELECT ${n}0`)))
    await vi.runAllTimersAsync()
    await all
    expect(most).toBe(1)
  })

  it('fails only the statement whose table is missing; the next one still runs', async () => {
    const t = setup()
    t.state.answer = (_h, query) => (query.includes('missing') ? new Error('no such table: missing') : [{ n: 1 }])
    const bad = t.layer.dbSelect('SELECT * FROM missing').catch((error) => error)
    const good = t.layer.dbSelect('SELECT n FROM present')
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

  it('reopens once and retries a statement that failed at connection level', async () => {
    const t = setup()
    let failures = 1
    t.state.answer = (handle, query) => {
      if (query === 'SELECT n FROM x' && failures > 0) {
        failures -= 1
        return new Error('Database Is Not Open')
      }
      return [{ n: handle }]
    }
    const rows = t.layer.dbSelect('SELECT n FROM x')
    await vi.runAllTimersAsync()
    expect(await rows).toEqual([{ n: 'h2' }])
    expect(t.loads()).toBe(2)
    expect(t.migrations).toHaveBeenCalledTimes(2)
    expect(t.log).toContain('close h1')
  })

  // The second read leaves as the first is answered, before the queue looks at it again.
  it('reopens and retries a read sent behind an answered one that failed at connection level', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    t.state.answer = (handle, query) => (handle === 'h1' && query === 'SELECT b FROM x' ? new Error('database is not open') : [{ n: handle }])
    const rows = Promise.all([t.layer.dbSelect('SELECT a FROM x'), t.layer.dbSelect('SELECT b FROM x'), t.layer.dbSelect('SELECT c FROM x')])
    await vi.runAllTimersAsync()
    expect(await rows).toEqual([[{ n: 'h1' }], [{ n: 'h2' }], [{ n: 'h2' }]])
    expect(statementsOf(t.log)).toEqual(['h1 SELECT a FROM x', 'h1 SELECT b FROM x', 'h2 SELECT b FROM x', 'h2 SELECT c FROM x'])
    expect(t.log).toContain('close h1')
  })

  it('retries only once: a second connection-level failure reaches the caller', async () => {
    const t = setup()
    t.state.answer = (_h, query) => (query === 'SELECT n FROM x' ? new Error('disk I/O error') : [])
    const rows = t.layer.dbSelect('SELECT n FROM x').catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await rows).toBe('disk I/O error')
    expect(t.log.filter((line) => line.endsWith('SELECT n FROM x'))).toHaveLength(2)
  })

  it('fails every waiting statement with "Queue processing failed: " when no connection can be had', async () => {
    const t = setup()
    t.state.loadFailures = 100
    const waiting = [1, 2, 3].map((n) => t.layer.dbSelect(`SELECT ${n}`).catch((error: Error) => error.message))
    await vi.runAllTimersAsync()
    expect(await Promise.all(waiting)).toEqual([1, 2, 3].map(() => 'Queue processing failed: unable to open database file'))
  })

  // A read leaves right behind the check; a write waits for the check to pass.
  it.each([
    ['a read: sent behind the check, its answer on the failed connection dropped', 'select', ['h1 SELECT 1', 'h1 SELECT n FROM x']],
    ['a write: never sent on the connection whose check failed', 'execute', ['h1 SELECT 1']],
  ] as const)('after a failed check, %s', async (_, kind, onFirst) => {
    const t = setup()
    await t.layer.warmDatabase()
    t.state.answer = (handle, query) =>
      handle === 'h1' ? (query === 'SELECT 1' ? new Error('gone') : [{ n: 'stale' }]) : [{ n: 'fresh' }]
    const from = t.log.length
    const done = kind === 'select' ? t.layer.dbSelect('SELECT n FROM x') : t.layer.dbExecute('UPDATE x SET n = 1')
    await vi.runAllTimersAsync()
    const answer = await done
    expect(t.log.slice(from).filter((line) => line.startsWith('h1 '))).toEqual(onFirst)
    expect(t.log.at(-1)).toMatch(/^h2 (SELECT n FROM x|UPDATE x SET n = 1)$/)
    if (kind === 'select') expect(answer).toEqual([{ n: 'fresh' }])
  })

  it('closes a cached connection that fails its check before opening the next', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    t.state.answer = (handle, query) => (handle === 'h1' && query === 'SELECT 1' ? new Error('gone') : [])
    const rows = t.layer.dbSelect('SELECT n FROM x')
    await vi.runAllTimersAsync()
    await rows
    const closeAt = t.log.indexOf('close h1')
    expect(closeAt).toBeGreaterThan(-1)
    expect(closeAt).toBeLessThan(t.log.indexOf('load sqlite:/data/ostrel.db', 2))
    expect(t.log.at(-1)).toBe('h2 SELECT n FROM x')
  })

  it('reopens after closeDb', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    await t.layer.closeDb()
    const rows = t.layer.dbSelect('SELECT n FROM x')
    await vi.runAllTimersAsync()
    await rows
    expect(t.log).toContain('close h1')
    expect(t.log.at(-1)).toBe('h2 SELECT n FROM x')
  })

  it('keeps the parameters of password statements out of the log', async () => {
    const t = setup()
    // Only the password statement fails: the open runs, and that statement reaches the engine.
    t.state.answer = (_h, query) => (query.includes('password') ? new Error('constraint failed') : [])
    const write = t.layer.dbExecute('UPDATE user SET password = ? WHERE userid = ?', ['pbkdf2-sha256$x', 1]).catch(() => {})
    await vi.runAllTimersAsync()
    await write
    expect(t.log).toContain('h1 UPDATE user SET password = ? WHERE userid = ?')
    const logged = JSON.stringify(t.programLog)
    expect(logged).toContain('constraint failed')
    expect(logged).not.toContain('pbkdf2-sha256$x')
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
})

describe('transactions', () => {
  it('keeps a statement from elsewhere out of an open transaction', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const tx = t.layer.dbTransaction(async (work) => {
      await work.execute('UPDATE rate SET rate = ?', [10])
      await gate
      await work.execute('UPDATE tests SET fee = ?', [10])
    })
    await vi.advanceTimersByTimeAsync(0)
    const outsider = t.layer.dbExecute('INSERT INTO activity (userid) VALUES (?)', [1])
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
    const t = setup()
    await t.layer.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('UPDATE tests') ? new Error('connection reset') : [])
    const tx = t.layer
      .dbTransaction(async (work) => {
        await work.execute('UPDATE rate SET rate = ?', [10])
        await work.execute('UPDATE tests SET fee = ?', [10])
      })
      .catch((error) => error)
    const outsider = t.layer.dbExecute('INSERT INTO activity (userid) VALUES (?)', [1])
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
  function withBatch(t: ReturnType<typeof setup>) {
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
    const t = withBatch(setup())
    await t.layer.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('SELECT rate') ? [{ rate: 5 }] : [])
    const done = t.layer.dbTransaction(async (tx) => {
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
    const t = withBatch(setup())
    await t.layer.warmDatabase()
    t.state.answer = (_h, query) => (query.startsWith('INSERT INTO missing') ? new Error('no such table: missing') : [])
    const done = t.layer
      .dbTransaction(async (tx) => {
        void tx.execute('INSERT INTO missing VALUES (?)', [1])
        await tx.select('SELECT 2')
      })
      .catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await done).toBe('no such table: missing')
    expect(statementsOf(t.log)).toEqual(['h1 [BEGIN IMMEDIATE | INSERT INTO missing VALUES (?) | SELECT 2]', 'h1 ROLLBACK'])
  })

  it('waits for another window\'s write: BEGIN again after a refusal, then says in words that another window is saving', async () => {
    const t = withBatch(setup())
    await t.layer.warmDatabase()
    let refusals = 1
    t.state.answer = (_h, query) => (query === 'BEGIN IMMEDIATE' && refusals-- > 0 ? new Error('database is locked') : [])
    const taken = t.layer.dbTransaction((tx) => tx.execute('UPDATE rate SET rate = ?', [10]))
    await vi.runAllTimersAsync()
    await taken
    expect(statementsOf(t.log)).toEqual([
      'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]',
      'h1 ROLLBACK',
      'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]',
      'h1 [COMMIT]',
    ])

    refusals = Infinity
    const refused = t.layer.dbTransaction((tx) => tx.execute('UPDATE rate SET rate = ?', [11])).catch((error) => error)
    const loose = t.layer.dbExecute('BEGIN IMMEDIATE').catch((error) => error)
    await vi.runAllTimersAsync()
    for (const outcome of [await refused, await loose]) {
      expect(outcome).toBeInstanceOf(Error)
      expect(outcome.message).toBe('Another window is saving to the database. Please try again in a moment.')
    }
    expect(t.log.filter((line) => line === 'h1 [BEGIN IMMEDIATE | UPDATE rate SET rate = ?]')).toHaveLength(2 + 3)
    // The log keeps the engine's own text.
    expect(t.programLog).toContainEqual(['error', 'TRANSACTION operation failed:', expect.objectContaining({ error: 'database is locked' })])
  })
})

describe('exclusive operations', () => {
  it('hold the queue across a close: a statement issued meanwhile waits, then runs on a reopened file', async () => {
    const t = setup()
    await t.layer.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const restore = t.layer.dbExclusive(async (connection) => {
      await connection.select('PRAGMA wal_checkpoint(TRUNCATE)')
      await t.layer.closeDb()
      await gate
      t.log.push('file replaced')
    }, 'RESTORE')
    await vi.advanceTimersByTimeAsync(0)
    const other = t.layer.dbSelect('SELECT * FROM case_table')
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
    const t = setup()
    await t.layer.warmDatabase()
    let runs = 0
    const failing = t.layer.dbExclusive(async () => {
      runs += 1
      throw 'database is not open'
    }, 'BACKUP')
    const outcome = failing.catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await outcome).toBe('database is not open')
    expect(runs).toBe(1)
  })
})

describe('the visibility re-check', () => {
  it('reopens a connection that stopped answering when the page shows again, with one listener for the page', async () => {
    const page = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState })
    const t = setup(page)
    await t.layer.warmDatabase()
    await t.layer.warmDatabase()
    t.state.answer = (handle, query) => (handle === 'h1' && query === 'SELECT 1' ? new Error('connection lost') : [])
    page.dispatchEvent(new Event('visibilitychange'))
    await vi.runAllTimersAsync()
    expect(t.loads()).toBe(2)
    expect(t.migrations).toHaveBeenCalledTimes(2)

    t.state.answer = (_h, query) => (query === 'SELECT 1' ? new Error('connection lost') : [])
    t.state.loadFailures = 100
    page.dispatchEvent(new Event('visibilitychange'))
    await vi.runAllTimersAsync()
    expect(t.consoleWarnings.filter((line) => line.startsWith('[DB] Reconnect on focus failed:'))).toHaveLength(1)
  })
})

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
