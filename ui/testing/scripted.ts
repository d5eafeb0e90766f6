// Test kit of the database layer's unit tests: a scripted stand-in for the native services
// (every statement recorded with its handle, each answer decided by the test) and the layer's
// parts wired on it as the layer wires them.
import { vi } from 'vitest'
import type { LayerDeps } from '../core/db/layer'
import { createConnectionKeeper, type DatabasePlatform } from '../core/db/open'
import { createStatementQueue } from '../core/db/queue'
import { createTransactions } from '../core/db/transactions'
import type { Params, Row } from '../core/db/types'

export function scriptedPlatform() {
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

// The scripted platform with the layer's other needs: a program log, the loading hooks, the
// migrations, the pauses taken (each a real timer, for fake timers to run) and the console's warnings.
export function scripted(doc?: Pick<Document, 'addEventListener' | 'visibilityState'>) {
  const scriptedNative = scriptedPlatform()
  const programLog: Array<[string, string, unknown]> = []
  const record = (level: string) => async (message: string, data?: unknown) => void programLog.push([level, message, data])
  const logger = { trace: record('trace'), debug: record('debug'), info: record('info'), warn: record('warn'), error: record('error') }
  const waits: number[] = []
  const hooks = { startLoading: vi.fn(), stopLoading: vi.fn(), setDbReady: vi.fn() }
  const migrations = vi.fn(async () => {})
  const consoleWarnings: string[] = []
  const deps = {
    platform: scriptedNative.platform,
    logger,
    loading: () => hooks,
    runMigrations: migrations,
    sleep: (ms: number) => {
      waits.push(ms)
      return new Promise<void>((resolve) => setTimeout(resolve, ms))
    },
    document: doc,
    console: { log: () => {}, warn: (...parts: unknown[]) => void consoleWarnings.push(parts.join(' ')) },
  } satisfies LayerDeps
  return { ...scriptedNative, deps, programLog, waits, hooks, migrations, consoleWarnings }
}

// The layer's parts on the scripted platform, without the loading counter; `select` and
// `execute` queue a statement as the layer's dbSelect and dbExecute do.
export function scriptedParts(doc?: Pick<Document, 'addEventListener' | 'visibilityState'>) {
  const t = scripted(doc)
  const keeper = createConnectionKeeper({ ...t.deps, queueBusy: () => queue.busy() })
  const queue = createStatementQueue({ connection: keeper, logger: t.deps.logger, console: t.deps.console })
  const transactions = createTransactions({ queue, sleep: t.deps.sleep, console: t.deps.console, withLoading: (work) => work() })
  const select = (query: string, params: Params = []) =>
    queue.enqueue({ operation: (c) => c.select(query, params), operationType: 'SELECT', query, params, retryOnReconnect: true, readOnly: true })
  const execute = (query: string, params: Params = []) =>
    queue.enqueue({ operation: (c) => c.execute(query, params), operationType: 'EXECUTE', query, params, retryOnReconnect: true })
  return { ...t, keeper, queue, ...transactions, select, execute }
}

// The page's statements in a platform log, without the open's and the checks'.
export const statementsOf = (log: string[]) => log.filter((line) => !/PRAGMA|SELECT 1$|^load|^copy|^mkdir|^close/.test(line))
