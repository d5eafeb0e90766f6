import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { scriptedParts } from '../../testing/scripted'

beforeEach(() => vi.useFakeTimers())
afterEach(() => vi.useRealTimers())

describe('opening', () => {
  it('copies the seed only when the database file is missing, then pauses 800 ms before loading', async () => {
    const t = scriptedParts()
    t.state.fileExists = false
    const done = t.keeper.warmDatabase()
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
    const existing = scriptedParts()
    await existing.keeper.warmDatabase()
    expect(existing.log.some((line) => line.startsWith('copy'))).toBe(false)

    const failing = scriptedParts()
    failing.state.existsFails = 'permission denied'
    const warm = failing.keeper.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('permission denied')
    expect(failing.log.some((line) => line.startsWith('copy'))).toBe(false)
  })

  it('waits 250 ms x attempt between loads and 300 ms x attempt between keying blocks', async () => {
    const t = scriptedParts()
    t.state.loadFailures = 3
    t.state.keyFailures = 2
    const done = t.keeper.warmDatabase()
    await vi.runAllTimersAsync()
    await done
    expect(t.waits).toEqual([250, 500, 750, 300, 600])
    expect(t.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(3)
  })

  // Called alone, without the warm-up's own attempts (300 ms x attempt apart too) around it.
  it('keys the one loaded handle up to four times, 300 ms x attempt apart, then fails and closes it', async () => {
    const t = scriptedParts()
    t.state.keyFailures = 3
    const opened = t.keeper.openDatabase()
    await vi.runAllTimersAsync()
    expect((await opened).handle).toBe('h1')
    expect(t.waits).toEqual([300, 600, 900])
    expect(t.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(4)

    const failing = scriptedParts()
    failing.state.keyFailures = 4
    const refused = failing.keeper.openDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await refused).toBe('file is not a database')
    expect(failing.loads()).toBe(1)
    expect(failing.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(4)
    expect(failing.log.at(-1)).toBe('close h1')
  })

  it('gives up after the fourth failed load and after five warm-up attempts, 300 ms x attempt apart', async () => {
    const t = scriptedParts()
    t.state.loadFailures = 100
    const warm = t.keeper.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('unable to open database file')
    const load = [250, 500, 750]
    expect(t.waits).toEqual([...load, 300, ...load, 600, ...load, 900, ...load, 1200, ...load])
    expect(t.hooks.setDbReady).not.toHaveBeenCalled()
    expect(t.programLog.filter(([level, message]) => level === 'error' && message === 'DB ERROR:')).toHaveLength(5)
  })

  it('tells its caller once, as the key statement leaves, and not at all when no key was sent', async () => {
    const keyed = scriptedParts()
    keyed.state.keyFailures = 1
    const seen: string[][] = []
    const done = keyed.keeper.warmDatabase({ keySent: () => void seen.push([...keyed.log]) })
    await vi.runAllTimersAsync()
    await done
    // Told while the key was on its way: its answer (and the check behind it) had not come yet.
    expect(seen).toHaveLength(1)
    expect(seen[0].at(-1)).toMatch(/^h1 PRAGMA key/)
    expect(keyed.log.filter((line) => line.includes('PRAGMA key'))).toHaveLength(2)

    const unloaded = scriptedParts()
    unloaded.state.loadFailures = 100
    const told = vi.fn()
    const warm = unloaded.keeper.warmDatabase({ keySent: told }).catch((error) => error)
    await vi.runAllTimersAsync()
    expect(await warm).toBe('unable to open database file')
    expect(told).not.toHaveBeenCalled()
  })

  it('closes a loaded handle whose keying failed and never lets the passphrase into an error', async () => {
    const t = scriptedParts()
    t.state.answer = (_h, query) => (query === 'SELECT 1' ? new Error("near \"S3cretPassphrase\": syntax error") : [])
    const warm = t.keeper.warmDatabase().catch((error) => error)
    await vi.runAllTimersAsync()
    const error = await warm
    expect(String(error.message)).not.toContain('S3cretPassphrase')
    expect(JSON.stringify(t.programLog)).not.toContain('S3cretPassphrase')
    expect(t.log).toContain('close h1')
  })
})

describe('the visibility re-check', () => {
  it('reopens a connection that stopped answering when the page shows again, with one listener for the page', async () => {
    const page = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState })
    const t = scriptedParts(page)
    await t.keeper.warmDatabase()
    await t.keeper.warmDatabase()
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
  // A running operation (a restore) may hold the file closed: the re-check leaves it alone.
  it('checks nothing while the queue runs an operation', async () => {
    const page = Object.assign(new EventTarget(), { visibilityState: 'visible' as DocumentVisibilityState })
    const t = scriptedParts(page)
    await t.keeper.warmDatabase()
    let release!: () => void
    const gate = new Promise<void>((resolve) => (release = resolve))
    const restore = t.dbExclusive(() => gate, 'RESTORE')
    await vi.advanceTimersByTimeAsync(0)
    const sent = t.log.length
    page.dispatchEvent(new Event('visibilitychange'))
    await vi.advanceTimersByTimeAsync(50)
    expect(t.log.slice(sent)).toEqual([])
    release()
    await vi.runAllTimersAsync()
    await restore
    page.dispatchEvent(new Event('visibilitychange'))
    await vi.runAllTimersAsync()
    expect(t.log.slice(sent)).toEqual(['h1 SELECT 1'])
  })
})
