// The page's one connection: the open (seed copy, load, key, migrations) with its retries, the
// single flight of concurrent opens, the reopen of a connection that stopped answering, the
// warm-up before the page mounts and the re-check when the page shows again.
import type { RowsSoFar } from '../bridge'
import type { Logger } from '../services/logger'
import { failureText, isReadOnlyFailure } from './failures'
import type {
  BatchAnswer, BatchStatement, Connection, ExecuteResult, LoadingHooks, OpenConnection, PageConsole, Params, Row, Sleep,
} from './types'

// The native pieces the layer needs; the real ones go through the bridge (see index.ts).
export interface DatabasePlatform {
  appDataDir(): Promise<string>
  seedPath(): Promise<string>
  join(...parts: string[]): Promise<string>
  exists(path: string): Promise<boolean>
  mkdir(path: string): Promise<void>
  copyFile(from: string, to: string): Promise<void>
  // Loads "sqlite:"+path and answers the handle that statements name.
  load(address: string): Promise<string>
  execute(handle: string, query: string, params: Params): Promise<ExecuteResult>
  select(handle: string, query: string, params: Params, rowsSoFar?: RowsSoFar): Promise<Row[]>
  // Without it the statements of a batch go one call each.
  batch?(handle: string, statements: BatchStatement[]): Promise<BatchAnswer[]>
  close(handle?: string): Promise<void>
  getDbKey(): Promise<string>
}

export interface ConnectionDeps {
  platform: DatabasePlatform
  logger: Logger
  loading: () => Pick<LoadingHooks, 'setDbReady'>
  runMigrations: (connection: Connection) => Promise<void>
  sleep: Sleep
  console: PageConsole
  document?: Pick<Document, 'addEventListener' | 'visibilityState'>
  // True while the queue runs an operation, which may hold the file closed (a restore).
  queueBusy: () => boolean
}

export const DATABASE_FILE = 'ostrel.db'
const LOAD_ATTEMPTS = 4
const LOAD_BASE_WAIT_MS = 250
const KEYING_ATTEMPTS = 4
const KEYING_BASE_WAIT_MS = 300
const WARMUP_ATTEMPTS = 5
const WARMUP_BASE_WAIT_MS = 300
const SEED_COPY_PAUSE_MS = 800
// How long a statement waits for another window's write before the engine refuses it: past
// the longest transaction of a page, a case save with many items on a loaded machine.
export const BUSY_TIMEOUT_MS = 10_000

export type ConnectionKeeper = ReturnType<typeof createConnectionKeeper>

