// The patient directory on 100,000 patients: "Filter" with a first-name prefix to the rows of
// its first page, and "All Time", through the page's database layer, the real page host and
// SQLCipher.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { watch } from 'vue'
import { sql } from '../core/bridge'
import { benchRow, median, rowsMadeAlone } from '../testing/bench-row'
import { fillLaboratory } from '../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { closeDb, dbSelect, warmDatabase, type Row } from '../core/db'
import { useListRows } from '../core/lists/list-rows'
import { quickFilter } from './patient-directory'
import { patientSearch, type PatientFilters } from './patientsMixin'
import { scaled } from '../testing/limits.mjs'

const PATIENTS = 100_000
const RUNS = 15
// "Ra" then a second syllable beginning with "i": about half of one percent of the patients.
const PREFIX = 'Rai'

let host: PageHost

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost()
  await warmDatabase()
  await fillLaboratory({ patients: PATIENTS, cases: 1_000, seed: 2 })
}, scaled(180_000))

afterAll(async () => {
  await closeDb()
  await host?.stop()
  if (host) removeHostFolder(host)
})

// What "Filter" does: the search (newest first) into the page's list rows, whose first page the
// table draws as soon as it is in (a long answer's first part), then every row. The early first
// page must be the one the whole answer gives.
async function filterToFirstPage(filters: PatientFilters) {
  const list = useListRows<Row>({ quickFilter })
  const started = performance.now()
  let firstPage = NaN
  let early: unknown[] = []
  const drawn = watch(list.firstPages, () => {
    firstPage = performance.now() - started
    early = list.pageRows.value.map((row) => row.patient_id)
  }, { flush: 'sync' })
  await list.load((rowsSoFar) => patientSearch(filters, rowsSoFar))
  const everyRow = performance.now() - started
  drawn.stop()
  return { firstPage, everyRow, found: list.rows.value.length, early, page: list.pageRows.value.map((row) => row.patient_id) }
}

async function timed(filters: PatientFilters, runs = RUNS) {
  const select = vi.spyOn(sql, 'select')
  const ours: number[] = []
  const whole: number[] = []
  const engine: number[] = []
  let found = 0
  for (let run = 0; run < runs; run++) {
    const result = await filterToFirstPage(filters)
    ours.push(result.firstPage)
    whole.push(result.everyRow)
    found = result.found
    expect(result.page.length).toBe(Math.min(25, found))
    expect(result.early).toEqual(result.page)
    const [handle, query, params] = select.mock.lastCall!
    select.mockClear()
    const started = performance.now()
    await sql.select(handle, rowsMadeAlone(query), params)
    engine.push(performance.now() - started)
  }
  select.mockRestore()
  return { ours: median(ours), whole: median(whole), engine: median(engine), found }
}

describe.runIf(process.env.OSTREL_BENCHMARK === '1')('patient directory on 100,000 patients', () => {
  it('finds first-name prefixes, last-name prefixes and periods through their indexes', async () => {
    for (const where of ["first_name LIKE ? ESCAPE '\\'", "last_name LIKE ? ESCAPE '\\'", 'registered_on >= ? AND registered_on <= ?']) {
      const params = where.startsWith('registered') ? [0, 1] : ['Rai%']
      const plan = (await dbSelect(`EXPLAIN QUERY PLAN SELECT * FROM patient WHERE ${where} ORDER BY patient_id DESC`, params)).map((row) => String(row.detail))
      expect(plan.join(' | '), where).toMatch(/USING INDEX idx_patient_/)
    }
  })

  it('times "Filter" with a first-name prefix to its first page beside the statement alone', async () => {
    const { ours, engine, found } = await timed({ first_name: PREFIX })
    console.info(`patient directory, prefix "${PREFIX}": median ${ours.toFixed(1)} ms (engine ${engine.toFixed(1)} ms) over ${RUNS} runs, ${found} rows`)
    benchRow(`patient directory "Filter", first-name prefix (${found.toLocaleString('en')} of ${PATIENTS.toLocaleString('en')} patients) / the engine alone`,
      ours, engine, 'ms', '<= 2')
    expect(found).toBeGreaterThan(PATIENTS / 300)
  })

  it('times "All Time" handing over every patient beside the statement alone', async () => {
    const { ours, whole, engine, found } = await timed({}, 5)
    console.info(`patient directory, All Time: first page median ${ours.toFixed(1)} ms, every row ${whole.toFixed(1)} ms (engine ${engine.toFixed(1)} ms) over 5 runs, ${found} rows`)
    benchRow(`patient directory "All Time" (${found.toLocaleString('en')} patients), first page drawn (the count and pager once every row is in) / the engine alone`, ours, engine, 'ms', '<= 4')
    benchRow(`patient directory "All Time", every one of the ${found.toLocaleString('en')} patients handed to the page / the engine alone`, whole, engine, 'ms', 'none: nothing is drawn')
    expect(found).toBeGreaterThanOrEqual(PATIENTS)
  }, scaled(300_000))
})
