// The dashboard, dues list and activity log on a large laboratory: 300,000 generated cases
// over one year, 15,000 of them owing, and 100,000 activity rows, through the page's database
// layer, the real page host and SQLCipher. Times the due-case query (its sums folded in)
// beside the same statement without the sums, and the build of the database itself.
// With OSTREL_BUSINESS_HOME the filled database is kept there for the page-drawing part
// (bench/business.mjs).
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { sql } from '../core/bridge'
import { benchRow, median } from '../testing/bench-row'
import { addRefunds, fillActivities, fillLaboratory } from '../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { closeDb, dbSelect, warmDatabase } from '../core/db'
import { searchPaymentStartEndDate } from '@/cases'
import { scaled } from '../testing/limits.mjs'

const CASES = 300_000
const DUE_EVERY = 20
const ACTIVITIES = 100_000
const RUNS = 7
const keep = process.env.OSTREL_BUSINESS_HOME
let host: PageHost
let fillSeconds = 0

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost(keep ? { root: keep } : {})
  await warmDatabase()
  const started = performance.now()
  const now = Date.now()
  await fillLaboratory({ patients: 100_000, cases: CASES, seed: 36, now, spanDays: 365, dueEvery: DUE_EVERY })
  const [{ first }] = await dbSelect('SELECT MIN(case_id) AS first FROM case_table')
  await addRefunds(Number(first), 7)
  await fillActivities({ activities: ACTIVITIES, deletions: 2_000, now, spanDays: 365, firstCase: Number(first), cases: CASES })
  fillSeconds = (performance.now() - started) / 1000
  console.info(`business database built in ${fillSeconds.toFixed(0)} s`)
}, scaled(900_000))

afterAll(async () => {
  await closeDb()
  await host?.stop()
  if (host && !keep) removeHostFolder(host)
})

// The due list's statement without its per-case sums: what three reads per case would follow.
const bareDueList = () =>
  dbSelect(
    `SELECT c.*, p.*, ref.*, cl.*, r.* FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id
     INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id INNER JOIN case_lab cl ON cl.case_id = c.case_id
     INNER JOIN rate r ON r.rateid = cl.rateid WHERE c.case_status = 'due' GROUP BY c.case_id`,
  )

describe.runIf(process.env.OSTREL_BENCHMARK === '1')('dues on 300,000 cases', () => {
  it('lists the 15,000 due cases in one statement, beside the list statement without its sums', async () => {
    const select = vi.spyOn(sql, 'select')
    const rows = await searchPaymentStartEndDate({})
    expect(select.mock.calls.map(([, query]) => query).filter((query) => query !== 'SELECT 1')).toHaveLength(1)
    select.mockRestore()
    expect(rows.length).toBe(CASES / DUE_EVERY)
    const ours: number[] = []
    const anchor: number[] = []
    for (let run = 0; run < RUNS; run++) {
      let started = performance.now()
      await searchPaymentStartEndDate({})
      ours.push(performance.now() - started)
      started = performance.now()
      await bareDueList()
      anchor.push(performance.now() - started)
    }
    benchRow(
      `searchPaymentStartEndDate, every due case (${rows.length.toLocaleString('en')} of ${CASES.toLocaleString('en')}; 1 statement, not ${(3 * rows.length + 1).toLocaleString('en')}) / the list statement without its sums`,
      median(ours),
      median(anchor),
      'ms',
      '<= 1.3',
    )
    console.info(`benchmark database (300,000 cases, 100,000 activities) built in ${fillSeconds.toFixed(0)} s`)
  }, scaled(600_000))
})
