// The statement queue: every operation of the page runs here, one at a time, in the order it
// was issued, on the connection the open keeps; a connection-level failure reopens it once.
import type { Logger } from '../services/logger'
import { failureText, isConnectionLevelFailure, QUEUE_FAILED } from './failures'
import type { ConnectionKeeper } from './open'
import type { Connection, OpenConnection, PageConsole, Params } from './types'

export interface QueueEntry<T> {
  operation: (connection: Connection) => Promise<T>
  operationType: string
  // Read when logged: a transaction names the statement it is at.
  readonly query: string
  readonly params: Params
  // A transaction never re-runs after a reconnect: its earlier statements died with the connection.
  retryOnReconnect: boolean
  // A plain read: it may leave right behind the connection check (see checkedConnection).
  readOnly?: boolean
}

interface OperationRecord {
  entry: QueueEntry<unknown>
  resolve: (value: any) => void
  reject: (error: unknown) => void
}

// A read already on its way: its answer, and when it left.
interface Sent {
  answer: Promise<unknown>
  at: number
}

export interface QueueDeps {
  connection: Pick<ConnectionKeeper, 'current' | 'getConnection' | 'openDatabase' | 'discard'>
  logger: Logger
  console: PageConsole
}

const PROGRESS_QUERY_CHARS = 100
const FAILURE_QUERY_CHARS = 200

export function progressQuery(query: string): string {
  return query ? `${query.substring(0, PROGRESS_QUERY_CHARS)}...` : 'N/A'
}

// Parameters of statements on passwords never reach a log.
function loggableParams(query: string, params: Params): Params | string {
  return /password/i.test(query) ? '[redacted]' : params
}

function describeResult(result: unknown): string {
  return Array.isArray(result) ? `Array(${result.length})` : typeof result
}

export type StatementQueue = ReturnType<typeof createStatementQueue>

export function createStatementQueue(deps: QueueDeps) {
  const { connection: keeper, logger, console: pageConsole } = deps
  const operationQueue: OperationRecord[] = []
  let queueBusy = false

  // The drain's connection check, with a read at the head of the queue sent right behind it on
  // the same connection, so the two answers come in one round trip's time. The read's answer is
  // used only when the check passed; otherwise it is dropped and the read runs again on the
  // reopened connection, as it would have after the check.
  async function checkedConnection(head: OperationRecord | undefined) {
    const cached = keeper.current()
    const checking = keeper.getConnection()
    let early: Sent | undefined
    if (cached && head?.entry.readOnly) {
      early = { answer: head.entry.operation(cached.connection), at: performance.now() }
      early.answer.catch(() => {})
    }
    const current = await checking
    return { current, early: current === cached ? early : undefined }
  }

  // The next plain read of the queue, sent on the connection that just answered, before the
  // page works on that answer (its log lines, its callers): the statements still run one at a
  // time, each leaving as the one before it is answered.
  function sendNextRead(current: OpenConnection): Sent | undefined {
    const next = operationQueue[0]
    if (!next?.entry.readOnly || keeper.current() !== current) return undefined
    const answer = next.entry.operation(current.connection)
    answer.catch(() => {})
    return { answer, at: performance.now() }
  }

  async function runRecord(
    record: OperationRecord,
    current: OpenConnection,
    early?: Sent,
  ): Promise<{ current: OpenConnection; next?: Sent }> {
    const { entry } = record
    const remaining = operationQueue.length
    void logger.info(`Executing ${entry.operationType} operation (${remaining} remaining)`)
    void logger.info(`Query: ${progressQuery(entry.query)}`)
    const started = early?.at ?? performance.now()
    try {
      const result = await (early?.answer ?? entry.operation(current.connection))
      const next = sendNextRead(current)
      void logger.info(`${entry.operationType} completed in ${Math.round(performance.now() - started)}ms`)
      void logger.info(`Result type: ${describeResult(result)}`)
      record.resolve(result)
      return { current, next }
    } catch (error) {
      if (entry.retryOnReconnect && isConnectionLevelFailure(error)) {
        return { current: await retryAfterReconnect(record, current, error) }
      }
      void logger.error(`${entry.operationType} operation failed:`, {
        error: failureText(error),
        query: entry.query ? entry.query.substring(0, FAILURE_QUERY_CHARS) : 'N/A',
        params: loggableParams(entry.query, entry.params),
      })
      record.reject(error)
      return { current }
    }
  }

  async function retryAfterReconnect(record: OperationRecord, current: OpenConnection, error: unknown) {
    const { operationType, operation } = record.entry
    void logger.warn(`[DB] Connection-level error detected on ${operationType}, reconnecting...`, failureText(error))
    await keeper.discard(current)
    let reopened: OpenConnection
    try {
      reopened = await keeper.openDatabase()
    } catch (reopenError) {
      void logger.error(`[DB] Retry after reconnect also failed for ${operationType}:`, failureText(reopenError))
      record.reject(reopenError)
      return current
    }
    try {
      const result = await operation(reopened.connection)
      void logger.info(`[DB] Retry after reconnect succeeded for ${operationType}`)
      record.resolve(result)
    } catch (retryError) {
      void logger.error(`[DB] Retry after reconnect also failed for ${operationType}:`, failureText(retryError))
      record.reject(retryError)
    }
    return reopened
  }

  async function processQueue(): Promise<void> {
    if (queueBusy || operationQueue.length === 0) return
    queueBusy = true
    void logger.info(`Processing ${operationQueue.length} queued operations`)
    try {
      let current: OpenConnection | null = null
      let early: Sent | undefined
      while (operationQueue.length > 0) {
        // An exclusive operation may have closed the connection: the next record opens it again.
        if (!early && (!current || keeper.current() !== current)) {
          try {
            ;({ current, early } = await checkedConnection(operationQueue[0]))
          } catch (error) {
            void logger.error('Queue processing failed:', failureText(error))
            for (const record of operationQueue.splice(0)) {
              record.reject(new Error(`${QUEUE_FAILED}${failureText(error)}`))
            }
            return
          }
        }
        const record = operationQueue.shift() as OperationRecord
        ;({ current, next: early } = await runRecord(record, current as OpenConnection, early))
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

  // The entry is kept as given: its query and params are read as the queue logs them.
  function enqueue<T>(entry: QueueEntry<T>): Promise<T> {
    // Its console line follows the send: on an idle queue the statement leaves first.
    const queued = new Promise<T>((resolve, reject) => {
      operationQueue.push({ entry, resolve, reject })
      drainNow()
    })
    pageConsole.log(`Queueing ${entry.operationType} operation`)
    return queued
  }

  return { enqueue, busy: () => queueBusy }
}
