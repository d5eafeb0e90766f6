// The page's database API, wired to the native services through the bridge.
import { fs, path, shell, sql, type SqlValue } from '../bridge'
import { logger } from '../services/logger'
import { useStore } from '../store'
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

// The migrations come in a chunk of their own, asked for as the warm-up begins: it arrives
// while the file loads and is keyed, and the sign-in page's first bundle carries none of it.
let migrations: Promise<typeof import('../migrations')> | undefined
const loadMigrations = () =>
  (migrations ??= import('../migrations').catch((error: unknown) => {
    migrations = undefined // the next attempt asks again
    throw error
  }))

const layer = createDatabaseLayer({
  platform: nativePlatform,
  logger,
  loading: () => useStore(),
  runMigrations: async (connection) => (await loadMigrations()).runMigrations(connection),
})

export const { dbSelect, dbExecute, dbQuery, dbTransaction, dbExclusive, closeDb } = layer

export function warmDatabase(...options: Parameters<typeof layer.warmDatabase>): Promise<void> {
  void loadMigrations().catch(() => {}) // a chunk that cannot load fails the open that needs it
  return layer.warmDatabase(...options)
}
