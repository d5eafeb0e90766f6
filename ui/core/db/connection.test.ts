// The database layer against the real page host and a real SQLCipher file in a temporary folder.
import { copyFileSync, mkdirSync, readFileSync, statSync, symlinkSync, writeFileSync } from 'node:fs'
import { execFileSync } from 'node:child_process'
import { join } from 'node:path'
import { afterEach, describe, expect, it, vi } from 'vitest'
import { sql } from '../bridge'
import { databaseFailureCause } from '../bootstrap-failure'
import { freshLayer, removeHostFolder, seedDatabase, startPageHost, type PageHost } from '../../testing/pagehost'
import { LIMIT } from '../../testing/limits.mjs'

// Each case starts its own page host and opens a real database.

let host: PageHost | null = null

async function start(options: Parameters<typeof startPageHost>[0] = {}) {
  host = await startPageHost(options)
  return host
}

afterEach(async () => {
  await host?.stop()
  if (host) removeHostFolder(host)
  host = null
})

function placeSeedCopy(h: PageHost): void {
  mkdirSync(h.dataDir, { recursive: true })
  copyFileSync(seedDatabase, h.dbPath)
}

describe('opening the database', () => {
  it('copies the seed on first run, waits, then keys and migrates the copy', async () => {
    const h = await start()
    const db = freshLayer()
    await db.warmDatabase()
    // The one pause is the wait after the copy, before the copy is opened.
    expect(db.pauses).toEqual([{ ms: 800, copied: 1, loaded: 0 }])
    expect(db.calls.copyFile).toBe(1)
    expect(db.hooks.ready).toBe(true)
    expect(statSync(h.dbPath).size).toBeGreaterThan(0)
    const [admin] = await db.dbSelect('SELECT userid, username, role FROM user')
    expect(admin).toEqual({ userid: 1, username: 'quarvel', role: 'admin' })
    expect(await db.dbSelect('PRAGMA journal_mode')).toEqual([{ journal_mode: 'wal' }])
    expect(await db.dbSelect('PRAGMA cache_size')).toEqual([{ cache_size: -65536 }])
    expect(db.programLog).toContainEqual(['info', 'DB connection READY.', undefined])
    expect(db.consoleWarnings).toEqual([])
  })

  it('never copies over an existing database file', async () => {
    const h = await start()
    placeSeedCopy(h)
    const first = freshLayer()
    await first.warmDatabase()
    await first.dbExecute('INSERT INTO units (unitname) VALUES (?)', ['kept unit'])
    await first.closeDb()

    const second = freshLayer()
    await second.warmDatabase()
    // No wait for a copy: the existing file opens at once.
    expect(second.pauses).toEqual([])
    expect(second.calls.copyFile).toBe(0)
    expect(await second.dbSelect('SELECT unitname FROM units WHERE unitname = ?', ['kept unit'])).toHaveLength(1)
  })

  it('copies nothing when the existence check fails', async () => {
    const h = await start()
    // A database path that leads out of the data folder cannot be checked: the check refuses it.
    const outside = join(h.root, 'outside.db')
    writeFileSync(outside, 'not to be touched')
    mkdirSync(h.dataDir, { recursive: true })
    symlinkSync(outside, h.dbPath)
    const db = freshLayer()
    const failure = await db.warmDatabase().then(
      () => null,
      (error) => String(error),
    )
    expect(failure).toContain('forbidden path')
    expect(db.calls.copyFile).toBe(0)
    expect(readFileSync(outside, 'utf8')).toBe('not to be touched')
  })

  it('fails all three waiting statements with "Queue processing failed: " when the key is wrong', async () => {
    const h = await start({ env: { OSTREL_DB_PASSPHRASE: 'WrongPassphrase1' } })
    placeSeedCopy(h)
    const db = freshLayer()
    const outcomes = await Promise.allSettled([
      db.dbSelect('SELECT 1 AS one'),
      db.dbExecute('DELETE FROM units WHERE unitid = ?', [-1]),
      db.dbSelect('SELECT 2 AS two'),
    ])
    for (const outcome of outcomes) {
      expect(outcome.status).toBe('rejected')
      expect((outcome as PromiseRejectedResult).reason.message).toMatch(/^Queue processing failed: file is not a database/)
    }
    expect(JSON.stringify(db.programLog)).not.toContain('WrongPassphrase1')
  })
})

describe('the statement queue', () => {
  it('shares one open between statements issued before the database is open and runs them in order', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    const [inserted, rows] = await Promise.all([
      db.dbExecute('INSERT INTO categories (catname, orderid) VALUES (?, ?)', ['Queued', 99]),
      db.dbSelect('SELECT catname FROM categories WHERE orderid = ?', [99]),
    ])
    expect(db.calls.load).toBe(1)
    expect(inserted.rowsAffected).toBe(1)
    expect(inserted.lastInsertId).toBeGreaterThan(0)
    expect(rows).toEqual([{ catname: 'Queued' }])
    const nothing = await db.dbExecute('UPDATE categories SET catname = ? WHERE catid = ?', ['x', -5])
    expect(nothing.rowsAffected).toBe(0)
  })

  it('fails only the statement on a missing table; the next statement still runs', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    await db.warmDatabase()
    const [missing, present] = await Promise.allSettled([
      db.dbSelect('SELECT * FROM no_such_table'),
      db.dbSelect('SELECT COUNT(*) AS n FROM units'),
    ])
    expect(missing.status).toBe('rejected')
    expect(String((missing as PromiseRejectedResult).reason)).toContain('no such table')
    expect(present.status).toBe('fulfilled')
    expect(db.programLog.some(([level, message]) => level === 'error' && message === 'SELECT operation failed:')).toBe(true)
    expect(db.calls.load).toBe(1)
  })

  it('reopens and retries once a statement whose connection was closed under it', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    await db.warmDatabase()
    const address = `sqlite:${h.dbPath}`
    let runs = 0
    // The connection disappears after the drain checked it: the service answers "database is not open".
    const closingOnce = async (connection: { select: (q: string) => Promise<unknown[]> }) => {
      runs += 1
      if (runs === 1) await sql.close(address)
      return connection.select('SELECT COUNT(*) AS n FROM user')
    }
    expect(await db.dbQuery(closingOnce, 'SELECT', 'SELECT COUNT(*) AS n FROM user')).toEqual([{ n: 1 }])
    expect(runs).toBe(2)
    expect(db.calls.load).toBe(2)

    let attempts = 0
    const closingAlways = async (connection: { select: (q: string) => Promise<unknown[]> }) => {
      attempts += 1
      await sql.close(address)
      return connection.select('SELECT 1')
    }
    const failure = await db.dbQuery(closingAlways, 'SELECT', 'SELECT 1').catch((error) => String(error))
    expect(failure).toContain('database is not open')
    expect(attempts).toBe(2)
  })

  it('reopens after closeDb', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    await db.warmDatabase()
    await db.closeDb()
    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM user')).toEqual([{ n: 1 }])
    expect(db.calls.load).toBe(2)
  })
})

