import type { Connection } from '../db/layer'

export interface Statement {
  sql: string
  values: unknown[]
}

const SAVEPOINT = 'migration_run'

// One service call runs a whole run of statements: the service binds the values across them and
// stops at the first failure. The savepoint makes the run one commit instead of one per row;
// after a failure it is released all the same, so what ran before the failure stays, as it
// would statement by statement.
export async function executeAll(connection: Connection, statements: Statement[]): Promise<void> {
  if (statements.length === 0) return
  const texts = [`SAVEPOINT ${SAVEPOINT}`, ...statements.map((s) => s.sql), `RELEASE ${SAVEPOINT}`]
  try {
    await connection.execute(texts.join(';\n'), statements.flatMap((s) => s.values))
  } catch (error) {
    await connection.execute(`RELEASE ${SAVEPOINT}`).catch(() => {})
    throw error
  }
}

// A run that must not stay half done (tables with the triggers that keep them): a failure rolls
// the whole run back.
export async function executeAllOrNothing(connection: Connection, statements: string[]): Promise<void> {
  const savepoint = 'migration_whole'
  try {
    await connection.execute([`SAVEPOINT ${savepoint}`, ...statements, `RELEASE ${savepoint}`].join(';\n'))
  } catch (error) {
    await connection.execute(`ROLLBACK TO ${savepoint}`).catch(() => {})
    await connection.execute(`RELEASE ${savepoint}`).catch(() => {})
    throw error
  }
}
