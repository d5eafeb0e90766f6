// The template case search on a large laboratory: 300,000 cases, a tenth of them with
// ultrasound or X-ray items, through the page's database layer, the page host and SQLCipher.
// Measured: what the page does from a period's click to its first page of rows (the query,
// the sort, the listed rows of the page).
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { benchRow, median } from '../testing/bench-row'
import { concentrateTemplateItems, fillLaboratory } from '../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { closeDb, dbSelect, warmDatabase } from '../core/db'
import { searchCasesTemplates } from '@/cases'
import { pageOf } from '../core/lists/list-kit'
import { getFromDate, listedCase, quickSearch, sortedCases, type PeriodKey } from './template-cases'
import { scaled } from '../testing/limits.mjs'

const CASES = 300_000
const RUNS = 9
// With OSTREL_TEMPLATES_HOME the filled database is kept there for the drawing part
// (bench/template-search.mjs).
const keep = process.env.OSTREL_TEMPLATES_HOME
let host: PageHost | undefined

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost(keep ? { root: keep } : {})
  await warmDatabase()
  const [before] = await dbSelect('SELECT COALESCE(MAX(case_id), 0) + 1 AS id FROM case_table')
  await fillLaboratory({ patients: 100_000, cases: CASES, seed: 7 })
  await concentrateTemplateItems(Number(before.id), 10)
}, scaled(600_000))

afterAll(async () => {
  if (!host) return
  await closeDb()
  await host.stop()
  if (!keep) removeHostFolder(host)
})

async function timed(period: PeriodKey) {
  const times: number[] = []
  const queries: number[] = []
  let rows = 0
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now()
    const found = await searchCasesTemplates({ labType: 'usg', fromDate: getFromDate(period) ?? undefined, toDate: Date.now() })
    queries.push(performance.now() - started)
    const sorted = sortedCases(found)
    const drawn = pageOf(quickSearch(sorted, ''), 1, 25).map(listedCase)
    rows = drawn.length > 0 ? sorted.length : 0
    times.push(performance.now() - started)
  }
  return { ms: median(times), query: median(queries), rows }
}

// A timing check: run on its own (OSTREL_BENCHMARK=1), not beside the other suites.
describe.runIf(process.env.OSTREL_BENCHMARK === '1')('template case search on 300,000 cases', () => {
  it.each([
    ['Last 14 Days', '14' as const, 200],
    ['All Time', 'all' as const, 1500],
  ])('%s within its goal', async (label, period, goal) => {
    const { ms, query, rows } = await timed(period)
    benchRow(`template case search, ${label} (${rows} cases; the query alone ${Math.round(query)} ms)`, Math.round(ms), goal, 'ms', `<= ${goal}`)
    // The statement against its own time before this round (2.95 s "All Time", measured then).
    if (period === 'all') benchRow(`template case search statement, All Time (${rows} cases) / the statement before this round`, query, 2950, 'ms', '<= 0.3')
    expect(rows).toBeGreaterThan(0)
    expect(ms).toBeLessThanOrEqual(goal)
  })
})
