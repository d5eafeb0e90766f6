import type { Connection } from '../db/layer'

export interface Statement {
  sql: string
  values: unknown[]
}

// One service call runs a whole run of statements (the service binds the values across them and
// stops at the first failure, keeping what ran before), so a migration step costs a round trip or
// two instead of one per row.
export async function executeAll(connection: Connection, statements: Statement[]): Promise<void> {
  if (statements.length === 0) return
  await connection.execute(
    statements.map((s) => s.sql).join(';\n'),
    statements.flatMap((s) => s.values),
  )
}
