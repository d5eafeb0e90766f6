// The page's log lines through the real page host's log service: a burst leaves in one call,
// an error at once, and what a crashed page held back is written by the next one.
import { existsSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest'
import { log, LogLevel, type LogRecord } from '../bridge'
import { removeHostFolder, startPageHost, type PageHost } from '../../testing/pagehost'
import { createLogQueue, keptLines } from './logger'

let host: PageHost
beforeAll(async () => {
  host = await startPageHost()
})
afterAll(async () => {
  await host.stop()
  removeHostFolder(host)
})
beforeEach(() => localStorage.clear())

const logFile = () => join(host.root, 'state', 'com.ostrel.quarvel', 'logs', 'Quarvel.log')
const written = (marker: string) =>
  (existsSync(logFile()) ? readFileSync(logFile(), 'utf8').split('\n') : [])
    .filter((line) => line.includes(marker))
    .map((line) => line.replace(/^\[[^\]]*\]\[[^\]]*\]/, ''))

// The queue of one page: its calls to the log service are counted; `slowFirst` holds the
// first call back as a busy bridge would.
function pageQueue(burstMs = 60_000, slowFirst = 0, storage: Storage = localStorage) {
  const calls: LogRecord[][] = []
  const queue = createLogQueue({
    send: async (records) => {
      calls.push(records)
      if (calls.length === 1 && slowFirst > 0) await new Promise((done) => setTimeout(done, slowFirst))
      return log.writeAll(records)
    },
    storage,
    burstMs,
  })
  return { queue, calls }
}
const line = (level: LogLevel, message: string): LogRecord => ({ level, message })
// A loaded machine answers the log service late; the polls end as soon as the lines are there.
const settled = { timeout: 10_000 }

