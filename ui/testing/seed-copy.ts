// Test kit of the method sets: the page's own database layer on a seed copy,
// opened through a real page host.
import { copyFileSync, mkdirSync } from 'node:fs'
import { createPinia, setActivePinia } from 'pinia'
import { afterAll, beforeAll, beforeEach, vi } from 'vitest'
import { dbExecute, dbSelect, type Row } from '../core/db'
import { removeHostFolder, seedDatabase, startPageHost, type PageHost } from './pagehost'

export function useSeedDatabase(): void {
  let host: PageHost
  beforeAll(async () => {
    setActivePinia(createPinia())
    host = await startPageHost()
    mkdirSync(host.dataDir, { recursive: true })
    copyFileSync(seedDatabase, host.dbPath)
    await dbSelect('SELECT 1')
  })
  beforeEach(() => {
    localStorage.clear()
    for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {})
  })
  afterAll(async () => {
    await host?.stop()
    if (host) removeHostFolder(host)
  })
}

// Runs fixture statements one by one, in order.
export async function run(...statements: Array<string | [string, unknown[]]>): Promise<void> {
  for (const statement of statements) {
    if (typeof statement === 'string') await dbExecute(statement)
    else await dbExecute(statement[0], statement[1])
  }
}

export async function one<T extends object = Row>(query: string, params: unknown[] = []): Promise<T> {
  const [row] = await dbSelect<T>(query, params)
  if (!row) throw new Error(`no row for ${query}`)
  return row
}

export const ids = (rows: Row[]) => rows.map((row) => Number(row.rateid ?? row.panel_id ?? row.package_id))

// A fixture made on first use, once the database is open.
export function once<T>(make: () => Promise<T>): () => Promise<T> {
  let made: Promise<T> | undefined
  return () => (made ??= make())
}
