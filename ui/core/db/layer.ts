// The page's one database connection and its serial statement queue.
import type { RowsSoFar } from '../bridge'
import type { Logger } from '../services/logger'

// A row as SQLite hands it over: a column may hold a number, a text or null whatever its
// declared type, so a read names the row's shape (dbSelect<PaymentRow>) or goes through a reader.
export type Row = Record<string, unknown>
// A column SQLite may hand back as a number, a text or null (money, times, counts of old rows).
export type StoredValue = number | string | null
export type Params = unknown[]

export interface ExecuteResult {
  rowsAffected: number
  lastInsertId: number
}

// One statement of a batch: a select answers its rows, any other statement an ExecuteResult.
export interface BatchStatement {
  query: string
  params: Params
  select: boolean
}
export type BatchAnswer = ExecuteResult | Row[]

// What every open, the bootstrap and the queue's operations work on: one loaded handle.
export interface Connection {
  execute(query: string, params?: Params): Promise<ExecuteResult>
  // `rowsSoFar` hears a long answer's rows as they come (see the bridge).
  select(query: string, params?: Params, rowsSoFar?: RowsSoFar): Promise<Row[]>
  // Several statements in one round trip, run in order; the first failure fails the call.
  batch?(statements: BatchStatement[]): Promise<BatchAnswer[]>
}

// A batch in one call where the connection takes one, else a call per statement.
async function sendBatch(connection: Connection, statements: BatchStatement[]): Promise<BatchAnswer[]> {
  if (connection.batch) return connection.batch(statements)
  const answers: BatchAnswer[] = []
  for (const s of statements) answers.push(await (s.select ? connection.select(s.query, s.params) : connection.execute(s.query, s.params)))
  return answers
}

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

export interface LoadingHooks {
  startLoading(): void
  stopLoading(): void
  setDbReady(value: boolean): void
}

export interface LayerDeps {
  platform: DatabasePlatform
  logger: Logger
  loading: () => LoadingHooks
  runMigrations: (connection: Connection) => Promise<void>
  sleep?: (ms: number) => Promise<void>
  document?: Pick<Document, 'addEventListener' | 'visibilityState'>
  console?: Pick<Console, 'log' | 'warn'>
}

export interface Transaction {
  execute(query: string, params?: Params): Promise<ExecuteResult>
  select<T extends object = Row>(query: string, params?: Params): Promise<T[]>
}

interface OperationRecord {
  operation: (connection: Connection) => Promise<unknown>
  resolve: (value: any) => void
  reject: (error: unknown) => void
  operationType: string
  query: string
  params: Params
  // A transaction never re-runs after a reconnect: its earlier statements died with the connection.
  retryOnReconnect: boolean
  // A plain read: it may leave right behind the connection check (see checkedConnection).
  readOnly?: boolean
}

// A read already on its way: its answer, and when it left.
interface Sent {
  answer: Promise<unknown>
  at: number
}

export const DATABASE_FILE = 'ostrel.db'
const LOAD_ATTEMPTS = 4
const LOAD_BASE_WAIT_MS = 250
const KEYING_ATTEMPTS = 4
const KEYING_BASE_WAIT_MS = 300
const WARMUP_ATTEMPTS = 5
const WARMUP_BASE_WAIT_MS = 300
const SEED_COPY_PAUSE_MS = 800
const PROGRESS_QUERY_CHARS = 100
const FAILURE_QUERY_CHARS = 200
const CONNECTION_LEVEL_MARKERS = ['connection', 'closed', 'unable to open', 'database is not open', 'disk i/o error']
// How long a statement waits for another window's write before the engine refuses it: past
// the longest transaction of a page, a case save with many items on a loaded machine.
export const BUSY_TIMEOUT_MS = 10_000
// A BEGIN IMMEDIATE still refused after the busy time-out is tried again this often, so a
// page that met several windows saving back to back still gets its turn.
const BEGIN_ATTEMPTS = 3
const BEGIN_PAUSE_MS = 50
export const ANOTHER_WINDOW_SAVING = 'Another window is saving to the database. Please try again in a moment.'

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message
  }
  return String(error)
}