describe('the page log', () => {
  it('sends a burst in one call when it ends, in order, at its levels', async () => {
    const { queue, calls } = pageQueue(20)
    for (const message of ['burst one', 'burst two', 'burst three']) queue.add(line(LogLevel.Info, message))
    queue.add(line(LogLevel.Warn, 'burst four'))
    expect(calls).toHaveLength(0)
    await expect.poll(() => written('burst '), settled).toEqual(['[webview][INFO] burst one', '[webview][INFO] burst two', '[webview][INFO] burst three', '[webview][WARN] burst four'])
    expect(calls).toHaveLength(1)
    // The host writes the lines before its answer reaches the page, which only then forgets them.
    await expect.poll(() => keptLines(localStorage), settled).toEqual([])
  })

  it('sends an error with the lines before it at once', async () => {
    const { queue, calls } = pageQueue()
    queue.add(line(LogLevel.Info, 'before the failure'))
    queue.add(line(LogLevel.Error, 'the failure'))
    // The burst's end is a minute away: only the error sends it.
    await expect.poll(() => calls, settled).toEqual([[line(LogLevel.Info, 'before the failure'), line(LogLevel.Error, 'the failure')]])
    await expect.poll(() => written('failure'), settled).toEqual(['[webview][INFO] before the failure', '[webview][ERROR] the failure'])
  })

  it('never lets a later burst overtake one not yet answered', async () => {
    const { queue, calls } = pageQueue(60_000, 300)
    queue.add(line(LogLevel.Info, 'overtaking first'))
    void queue.flush()
    queue.add(line(LogLevel.Error, 'overtaking second'))
    await queue.flush()
    expect(calls).toHaveLength(2)
    expect(written('overtaking')).toEqual(['[webview][INFO] overtaking first', '[webview][ERROR] overtaking second'])
  })

  it('writes at the next start, at once, what a crashed page held back', async () => {
    const crashed = pageQueue()
    crashed.queue.add(line(LogLevel.Info, 'held back one'))
    crashed.queue.add(line(LogLevel.Warn, 'held back two'))
    // The page's turn ends, and the page is gone before its burst ended: its lines wait in the
    // page's storage.
    await Promise.resolve()
    expect(written('held back')).toEqual([])
    const next = pageQueue()
    await expect.poll(() => next.calls, settled).toEqual([[line(LogLevel.Info, 'held back one'), line(LogLevel.Warn, 'held back two')]])
    next.queue.add(line(LogLevel.Info, 'held back three, after the restart'))
    await next.queue.flush()
    await expect.poll(() => written('held back'), settled).toEqual(['[webview][INFO] held back one', '[webview][WARN] held back two', '[webview][INFO] held back three, after the restart'])
    expect(keptLines(localStorage)).toEqual([])
  })

  it('hands its lines over at the exit and leaves nothing to write twice', async () => {
    const { queue, calls } = pageQueue()
    queue.add(line(LogLevel.Info, 'at the exit'))
    queue.leave()
    expect(calls).toHaveLength(1)
    expect(keptLines(localStorage)).toEqual([])
    await expect.poll(() => written('at the exit'), settled).toEqual(['[webview][INFO] at the exit'])
    expect(pageQueue().calls).toEqual([])
    expect(written('at the exit')).toHaveLength(1)
  })

  // Searches back to back hold many lines in a burst: the copy of each turn costs its own lines.
  it('writes to the crash copy only the lines of each turn, however many are held', async () => {
    const written: string[] = []
    const counted: Storage = {
      get length() { return localStorage.length },
      key: (i) => localStorage.key(i),
      getItem: (key) => localStorage.getItem(key),
      setItem: (key, value) => void (written.push(value), localStorage.setItem(key, value)),
      removeItem: (key) => localStorage.removeItem(key),
      clear: () => localStorage.clear(),
    }
    const crashed = pageQueue(60_000, 0, counted)
    const turns = Array.from({ length: 40 }, (_, turn) => [`turn ${turn} queued`, `turn ${turn} statement`, `turn ${turn} rows`])
    for (const lines of turns) {
      for (const message of lines) crashed.queue.add(line(LogLevel.Info, message))
      await Promise.resolve()
    }
    expect(written.map((value) => (JSON.parse(value) as LogRecord[]).map((record) => record.message))).toEqual(turns)
    expect(keptLines(localStorage).map((record) => record.message)).toEqual(turns.flat())
    expect(crashed.calls).toEqual([])
  })

  it('keeps in the copy only the lines after an answered burst, a turn cut by an error included', async () => {
    const { queue, calls } = pageQueue()
    queue.add(line(LogLevel.Info, 'cut before'))
    await Promise.resolve()
    queue.add(line(LogLevel.Info, 'cut same turn'))
    queue.add(line(LogLevel.Error, 'cut the failure'))
    queue.add(line(LogLevel.Info, 'cut after the failure'))
    await expect.poll(() => calls, settled).toHaveLength(1)
    await expect.poll(() => keptLines(localStorage), settled).toEqual([line(LogLevel.Info, 'cut after the failure')])
    // A crash now: the next start writes only the line never answered.
    const next = pageQueue()
    await expect.poll(() => next.calls, settled).toEqual([[line(LogLevel.Info, 'cut after the failure')]])
    await expect.poll(() => written('cut '), settled).toEqual(['[webview][INFO] cut before', '[webview][INFO] cut same turn', '[webview][ERROR] cut the failure', '[webview][INFO] cut after the failure'])
    await expect.poll(() => keptLines(localStorage), settled).toEqual([])
  })

  it('writes at the next start the whole copy an earlier version kept under the one key', async () => {
    localStorage.setItem('ostrel.log.pending', JSON.stringify([line(LogLevel.Info, 'older copy one'), line(LogLevel.Warn, 'older copy two')]))
    const next = pageQueue()
    await expect.poll(() => next.calls, settled).toEqual([[line(LogLevel.Info, 'older copy one'), line(LogLevel.Warn, 'older copy two')]])
    await expect.poll(() => localStorage.length, settled).toBe(0)
  })
})
