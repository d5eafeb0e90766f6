// The page's database layer: the one connection (open.ts), its serial statement queue
// (queue.ts) and the operations that hold the queue (transactions.ts), put together with the
// page's loading counter into the calls the page uses.
import type { RowsSoFar } from '../bridge'
import type { Logger } from '../services/logger'
import { refusedInWords } from './failures'
import { createConnectionKeeper, type DatabasePlatform } from './open'
import { createStatementQueue, progressQuery, type StatementQueue } from './queue'
import { createTransactions } from './transactions'
import type { Connection, ExecuteResult, LoadingHooks, Params, Row } from './types'

export type { BatchAnswer, BatchStatement, Connection, ExecuteResult, LoadingHooks, Params, Row, StoredValue } from './types'
export type { DatabasePlatform } from './open'
export type { Transaction } from './transactions'
export { BUSY_TIMEOUT_MS, DATABASE_FILE } from './open'
export { ANOTHER_WINDOW_SAVING, failureText, isBusyFailure, isConnectionLevelFailure, isReadOnlyFailure } from './failures'

export interface LayerDeps {
  platform: DatabasePlatform
  logger: Logger
  loading: () => LoadingHooks
  runMigrations: (connection: Connection) => Promise<void>
  sleep?: (ms: number) => Promise<void>
  document?: Pick<Document, 'addEventListener' | 'visibilityState'>
  console?: Pick<Console, 'log' | 'warn'>
}

export function createDatabaseLayer(deps: LayerDeps) {
  const sleep = deps.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)))
  const pageConsole = deps.console ?? console

  // The keeper asks whether the queue is busy only once the page shows again, after both exist.
  const keeper = createConnectionKeeper({ ...deps, sleep, console: pageConsole, queueBusy: () => queue.busy() })
  const queue: StatementQueue = createStatementQueue({ connection: keeper, logger: deps.logger, console: pageConsole })

  async function withLoading<T>(work: () => Promise<T>): Promise<T> {
    const hooks = deps.loading()
    hooks.startLoading()
    try {
      return await work()
    } finally {
      hooks.stopLoading()
    }
  }

  const { dbTransaction, dbExclusive } = createTransactions({ queue, sleep, console: pageConsole, withLoading })

  function dbQuery<T>(
    operation: (connection: Connection) => Promise<T>,
    operationType = 'query',
    query = '',
    params: Params = [],
  ): Promise<T> {
    return queue.enqueue({ operation, operationType, query, params, retryOnReconnect: true })
  }

  // Its console lines are written after the statement left: the first once it is queued, the
  // success line once the rows are the caller's, after the next read left.
  function dbSelect<T extends object = Row>(query: string, params: Params = [], rowsSoFar?: RowsSoFar): Promise<T[]> {
    const selected = withLoading(async () => {
      const rows = await queue.enqueue({
        operation: (connection) => connection.select(query, params, rowsSoFar) as Promise<T[]>,
        operationType: 'SELECT',
        query,
        params,
        retryOnReconnect: true,
        readOnly: true,
      })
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

  const { closeDb, warmDatabase } = keeper
  return { dbSelect, dbExecute, dbQuery, dbTransaction, dbExclusive, closeDb, warmDatabase }
}

export type DatabaseLayer = ReturnType<typeof createDatabaseLayer>
