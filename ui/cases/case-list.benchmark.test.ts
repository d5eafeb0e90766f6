// The case lists on a large laboratory: 300,000 generated cases over three years, through the
// page's database layer, the real page host and SQLCipher: the list statement timed beside the
// same statement without its sums (their agreement with the per-case reads is checked by
// case-list-sums.test.ts on a small laboratory).
// With OSTREL_CASES_HOME the filled database is kept there for the page-drawing part
// (bench/cases-list.mjs).
import { afterAll, beforeAll, describe, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { benchRow, median } from '../testing/bench-row'
import { fillLaboratory } from '../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { closeDb, dbExecute, dbSelect, warmDatabase } from '../core/db'
import { presetRange } from '../core/lists/list-kit'
import { searchCases, searchOutsourceCases } from './casesMixin'
import { scaled } from '../testing/limits.mjs'

const CASES = 300_000
const RUNS = 9
const keep = process.env.OSTREL_CASES_HOME
let host: PageHost

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost(keep ? { root: keep } : {})
  await warmDatabase()
  await fillLaboratory({ patients: 100_000, cases: CASES, seed: 7 })
  // Some cancelled cases, as the list shows them.
  await dbExecute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id % 97 = 0")
}, scaled(300_000))

afterAll(async () => {
  await closeDb()
  await host?.stop()
  if (host && !keep) removeHostFolder(host)
})

const week = () => {
  const [fromdate, todate] = presetRange('week')
  return { fromdate, todate }
}

// The list statement without its per-case sums: the first of the 3n + 1 statements the
// per-case reads would send.
function bareList(filter: { fromdate: number; todate: number }) {
  return dbSelect(
    `SELECT c.*, p.*, ref.*, cl.*, r.* FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id
     INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id INNER JOIN case_lab cl ON cl.case_id = c.case_id
     INNER JOIN rate r ON r.rateid = cl.rateid WHERE c.case_date >= ? AND c.case_date <= ? GROUP BY c.case_id`,
    [filter.fromdate, filter.todate],
  )
}

describe.runIf(process.env.OSTREL_BENCHMARK === '1')('case lists on 300,000 cases', () => {
  it('times the list statement beside the per-case reads', async () => {
    const ours: number[] = []
    const anchor: number[] = []
    let found = 0
    for (let run = 0; run < RUNS; run++) {
      let started = performance.now()
      found = (await searchCases(week())).length
      ours.push(performance.now() - started)
      started = performance.now()
      await bareList(week())
      anchor.push(performance.now() - started)
    }
    benchRow(`searchCases, This Week (${found.toLocaleString('en')} of ${CASES.toLocaleString('en')} cases; 1 statement, not ${3 * found + 1}) / the list statement without its sums`, median(ours), median(anchor), 'ms', '<= 1.3')
    const quarter = presetRange('90days')
    const times: number[] = []
    for (let run = 0; run < 3; run++) {
      const started = performance.now()
      found = (await searchOutsourceCases({ fromdate: quarter[0], todate: quarter[1] })).length
      times.push(performance.now() - started)
    }
    console.info(`searchOutsourceCases, Last 3 Months: median ${median(times).toFixed(0)} ms, ${found} rows`)
  }, scaled(600_000))
})