export function createConnectionKeeper(deps: ConnectionDeps) {
  const { platform, logger, sleep, console: pageConsole } = deps

  let cachedConnection: OpenConnection | null = null
  let openInFlight: Promise<OpenConnection> | null = null
  // The warm-up's caller, told once the key is on its way: the native key derivation then runs
  // by itself, so long page work (the first render) started now no longer holds the open up.
  let keySent: (() => void) | undefined
  let focusCheckRegistered = false

  function connectionFor(handle: string): Connection {
    const { batch } = platform
    return {
      execute: (query, params = []) => platform.execute(handle, query, params),
      select: (query, params = [], rowsSoFar) => platform.select(handle, query, params, rowsSoFar),
      batch: batch && ((statements) => batch.call(platform, handle, statements)),
    }
  }

  // A handle the layer stops using is closed, so no connection is left open behind it.
  async function release(handle: string): Promise<void> {
    try {
      await platform.close(handle)
    } catch {
      // Already gone: nothing to release.
    }
  }

  // Forgets and closes a connection found dead, unless a reopen elsewhere already replaced it
  // (compared as objects: the new one may have the same address).
  async function discard(dead: OpenConnection): Promise<void> {
    if (cachedConnection !== dead) return
    cachedConnection = null
    await release(dead.handle)
  }

  async function withRetry<T>(action: () => Promise<T>, attempts = 4, baseWaitMs = 250): Promise<T> {
    let lastError: unknown
    for (let n = 1; n <= attempts; n++) {
      try {
        return await action()
      } catch (error) {
        lastError = error
        if (isReadOnlyFailure(error)) break
        if (n < attempts) {
          const wait = baseWaitMs * n
          pageConsole.warn(`[DB] Load attempt ${n} failed, retrying in ${wait}ms...`, failureText(error))
          await sleep(wait)
        }
      }
    }
    throw lastError
  }

  async function keyConnection(connection: Connection, passphrase: string): Promise<void> {
    // In one call (each is a round trip), in this order, the first failure ending it.
    // 64 MiB of pages: the default 2 MB keeps a large laboratory's search indexes out of memory.
    await connection.execute(
      `PRAGMA key = '${passphrase}';\nPRAGMA cipher_compatibility = 3;\nPRAGMA busy_timeout = ${BUSY_TIMEOUT_MS};\n` +
        'PRAGMA journal_mode = WAL;\nPRAGMA cache_size = -65536;',
    )
    await connection.select('SELECT 1')
  }

  async function openFresh(): Promise<OpenConnection> {
    let handle: string | null = null
    let passphrase = ''
    let dataDir = ''
    try {
      dataDir = await platform.appDataDir()
      const dbPath = await platform.join(dataDir, DATABASE_FILE)
      if (!(await platform.exists(dbPath))) {
        try {
          await platform.mkdir(dataDir)
        } catch (error) {
          pageConsole.warn('[DB] mkdir warning (might already exist):', failureText(error))
        }
        // The seed's path is asked for only when it is copied: one round trip less at a usual open.
        await platform.copyFile(await platform.seedPath(), dbPath)
        await sleep(SEED_COPY_PAUSE_MS)
      }
      // The passphrase is asked for while the file loads: one round trip less before the keying.
      const key = platform.getDbKey()
      key.catch(() => {}) // a failed load leaves it unread; its own failure is met below
      const loaded = await withRetry(() => platform.load(`sqlite:${dbPath}`), LOAD_ATTEMPTS, LOAD_BASE_WAIT_MS)
      handle = loaded
      const connection = connectionFor(loaded)
      passphrase = await key
      const keyed = withRetry(() => keyConnection(connection, passphrase), KEYING_ATTEMPTS, KEYING_BASE_WAIT_MS)
      keySent?.()
      keySent = undefined
      await keyed
      await deps.runMigrations(connection)
      cachedConnection = { handle: loaded, connection }
      void logger.info('DB connection READY.')
      return cachedConnection
    } catch (error) {
      let scrubbed = scrubSecret(error, passphrase)
      if (isReadOnlyFailure(scrubbed)) {
        scrubbed = new Error(`The data folder ${dataDir} is read-only: ${failureText(scrubbed)}`)
      }
      void logger.error('DB ERROR:', scrubbed)
      cachedConnection = null
      if (handle !== null) await release(handle)
      throw scrubbed
    }
  }

  function openDatabase(): Promise<OpenConnection> {
    if (cachedConnection) return Promise.resolve(cachedConnection)
    if (openInFlight) return openInFlight
    openInFlight = openFresh().finally(() => {
      openInFlight = null
    })
    return openInFlight
  }

  async function getConnection(): Promise<OpenConnection> {
    const cached = cachedConnection
    if (!cached) {
      void logger.info('No cached connection, creating new one...')
      return openDatabase()
    }
    try {
      await cached.connection.select('SELECT 1')
      return cached
    } catch {
      void logger.info('Cached connection is invalid, creating new one...')
      await discard(cached)
      return openDatabase()
    }
  }

  // Closes this page's connection; other pages keep theirs.
  async function closeDb(): Promise<void> {
    if (!cachedConnection) return
    try {
      await platform.close(cachedConnection.handle)
      pageConsole.log('Database connection closed')
    } catch (error) {
      pageConsole.log('Error closing database:', error)
    } finally {
      cachedConnection = null
    }
  }

  async function warmDatabase(options: { keySent?: () => void } = {}): Promise<void> {
    keySent = options.keySent
    for (let n = 1; ; n++) {
      try {
        await getConnection()
        break
      } catch (error) {
        pageConsole.warn(`[DB] Warmup attempt ${n} failed:`, failureText(error))
        if (n >= WARMUP_ATTEMPTS || isReadOnlyFailure(error)) throw error
        await sleep(WARMUP_BASE_WAIT_MS * n)
      }
    }
    deps.loading().setDbReady(true)
    void logger.info('[DB] dbReady flag set — components may now query.')
    const doc = deps.document ?? (typeof document !== 'undefined' ? document : undefined)
    if (doc && !focusCheckRegistered) {
      focusCheckRegistered = true
      doc.addEventListener('visibilitychange', () => {
        // A running operation may hold the file closed (a restore): nothing opens it meanwhile.
        if (doc.visibilityState !== 'visible' || deps.queueBusy()) return
        getConnection().then(
          () => pageConsole.log('[DB] Connection re-validated on app focus'),
          (error) => pageConsole.warn('[DB] Reconnect on focus failed:', failureText(error)),
        )
      })
    }
  }

  return {
    // The connection held now, or null: a drain compares it with the one it works on.
    current: () => cachedConnection,
    openDatabase,
    getConnection,
    discard,
    closeDb,
    warmDatabase,
  }
}

// The passphrase never travels on in an error text.
function scrubSecret(error: unknown, secret: string): unknown {
  if (!secret) return error
  const text = failureText(error)
  if (!text.includes(secret)) return error
  return new Error(text.split(secret).join('[redacted]'))
}
