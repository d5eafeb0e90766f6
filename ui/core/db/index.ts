// The page's database API, wired to the native services through the bridge.
import { fs, path, shell, sql, type SqlValue } from '../bridge'
import { logger } from '../services/logger'
import { useStore } from '../store'
import { runMigrations } from '../migrations'
import { createDatabaseLayer, type DatabasePlatform, type Row } from './layer'

export type { Connection, ExecuteResult, Params, Row, StoredValue, Transaction } from './layer'
export type { Columns } from './tables'

export const nativePlatform: DatabasePlatform = {
  appDataDir: () => path.appDataDir(),
  // The seed ships in the resource folder beside the program (bin/resources).
  seedPath: () => path.resolveDirectory('resource', 'ostrel.db'),
  join: (...parts) => path.join(...parts),
  exists: (p) => fs.exists(p),
  mkdir: async (p) => {
    await fs.mkdir(p, { recursive: true })
  },
  copyFile: async (from, to) => {
    await fs.copyFile(from, to)
  },
  load: (address) => sql.load(address),
  execute: (handle, query, params) => sql.execute(handle, query, params as SqlValue[]),
  select: (handle, query, params, rowsSoFar) => sql.select(handle, query, params as SqlValue[], rowsSoFar),
  batch: async (handle, statements) => {
    const answers = await sql.batch(handle, statements.map((s) => ({ query: s.query, values: s.params as SqlValue[], select: s.select })))
    return answers.map((answer, i) => {
      if (statements[i].select) return answer as Row[]
      const [rowsAffected, lastInsertId] = answer as [number, number]
      return { rowsAffected, lastInsertId }
    })
  },
  close: async (handle) => {
    await sql.close(handle)
  },
  getDbKey: () => shell.getDbKey(),
}

const layer = createDatabaseLayer({
  platform: nativePlatform,
  logger,
  loading: () => useStore(),
  runMigrations,
})

export const { dbSelect, dbExecute, dbQuery, dbTransaction, dbExclusive, closeDb, warmDatabase } = layer
