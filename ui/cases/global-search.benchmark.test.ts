// The header's global search on a large laboratory: 100,000 patients with 300,000 cases,
// through the page's own database layer, the real page host and SQLCipher.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { removeHostFolder, startPageHost, type PageHost } from '../core/db/testing/pagehost'
import { closeDb, dbExecute, dbSelect, warmDatabase } from '../core/db'
import { searchFilter, type SearchMode, type SearchPeriod } from '../core/layout/search-results'
import { globalSearchCases } from './casesMixin'

const PATIENTS = 100_000
const CASES = 300_000
const RUNS = 15
const DAY_MS = 86_400_000
const now = Date.now()

let host: PageHost

// First names of two syllables (900 of them), mobile numbers from the patient number, three
// cases per patient spread over three years.
const FIRST = ['Ra', 'Pri', 'An', 'Su', 'Ka', 'Vi', 'Ma', 'De', 'Sa', 'Ni', 'Ha', 'Ja', 'Mo', 'Re', 'Ta', 'Ba', 'Go', 'Li', 'Ar', 'Sh', 'Ya', 'Pa', 'Di', 'Ke', 'Ro', 'Ve', 'Na', 'Cha', 'Bh', 'Om']
const SECOND = ['hul', 'ya', 'ita', 'nil', 'vi', 'jay', 'esh', 'ran', 'deep', 'ika', 'mit', 'ush', 'ali', 'tin', 'ansh', 'ena', 'kar', 'raj', 'ini', 'ul', 'ath', 'ika', 'man', 'ora', 'eev', 'il', 'ant', 'asi', 'ent', 'ak']

function valuesList(items: string[]): string {
  return items.map((item, i) => `(${i}, '${item}')`).join(', ')
}

async function fill(): Promise<void> {
  await dbExecute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${PATIENTS}),
       f(k, s) AS (VALUES ${valuesList(FIRST)}), g(k, s) AS (VALUES ${valuesList(SECOND)})
     INSERT INTO patient (title, first_name, last_name, sex, years, months, days, mobile, registered_on)
     SELECT 'Mr', (SELECT s FROM f WHERE k = i % 30) || (SELECT s FROM g WHERE k = (i / 30) % 30), 'Family' || (i % 997),
            CASE i % 2 WHEN 0 THEN 'Male' ELSE 'Female' END, 1 + i % 90, 0, 0,
            printf('9%09d', (i * 7919) % 1000000000), ${now} - (i % 1095) * ${DAY_MS}
     FROM n`,
  )
  await dbExecute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${CASES})
     INSERT INTO case_table (patient_id, referrer_id, collection_charges, case_date, case_status, discount_type, payment_mode)
     SELECT (SELECT MIN(patient_id) FROM patient) + (i - 1) % ${PATIENTS}, 0, 0, ${now} - (i % 1095) * ${DAY_MS} - (i % 977) * 60000,
            'no due', '', 'cash'
     FROM n`,
  )
}

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost()
  await warmDatabase()
  await fill()
}, 180_000)

afterAll(async () => {
  await closeDb()
  await host?.stop()
  if (host) removeHostFolder(host)
})

function median(values: number[]): number {
  const sorted = [...values].sort((a, b) => a - b)
  return sorted[Math.floor(sorted.length / 2)]
}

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

  // The search has no row limit: a short prefix that a tenth of all patients share hands
  // over 10,000 rows, and the time goes into carrying them, not into finding them.
  it('reports a broad prefix (a thirtieth of the patients) without a bound', async () => {
    const { result, found } = await medianOf('Pri', 'first_name', 'all')
    console.info(`global search, broad first-name prefix: median ${result.toFixed(1)} ms over ${RUNS} runs, ${found} rows`)
    expect(found).toBeGreaterThanOrEqual(CASES / FIRST.length)
  }, 30_000)
})
