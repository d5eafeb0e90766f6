// How long opening an existing database takes, from the load of its address to the end of the
// migrations, and how many service calls and statements one open runs.
import { copyFileSync, mkdirSync } from 'node:fs'
import { expect, it } from 'vitest'
import { runMigrations } from '../../migrations'
import { createDatabaseLayer, type Connection, type DatabasePlatform } from '../layer'
import { nativePlatform } from '../index'
import { removeHostFolder, seedDatabase, startPageHost } from './pagehost'

const RUNS = 9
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

it('opens an existing database', async () => {
  const host = await startPageHost()
  try {
    mkdirSync(host.dataDir, { recursive: true })
    copyFileSync(seedDatabase, host.dbPath)
    const original = { log: console.log, warn: console.warn }
    Object.assign(console, quiet)
    const first = measuredOpen()
    await first.layer.warmDatabase()
    await first.layer.closeDb()
    const times: number[] = []
    let last = first.measure
    for (let run = 0; run < RUNS; run++) {
      const open = measuredOpen()
      await open.layer.warmDatabase()
      await open.layer.closeDb()
      times.push(open.measure.migratedAt - open.measure.loadAt)
      last = open.measure
    }
    Object.assign(console, original)
    times.sort((a, b) => a - b)
    const median = times[Math.floor(times.length / 2)] ?? NaN
    console.log(
      `first open of a fresh seed copy, load to end of migrations: ${(first.measure.migratedAt - first.measure.loadAt).toFixed(1)} ms, ` +
        `${first.measure.calls} service calls holding ${first.measure.statements} statements`,
    )
    console.log(
      `open of an existing database, load to end of migrations: median ${median.toFixed(1)} ms ` +
        `(min ${times[0]?.toFixed(1)}, max ${times.at(-1)?.toFixed(1)}, ${RUNS} runs); ` +
        `${last.calls} service calls holding ${last.statements} statements, keying and checks included`,
    )
    expect(median).toBeGreaterThan(0)
  } finally {
    await host.stop()
    removeHostFolder(host)
  }
})
