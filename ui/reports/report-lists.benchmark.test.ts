// The report lists on a large laboratory: 300,000 cases over three years, each with lab items
// and eight money rows, through the page's database layer, the real page host and SQLCipher.
// Measured: what report search does before its table draws (the lab-report query, the lab
// filter, the sort), for its opening period and for a case number, beside the engine alone.
// With OSTREL_LAB_REPORTS_HOME the filled database is kept there for the real window's part.
import { describe, expect, it, vi } from 'vitest'
import { sql } from '../core/bridge'
import { benchRow, median, rowsMadeAlone } from '../testing/bench-row'
import { fillLaboratory } from '../testing/laboratory'
import { useBenchmarkDatabase } from '../testing/pagehost'
import { dbSelect } from '../core/db'
import { dayEnd, dayStart, presetRange } from '../core/lists/list-kit'
import { amountPaidPerDay, labReport, type LabReportFilter } from '@/cases'
import { labCases } from './report-lists'
import { scaled } from '../testing/limits.mjs'

const CASES = 300_000
const RUNS = 15
const CASE_NUMBER_REPEAT = 20
useBenchmarkDatabase(() => fillLaboratory({ patients: 100_000, cases: CASES, seed: 7, labInEveryCase: true }), 600_000, process.env.OSTREL_LAB_REPORTS_HOME)

// Each sample is `repeat` searches one after another, then as many statements alone: a search
// of a millisecond or two moves with every hiccup of the machine, a run of them far less.
async function timed(filter: () => LabReportFilter, repeat = 1) {
  const select = vi.spyOn(sql, 'select')
  const ours: number[] = []
  const engine: number[] = []
  let found = 0
  for (let run = 0; run < RUNS; run++) {
    let started = performance.now()
    for (let n = 0; n < repeat; n++) found = labCases(await labReport(filter())).length
    ours.push((performance.now() - started) / repeat)
    const [handle, query, params] = select.mock.lastCall!
    started = performance.now()
    for (let n = 0; n < repeat; n++) await sql.select(handle, rowsMadeAlone(query), params)
    engine.push((performance.now() - started) / repeat)
  }
  select.mockRestore()
  return { ours: median(ours), engine: median(engine), found }
}

const lastThirtyDays = (): LabReportFilter => {
  const [fromDate, toDate] = presetRange('30days')
  return { fromDate, toDate }
}

// A timing check: run on its own (OSTREL_BENCHMARK=1), not beside the other suites.
describe.runIf(process.env.OSTREL_BENCHMARK === '1')('report lists on 300,000 cases', () => {
  it("reads the period through the case-date index, a case by its number, the day's payments by their time", async () => {
    const plan = async (filter: LabReportFilter) => {
      const select = vi.spyOn(sql, 'select')
      await labReport(filter)
      const [, query, params] = select.mock.lastCall!
      select.mockRestore()
      return (await dbSelect(`EXPLAIN QUERY PLAN ${query}`, params as unknown[])).map((row) => String(row.detail)).join(' | ')
    }
    expect(await plan(lastThirtyDays())).toMatch(/SEARCH c USING INDEX idx_case_table_case_date/)
    expect(await plan({ ...lastThirtyDays(), case_id: 4242 })).toMatch(/SEARCH c USING INTEGER PRIMARY KEY/)
    const income = await dbSelect('EXPLAIN QUERY PLAN SELECT amount FROM case_pay_history WHERE pay_date_time >= ? AND pay_date_time <= ?', [dayStart(), dayEnd()])
    expect(income.map((row) => String(row.detail)).join(' | ')).toMatch(/USING INDEX idx_case_pay_history_pay_date_time/)
  })

  it('times report search ("Last 30 Days") beside the statement alone', async () => {
    const { ours, engine, found } = await timed(lastThirtyDays)
    console.info(`report search, Last 30 Days: median ${ours.toFixed(1)} ms (engine ${engine.toFixed(1)} ms) over ${RUNS} runs, ${found} rows`)
    benchRow(`report search, Last 30 Days (${found.toLocaleString('en')} lab cases of ${CASES.toLocaleString('en')}) / the engine alone`, ours, engine, 'ms', '<= 1.5')
    expect(found).toBeGreaterThan(7_000)
  }, scaled(300_000))

  it('times a search for one case number beside the statement alone', async () => {
    const [from] = presetRange('30days')
    const [{ id }] = await dbSelect('SELECT case_id AS id FROM case_table WHERE case_date >= ? ORDER BY case_id LIMIT 1 OFFSET 4000', [from])
    const { ours, engine, found } = await timed(() => ({ ...lastThirtyDays(), case_id: Number(id) }), CASE_NUMBER_REPEAT)
    console.info(`report search, case number: median ${ours.toFixed(2)} ms (engine ${engine.toFixed(2)} ms) over ${RUNS} runs of ${CASE_NUMBER_REPEAT}, ${found} rows`)
    benchRow('report search, one case number in Last 30 Days / the engine alone', ours, engine, 'ms', '<= 1.5')
    expect(found).toBe(1)
  })

  // Yesterday is a whole day at any clock (the generator fills up to now; just after midnight today is nearly empty).
  it("times today's reports on a whole day: one day's lab cases and its income", async () => {
    const day = Date.now() - 86_400_000
    const times: number[] = []
    let found = 0
    for (let run = 0; run < RUNS; run++) {
      const started = performance.now()
      const [rows] = await Promise.all([
        labReport({ fromDate: dayStart(day), toDate: dayEnd(day) }),
        amountPaidPerDay({ date1: dayStart(day), date2: dayEnd(day) }),
      ])
      found = labCases(rows).length
      times.push(performance.now() - started)
    }
    console.info(`today's reports, one day: median ${median(times).toFixed(1)} ms over ${RUNS} runs, ${found} rows`)
    expect(found).toBeGreaterThan(100)
  })
})
