// What the parts of the database layer hand one another: rows, statements, the loaded handle.
import type { RowsSoFar } from '../bridge'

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

// The connection the layer holds, with the handle that closes it.
export interface OpenConnection {
  handle: string
  connection: Connection
}

export interface LoadingHooks {
  startLoading(): void
  stopLoading(): void
  setDbReady(value: boolean): void
}

export type Sleep = (ms: number) => Promise<void>
export type PageConsole = Pick<Console, 'log' | 'warn'>
