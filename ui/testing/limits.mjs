// Every time limit of the test suites (Vitest and the browser roads), in one place. Each wait
// watches the page's own signs (a row, a flag, an address printed), so a limit here is only
// the outer bound a hang reaches: long, and longer on a busy or small machine. The factor is
// the load per core when the run starts (at least 1, at most 8); OSTREL_LIMIT_SCALE sets it.
import { availableParallelism, loadavg } from 'node:os'

export function limitScale(chosen = process.env.OSTREL_LIMIT_SCALE, load = loadavg()[0], cores = availableParallelism()) {
  if (chosen) {
    const factor = Number(chosen)
    if (!(factor > 0)) throw new Error(`OSTREL_LIMIT_SCALE must be a positive number, not "${chosen}"`)
    return factor
  }
  return Math.min(8, Math.max(1, Math.ceil(load / cores)))
}

export const LIMIT_SCALE = limitScale()

// ms on an idle machine, stretched by the factor.
export const scaled = (ms) => Math.round(ms * LIMIT_SCALE)

export const LIMIT = {
  // A page host (or the desktop program) printing its address.
  hostStart: scaled(60_000),
  // A fresh home's first page, which copies, keys and migrates the database, up to sign-in.
  firstLoad: scaled(120_000),
  // One step of a page: an element drawn, a toast, a route, a store flag.
  step: scaled(30_000),
  // A database row the page writes in the background.
  rows: scaled(30_000),
  // A test or hook as a whole, unless it names its own bound with scaled().
  test: scaled(60_000),
  hook: scaled(120_000),
}
