// Operations that hold the queue for their whole run: a transaction (BEGIN IMMEDIATE, its
// statements in few calls, COMMIT or ROLLBACK) and an exclusive operation (backup, restore).
import { isBusyFailure, refusedInWords } from './failures'
import type { StatementQueue } from './queue'
import type { BatchAnswer, BatchStatement, Connection, ExecuteResult, PageConsole, Params, Row, Sleep } from './types'

export interface Transaction {
  execute(query: string, params?: Params): Promise<ExecuteResult>
  select<T extends object = Row>(query: string, params?: Params): Promise<T[]>
}

export interface TransactionDeps {
  queue: Pick<StatementQueue, 'enqueue'>
  sleep: Sleep
  console: PageConsole
  // Counts the operation on the page's loading counter.
  withLoading: <T>(work: () => Promise<T>) => Promise<T>
}

// A BEGIN IMMEDIATE still refused after the busy time-out is tried again this often, so a
// page that met several windows saving back to back still gets its turn.
const BEGIN_ATTEMPTS = 3
const BEGIN_PAUSE_MS = 50

// A batch in one call where the connection takes one, else a call per statement.
async function sendBatch(connection: Connection, statements: BatchStatement[]): Promise<BatchAnswer[]> {
  if (connection.batch) return connection.batch(statements)
  const answers: BatchAnswer[] = []
  for (const s of statements) answers.push(await (s.select ? connection.select(s.query, s.params) : connection.execute(s.query, s.params)))
  return answers
}

export function createTransactions(deps: TransactionDeps) {
  const { queue, sleep, console: pageConsole, withLoading } = deps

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
      refusedInWords(queue.enqueue({
        operation: transaction,
        operationType: 'TRANSACTION',
        get query() { return record.query },
        get params() { return record.params },
        retryOnReconnect: false,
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
    return withLoading(() => queue.enqueue({ operation: work, operationType, query, params: [], retryOnReconnect: false }))
  }

  return { dbTransaction, dbExclusive }
}
