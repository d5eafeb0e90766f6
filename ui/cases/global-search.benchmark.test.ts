// The header's global search on a large laboratory: 100,000 patients with 300,000 cases,
// through the page's own database layer, the real page host and SQLCipher.
import { describe, expect, it, vi } from 'vitest'
import { sql } from '../core/bridge'
import { benchRow, median, rowsMadeAlone } from '../testing/bench-row'
import { fillLaboratory, FIRST_SYLLABLES } from '../testing/laboratory'
import { useBenchmarkDatabase } from '../testing/pagehost'
import { dbSelect } from '../core/db'
import { searchFilter, type SearchMode, type SearchPeriod } from './search/search-results'
import { globalSearchCases } from './casesMixin'
import { scaled } from '../testing/limits.mjs'

const PATIENTS = 100_000
const CASES = 300_000
const RUNS = 15

useBenchmarkDatabase(() => fillLaboratory({ patients: PATIENTS, cases: CASES, seed: 1 }), scaled(180_000))

const searches: Array<[label: string, keyword: string, mode: SearchMode, period: SearchPeriod]> = [
  ['case number', '271828', 'patient_id', 'all'],
  ['full first name, 30 days', 'Anita', 'first_name', '30'],
  ['first-name prefix in lower case, 90 days', 'sudeep', 'first_name', '90'],
  ['mobile prefix', '90001', 'mobile', 'all'],
]

async function medianOf(keyword: string, mode: SearchMode, period: SearchPeriod) {
  const times: number[] = []
  let found = 0
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now()
    found = (await globalSearchCases(searchFilter(keyword, mode, period)!)).length
    times.push(performance.now() - started)
  }
  return { result: median(times), found }
}

// A timing check: run on its own (npm run benchmark), not beside the other suites.
describe.runIf(process.env.OSTREL_BENCHMARK === '1')('global search on 100,000 patients and 300,000 cases', () => {
  it('uses the search indexes for every mode', async () => {
    for (const [, keyword, mode, period] of searches) {
      const filter = searchFilter(keyword, mode, period)!
      const keywordCondition = mode === 'patient_id' ? 'c.case_id = ?' : mode === 'first_name' ? 'p.first_name LIKE ?' : 'p.mobile LIKE ?'
      const value = mode === 'patient_id' ? Number(keyword) : `${keyword}%`
      const dates = filter.fromdate ? ' AND +c.case_date >= ? AND +c.case_date <= ?' : ''
      const plan = await dbSelect(
        `EXPLAIN QUERY PLAN SELECT c.case_id FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id WHERE ${keywordCondition}${dates} ORDER BY c.case_date DESC`,
        filter.fromdate ? [value, filter.fromdate, filter.todate] : [value],
      )
      const steps = plan.map((row) => String(row.detail)).join(' | ')
      expect(steps, `${mode} ${filter.first_name}`).not.toMatch(/SCAN (c|p)\b(?! USING)/)
    }
  })

  it.each(searches)('%s answers in under 100 ms (median of repeated runs)', async (label, keyword, mode, period) => {
    const { result, found } = await medianOf(keyword, mode, period)
    console.info(`global search, ${label}: median ${result.toFixed(1)} ms over ${RUNS} runs, ${found} rows`)
    expect(found).toBeGreaterThan(0)
    expect(result).toBeLessThan(100)
  })

  // The search has no row limit: a short prefix that a thirtieth of all patients share hands
  // over 10,000 rows. Beside it, the engine alone: the same statement on the same connection,
  // every row and column made (into a table of the engine's own) but none handed over.
  it('reports a broad prefix (a thirtieth of the patients) beside the engine alone', async () => {
    const select = vi.spyOn(sql, 'select')
    const filter = searchFilter('Pri', 'first_name', 'all')!
    const ours: number[] = []
    const engine: number[] = []
    let found = 0
    for (let run = 0; run < RUNS; run++) {
      let started = performance.now()
      found = (await globalSearchCases(filter)).length
      ours.push(performance.now() - started)
      const [handle, query, params] = select.mock.lastCall!
      // The spy keeps every answer it saw; fifteen searches' rows held on would slow the
      // collector of every later run, as no page holds them.
      select.mockClear()
      started = performance.now()
      const made = await sql.select(handle, rowsMadeAlone(query), params)
      engine.push(performance.now() - started)
      expect(made).toHaveLength(1)
    }
    select.mockRestore()
    console.info(`global search, broad first-name prefix: median ${median(ours).toFixed(1)} ms over ${RUNS} runs, ${found} rows`)
    benchRow(
      `header search, broad three-letter prefix (${found.toLocaleString('en')} rows of ${PATIENTS.toLocaleString('en')} patients) / the engine alone`,
      median(ours),
      median(engine),
      'ms',
      '<= 1.5',
    )
    expect(found).toBeGreaterThanOrEqual(CASES / FIRST_SYLLABLES.length)
  }, scaled(60_000))
})