// A read-only data folder or file stays read-only however often the open is tried again.
export function isReadOnlyFailure(error: unknown): boolean {
  return /readonly|read-only/i.test(failureText(error))
}

export function isBusyFailure(error: unknown): boolean {
  return /database is (locked|busy)/i.test(failureText(error))
}

// A write refused because another connection holds the write lock, told in words.
function busyRefusal(error: unknown): unknown {
  return isBusyFailure(error) ? new Error(ANOTHER_WINDOW_SAVING, { cause: error }) : error
}

export function isConnectionLevelFailure(error: unknown): boolean {
  const text = failureText(error).toLowerCase()
  return CONNECTION_LEVEL_MARKERS.some((marker) => text.includes(marker))
}

function progressQuery(query: string): string {
  return query ? `${query.substring(0, PROGRESS_QUERY_CHARS)}...` : 'N/A'
}

// Parameters of statements on passwords never reach a log.
function loggableParams(query: string, params: Params): Params | string {
  return /password/i.test(query) ? '[redacted]' : params
}

function describeResult(result: unknown): string {
  return Array.isArray(result) ? `Array(${result.length})` : typeof result
}

export function createDatabaseLayer(deps: LayerDeps) {
  const { platform, logger } = deps
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)))
  const pageConsole = deps.console ?? console

  let cachedConnection: { handle: string; connection: Connection } | null = null
  let openInFlight: Promise<{ handle: string; connection: Connection }> | null = null
  // The warm-up's caller, told once the key is on its way: the native key derivation then runs
  // by itself, so long page work (the first render) started now no longer holds the open up.
  let keySent: (() => void) | undefined
  const operationQueue: OperationRecord[] = []
  let queueBusy = false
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

  async function openFresh(): Promise<{ handle: string; connection: Connection }> {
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

  function openDatabase(): Promise<{ handle: string; connection: Connection }> {
    if (cachedConnection) return Promise.resolve(cachedConnection)
    if (openInFlight) return openInFlight
    openInFlight = openFresh().finally(() => {
      openInFlight = null
    })
    return openInFlight
  }

  async function getConnection(): Promise<{ handle: string; connection: Connection }> {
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
      if (cachedConnection === cached) {
        cachedConnection = null
        await release(cached.handle)
      }
      return openDatabase()
    }
  }

  // The drain's connection check, with a read at the head of the queue sent right behind it on
  // the same connection, so the two answers come in one round trip's time. The read's answer is
  // used only when the check passed; otherwise it is dropped and the read runs again on the
  // reopened connection, as it would have after the check.
  async function checkedConnection(head: OperationRecord | undefined) {
    const cached = cachedConnection
    const checking = getConnection()
    let early: Sent | undefined
    if (cached && head?.readOnly) {
      early = { answer: head.operation(cached.connection), at: performance.now() }
      early.answer.catch(() => {})
    }
    const current = await checking
    return { current, early: current === cached ? early : undefined }
  }

  // The next plain read of the queue, sent on the connection that just answered, before the
  // page works on that answer (its log lines, its callers): the statements still run one at a
  // time, each leaving as the one before it is answered.
  function sendNextRead(current: { handle: string; connection: Connection }): Sent | undefined {
    const next = operationQueue[0]
    if (!next?.readOnly || cachedConnection !== current) return undefined
    const answer = next.operation(current.connection)
    answer.catch(() => {})
    return { answer, at: performance.now() }
  }

  async function runRecord(
    record: OperationRecord,
    current: { handle: string; connection: Connection },
    early?: Sent,
  ): Promise<{ current: { handle: string; connection: Connection }; next?: Sent }> {
    const remaining = operationQueue.length
    void logger.info(`Executing ${record.operationType} operation (${remaining} remaining)`)
    void logger.info(`Query: ${progressQuery(record.query)}`)
    const started = early?.at ?? performance.now()
    try {
      const result = await (early?.answer ?? record.operation(current.connection))
      const next = sendNextRead(current)
      void logger.info(`${record.operationType} completed in ${Math.round(performance.now() - started)}ms`)
      void logger.info(`Result type: ${describeResult(result)}`)
      record.resolve(result)
      return { current, next }
    } catch (error) {
      if (record.retryOnReconnect && isConnectionLevelFailure(error)) {
        return { current: await retryAfterReconnect(record, current, error) }
      }
      void logger.error(`${record.operationType} operation failed:`, {
        error: failureText(error),
        query: record.query ? record.query.substring(0, FAILURE_QUERY_CHARS) : 'N/A',
        params: loggableParams(record.query, record.params),
      })
      record.reject(error)
      return { current }
    }
  }

  async function retryAfterReconnect(
    record: OperationRecord,
    current: { handle: string; connection: Connection },
    error: unknown,
  ) {
    void logger.warn(`[DB] Connection-level error detected on ${record.operationType}, reconnecting...`, failureText(error))
    // Compared as objects: a reopen elsewhere may already have replaced it under the same address.
    if (cachedConnection === current) {
      cachedConnection = null
      await release(current.handle)
    }
    let reopened: { handle: string; connection: Connection }
    try {
      reopened = await openDatabase()
    } catch (reopenError) {
      void logger.error(`[DB] Retry after reconnect also failed for ${record.operationType}:`, failureText(reopenError))
      record.reject(reopenError)
      return current
    }
    try {
      const result = await record.operation(reopened.connection)
      void logger.info(`[DB] Retry after reconnect succeeded for ${record.operationType}`)
      record.resolve(result)
    } catch (retryError) {
      void logger.error(`[DB] Retry after reconnect also failed for ${record.operationType}:`, failureText(retryError))
      record.reject(retryError)
    }
    return reopened
  }

  async function processQueue(): Promise<void> {
    if (queueBusy || operationQueue.length === 0) return
    queueBusy = true
    void logger.info(`Processing ${operationQueue.length} queued operations`)
    try {
      let current: { handle: string; connection: Connection } | null = null
      let early: Sent | undefined
      while (operationQueue.length > 0) {
        // An exclusive operation may have closed the connection: the next record opens it again.
        if (!early && (!current || cachedConnection !== current)) {
          try {
            ;({ current, early } = await checkedConnection(operationQueue[0]))
          } catch (error) {
            void logger.error('Queue processing failed:', failureText(error))
            for (const record of operationQueue.splice(0)) {
              record.reject(new Error(`Queue processing failed: ${failureText(error)}`))
            }
            return
          }
        }
        const record = operationQueue.shift() as OperationRecord
        ;({ current, next: early } = await runRecord(record, current as { handle: string; connection: Connection }, early))
      }
    } finally {
      void logger.info('Queue processing complete')
      queueBusy = false
      if (operationQueue.length > 0) drainNow()
    }
  }

  // A statement leaves at once when the queue is idle, before the page redraws for the action
  // that asked for it; the rest of the turn's statements join that pass (one connection check).
  function drainNow(): void {
    if (!queueBusy) void processQueue()
  }

  function enqueue<T>(
    operation: (connection: Connection) => Promise<T>,
    operationType: string,
    query: string,
    params: Params,
    retryOnReconnect: boolean,
    readOnly = false,
  ): Promise<T> {
    // Its console line follows the send: on an idle queue the statement leaves first.
    const queued = new Promise<T>((resolve, reject) => {
      operationQueue.push({ operation, resolve, reject, operationType, query, params, retryOnReconnect, readOnly })
      drainNow()
    })
    pageConsole.log(`Queueing ${operationType} operation`)
    return queued
  }

  function dbQuery<T>(
    operation: (connection: Connection) => Promise<T>,
    operationType = 'query',
    query = '',
    params: Params = [],
  ): Promise<T> {
    return enqueue(operation, operationType, query, params, true)
  }

  // A write refused for another window's lock says so in words; the log keeps the engine's text.
  function refusedInWords<T>(work: Promise<T>): Promise<T> {
    return work.catch((error) => {
      throw busyRefusal(error)
    })
  }

  async function withLoading<T>(work: () => Promise<T>): Promise<T> {
    const hooks = deps.loading()
    hooks.startLoading()
    try {
      return await work()
    } finally {
      hooks.stopLoading()
    }
  }

  // Its console lines are written after the statement left: the first once it is queued, the
  // success line once the rows are the caller's, after the next read left.
  function dbSelect<T extends object = Row>(query: string, params: Params = [], rowsSoFar?: RowsSoFar): Promise<T[]> {
    const selected = withLoading(async () => {
      const rows = await enqueue((connection) => connection.select(query, params, rowsSoFar) as Promise<T[]>, 'SELECT', query, params, true, true)
      pageConsole.log(`dbSelect success: returned ${rows.length} rows`)
      return rows
    })
    pageConsole.log(`dbSelect: ${progressQuery(query)}`)
    return selected
  }

  function dbExecute(query: string, params: Params = []): Promise<ExecuteResult> {
    pageConsole.log(`dbExecute: ${progressQuery(query)}`)
    return withLoading(() =>
      refusedInWords(dbQuery(
        async (connection) => {
          const result = await connection.execute(query, params)
          pageConsole.log('dbExecute success:', result)
          return result
        },
        'EXECUTE',
        query,
        params,
      )),
    )
  }

  // BEGIN IMMEDIATE, the work's statements and COMMIT (or ROLLBACK) run as one queue operation, so no
  // statement of another caller can land inside the transaction. The work must use the given
  // transaction's methods: a dbSelect/dbExecute issued inside it would wait behind it forever.
  // The statements go in as few calls as the work's waiting allows (see transactionCalls), the
  // write lock being held meanwhile: each round trip saved is time other windows do not wait.
  function dbTransaction<T>(work: (tx: Transaction) => Promise<T>): Promise<T> {
    pageConsole.log('dbTransaction: BEGIN IMMEDIATE')
    const record = { query: 'BEGIN IMMEDIATE', params: [] as Params }
    const transaction = async (connection: Connection): Promise<T> => {
      const calls = transactionCalls(connection, record)
      try {
        const result = await work(calls.tx)
        await calls.commit()
        return result
      } catch (error) {
        await calls.rollback()
        throw error
      }
    }
    return withLoading(() =>
      refusedInWords(new Promise<T>((resolve, reject) => {
        pageConsole.log('Queueing TRANSACTION operation')
        const queued: OperationRecord = {
          operation: transaction,
          resolve,
          reject,
          operationType: 'TRANSACTION',
          get query() { return record.query },
          get params() { return record.params },
          retryOnReconnect: false,
        }
        operationQueue.push(queued)
        drainNow()
      })),
    )
  }

  // A transaction's statements, sent in batches: the statements the work issues in one turn of
  // the event loop (a loop of inserts given to Promise.all, say) leave together, the BEGIN
  // rides with the first of them and the COMMIT with the last ones left. A statement the work
  // waits on leaves at the end of its turn, so a read still sees every write before it. The
  // first failure ends the transaction: the statements after it and its commit meet it too.
  function transactionCalls(connection: Connection, record: { query: string; params: Params }) {
    type Waiting = BatchStatement & { resolve: (answer: any) => void; reject: (error: unknown) => void }
    let waiting: Waiting[] = []
    // A BEGIN went out: the transaction may be open, and a failure rolls it back.
    let begun = false
    let failed: { error: unknown } | null = null
    let sending: Promise<void> = Promise.resolve()
    let sendScheduled = false

    function add<R>(query: string, params: Params, select: boolean): Promise<R> {
      if (failed) return Promise.reject(failed.error)
      const answer = new Promise<R>((resolve, reject) => waiting.push({ query, params, select, resolve, reject }))
      // A statement the work did not wait on fails the commit instead.
      answer.catch(() => {})
      if (!sendScheduled) {
        sendScheduled = true
        queueMicrotask(() => {
          sendScheduled = false
          void send()
        })
      }
      return answer
    }

    function send(): Promise<void> {
      sending = sending.then(async () => {
        const batch = waiting
        waiting = []
        if (batch.length === 0) return
        const last = batch[batch.length - 1]
        record.query = last.query
        record.params = last.params
        try {
          if (failed) throw failed.error
          const answers = begun ? await sendBatch(connection, batch) : await begin(batch)
          batch.forEach((statement, i) => statement.resolve(answers[i]))
        } catch (error) {
          failed ??= { error }
          for (const statement of batch) statement.reject(failed.error)
        }
      })
      return sending
    }

    // BEGIN IMMEDIATE with the first statements. A refusal for the lock leaves nothing begun
    // (the first statement after BEGIN cannot meet a lock it holds), so the same call goes
    // again after a pause, a bounded number of times.
    async function begin(batch: BatchStatement[]): Promise<BatchAnswer[]> {
      const withBegin = [{ query: 'BEGIN IMMEDIATE', params: [], select: false }, ...batch]
      for (let attempt = 1; ; attempt++) {
        begun = true
        try {
          const answers = await sendBatch(connection, withBegin)
          return answers.slice(1)
        } catch (error) {
          if (!isBusyFailure(error) || attempt >= BEGIN_ATTEMPTS) throw error
          pageConsole.warn(`[DB] Another window holds the write lock; BEGIN IMMEDIATE again (attempt ${attempt + 1})`)
          await connection.execute('ROLLBACK').catch(() => {})
          await sleep(BEGIN_PAUSE_MS * attempt)
        }
      }
    }

    const tx: Transaction = {
      execute: (query, params = []) => add<ExecuteResult>(query, params, false),
      select: <T extends object = Row>(query: string, params: Params = []) => add<T[]>(query, params, true),
    }
    return {
      tx,
      commit: () => add<ExecuteResult>('COMMIT', [], false),
      async rollback(): Promise<void> {
        const dropped = waiting
        waiting = []
        failed ??= { error: new Error('the transaction was rolled back') }
        for (const statement of dropped) statement.reject(failed.error)
        await sending
        try {
          // Nothing to roll back when BEGIN or COMMIT already ended the transaction.
          if (begun) await connection.execute('ROLLBACK')
        } catch {
          // Already ended.
        }
      },
    }
  }

  // One queue operation that no other statement can interleave with and that never re-runs
  // (backup and restore of the database file). The work may close the connection with
  // closeDb; the statements queued behind it wait and then open the database again.
  function dbExclusive<T>(work: (connection: Connection) => Promise<T>, operationType: string, query = ''): Promise<T> {
    return withLoading(() => enqueue(work, operationType, query, [], false))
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
        if (doc.visibilityState !== 'visible' || queueBusy) return
        getConnection().then(
          () => pageConsole.log('[DB] Connection re-validated on app focus'),
          (error) => pageConsole.warn('[DB] Reconnect on focus failed:', failureText(error)),
        )
      })
    }
  }

  return { dbSelect, dbExecute, dbQuery, dbTransaction, dbExclusive, closeDb, warmDatabase }
}

export type DatabaseLayer = ReturnType<typeof createDatabaseLayer>

// The passphrase never travels on in an error text.
function scrubSecret(error: unknown, secret: string): unknown {
  if (!secret) return error
  const text = failureText(error)
  if (!text.includes(secret)) return error
  return new Error(text.split(secret).join('[redacted]'))
}
