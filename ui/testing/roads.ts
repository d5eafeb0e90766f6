// The generator for the browser roads: loaded into node beside a road (see e2e/tests/support.mjs)
// and pointed at the road's page host, so the roads' rows come from the same writers and shapes
// as the Vitest and benchmark databases.
import './node-window'
import { createPinia, setActivePinia } from 'pinia'
import { useTransport } from '../core/bridge'
import { closeDb, warmDatabase } from '../core/db/index'
import { pageHostCalls } from './calls'

export * from './laboratory'

// Opens this copy's own connection to the host's database (already made by the host's first page).
export async function connect(url: string): Promise<void> {
  // The database layer narrates every statement on the console; in a road's output that would
  // bury the road's own lines (roads report through console.error).
  console.log = () => {}
  setActivePinia(createPinia())
  useTransport(pageHostCalls(url))
  await warmDatabase()
}

export const disconnect = closeDb
