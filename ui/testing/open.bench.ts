// How long opening an existing database takes, from the load of its address to the end of the
// migrations, beside a bare open of the same file (load, key, one count) and beside the same
// open of a larger catalogue; alternating, medians. Prints `make bench` rows.
import { copyFileSync, mkdirSync, rmSync } from 'node:fs'
import { expect, it } from 'vitest'
import { runMigrations } from '../core/migrations'
import { createDatabaseLayer, type Connection, type DatabasePlatform } from '../core/db/layer'
import { nativePlatform } from '../core/db/index'
import { benchRow, median } from './bench-row'
import { addCatalogueVolume } from './laboratory'
import { removeHostFolder, seedDatabase, startPageHost } from './pagehost'

const RUNS = 9
const MORE_RANGES = 20_000
const MORE_RATE_LINKS = 5_000
const quiet = { log: () => {}, warn: () => {} }
const silentLogger = { trace: async () => {}, debug: async () => {}, info: async () => {}, warn: async () => {}, error: async () => {} }

function measuredOpen() {
  const measure = { loadAt: 0, migratedAt: 0, calls: 0, statements: 0 }
  const count = (query: string) => {
    measure.calls += 1
    measure.statements += query.split(/;\s*\n/).filter((part) => part.trim() !== '').length
  }
  const platform: DatabasePlatform = {
    ...nativePlatform,
    load: (address) => {
      measure.loadAt = performance.now()
      return nativePlatform.load(address)
    },
    execute: (handle, query, params) => {
      count(query)
      return nativePlatform.execute(handle, query, params)
    },
    select: (handle, query, params) => {
      count(query)
      return nativePlatform.select(handle, query, params)
    },
  }
  const layer = createDatabaseLayer({
    platform,
    logger: silentLogger,
    loading: () => ({ startLoading: () => {}, stopLoading: () => {}, setDbReady: () => {} }),
    runMigrations: async (connection: Connection) => {
      await runMigrations(connection)
      measure.migratedAt = performance.now()
    },
    document: undefined,
    console: quiet,
  })
  return { layer, measure }
}

async function timedOpen() {
  const open = measuredOpen()
  await open.layer.warmDatabase()
  await open.layer.closeDb()
  return { ms: open.measure.migratedAt - open.measure.loadAt, measure: open.measure }
}

// The least an open is: load, key, one count, in the same engine over the same bridge.
async function bareOpen(dbPath: string, passphrase: string): Promise<number> {
  const started = performance.now()
  const handle = await nativePlatform.load(`sqlite:${dbPath}`)
  await nativePlatform.execute(handle, `PRAGMA key = '${passphrase}';`, [])
  await nativePlatform.execute(handle, 'PRAGMA cipher_compatibility = 3;', [])
  await nativePlatform.select(handle, 'SELECT COUNT(*) AS n FROM user', [])
  const took = performance.now() - started
  await nativePlatform.close(handle)
  return took
}

it('opens an existing database', async () => {
  const host = await startPageHost()
  const original = { log: console.log, warn: console.warn }
  try {
    mkdirSync(host.dataDir, { recursive: true })
    const place = (file: string) => {
      for (const suffix of ['-wal', '-shm']) rmSync(host.dbPath + suffix, { force: true })
      copyFileSync(file, host.dbPath)
    }
    const seedCopy = `${host.root}/seed.db`
    const largeCopy = `${host.root}/large.db`
    place(seedDatabase)
    Object.assign(console, quiet)
    const first = await timedOpen()
    copyFileSync(host.dbPath, seedCopy)
    const grow = measuredOpen()
    await grow.layer.warmDatabase()
    await addCatalogueVolume((sql) => grow.layer.dbExecute(sql), MORE_RANGES, MORE_RATE_LINKS)
    await grow.layer.closeDb()
    await timedOpen()
    copyFileSync(host.dbPath, largeCopy)

    const passphrase = await nativePlatform.getDbKey()
    const opens: number[] = [], bares: number[] = [], larges: number[] = []
    let last = first.measure
    for (let run = 0; run < RUNS; run++) {
      place(seedCopy)
      bares.push(await bareOpen(host.dbPath, passphrase))
      const open = await timedOpen()
      opens.push(open.ms)
      last = open.measure
      place(largeCopy)
      larges.push((await timedOpen()).ms)
    }
    Object.assign(console, original)
    console.log(
      `first open of a fresh seed copy: ${first.ms.toFixed(1)} ms, ${first.measure.calls} service calls holding ${first.measure.statements} statements; ` +
        `a later open: ${last.calls} service calls holding ${last.statements} statements`,
    )
    benchRow('open of an existing database + all migrations / bare open + key + one count', median(opens), median(bares), 'ms', '<= 1.5')
    benchRow(
      `the same open with ${MORE_RANGES.toLocaleString('en')} more reference ranges and ${MORE_RATE_LINKS.toLocaleString('en')} more rate links / seed database`,
      median(larges),
      median(opens),
      'ms',
      'about 1',
    )
    expect(median(opens)).toBeGreaterThan(0)
  } finally {
    Object.assign(console, original)
    await host.stop()
    removeHostFolder(host)
  }
})