describe('transactions', () => {
  it('keeps a statement from elsewhere out of a transaction and out of its rollback', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    await db.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    let entered!: () => void
    const inside = new Promise<void>((resolve) => (entered = resolve))
    const transaction = db
      .dbTransaction(async (tx) => {
        await tx.execute('INSERT INTO units (unitname) VALUES (?)', ['rolled back'])
        entered()
        await gate
        await tx.execute('INSERT INTO no_such_table VALUES (1)')
      })
      .catch((error) => String(error))
    await inside
    const outsider = db.dbExecute('INSERT INTO units (unitname) VALUES (?)', ['from elsewhere'])
    release()
    expect(await transaction).toContain('no such table')
    await outsider
    const names = (await db.dbSelect("SELECT unitname FROM units WHERE unitname IN ('rolled back', 'from elsewhere')")).map(
      (row) => row.unitname,
    )
    expect(names).toEqual(['from elsewhere'])
  })

  it('commits all statements of a transaction together', async () => {
    const h = await start()
    placeSeedCopy(h)
    const db = freshLayer()
    const id = await db.dbTransaction(async (tx) => {
      const { lastInsertId } = await tx.execute('INSERT INTO package (package_name) VALUES (?)', ['Wellness'])
      await tx.execute('INSERT INTO package_test (package_id, testid) VALUES (?, ?)', [lastInsertId, 1])
      return lastInsertId
    })
    expect(await db.dbSelect('SELECT testid FROM package_test WHERE package_id = ?', [id])).toEqual([{ testid: 1 }])
  })

  it('saves once another window lets the write lock go, though it held it past the busy time-out', async () => {
    const h = await start()
    placeSeedCopy(h)
    const other = freshLayer()
    const db = freshLayer()
    await other.warmDatabase()
    await db.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    let locked!: () => void
    const holding = new Promise<void>((resolve) => (locked = resolve))
    const otherSave = other.dbTransaction(async (tx) => {
      await tx.execute('INSERT INTO units (unitname) VALUES (?)', ['other window'])
      locked()
      await gate
    })
    await holding
    let settled = false
    const save = db
      .dbTransaction((tx) => tx.execute('INSERT INTO units (unitname) VALUES (?)', ['this window']))
      .catch((error) => String(error))
      .finally(() => (settled = true))
    // The lock goes once the first BEGIN IMMEDIATE has waited the whole busy time-out and been refused.
    const refusedOnce = () => db.consoleWarnings.some((line) => line.includes('BEGIN IMMEDIATE again'))
    await vi.waitFor(() => expect(settled || refusedOnce()).toBe(true), { timeout: LIMIT.step, interval: 50 })
    release()
    await otherSave
    expect(await save).toMatchObject({ rowsAffected: 1 })
    const names = (await db.dbSelect("SELECT unitname FROM units WHERE unitname IN ('other window', 'this window') ORDER BY unitid")).map(
      (row) => row.unitname,
    )
    expect(names).toEqual(['other window', 'this window'])
  })
})

// Needs a read-only bind mount (root with mount rights, as on the CI machine); skipped elsewhere.
function mountReadOnly(folder: string): boolean {
  try {
    execFileSync('mount', ['--bind', folder, folder], { stdio: 'ignore' })
    execFileSync('mount', ['-o', 'remount,ro,bind', folder], { stdio: 'ignore' })
    return true
  } catch {
    return false
  }
}

describe('a read-only data folder', () => {
  it('is found at the first attempt and named, not retried', async (context) => {
    const h = await start()
    placeSeedCopy(h)
    if (!mountReadOnly(h.dataDir)) return context.skip()
    try {
      const db = freshLayer()
      const failure = await db.warmDatabase().then(() => 'opened', (error) => String(error))
      const engine = `unable to open database file: the folder of ${h.dataDir}/ostrel.db is on a read-only file system`
      expect(failure).toBe(`Error: The data folder ${h.dataDir} is read-only: ${engine}`)
      expect(db.calls.load).toBe(1)
      expect(db.consoleWarnings.filter((line) => /attempt \d+ failed/.test(line))).toEqual([
        '[DB] Warmup attempt 1 failed: The data folder ' + h.dataDir + ' is read-only: ' + engine,
      ])
      expect(databaseFailureCause(new Error(failure.slice('Error: '.length)))).toContain('is read-only')
    } finally {
      execFileSync('umount', [h.dataDir])
    }
  })
})
