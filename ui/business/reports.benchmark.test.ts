// The business reports' database on the scale of a busy year: 300,000 cases over 365 days,
// 450,000 payments and 2,000 referrers, through the page's database layer, the page host and
// SQLCipher. It checks the size and that no statement of a report walks the case or payment
// tables; with OSTREL_REPORTS_HOME the database is kept there for the drawing part
// (bench/business-reports.mjs), which times each page beside its statements alone.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { sql } from '../core/bridge'
import { fillLaboratory } from '../testing/laboratory'
import { fullWalks } from '../testing/plans'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { closeDb, dbSelect, warmDatabase } from '../core/db'
import { searchCasesByDate, searchPayments } from '@/cases'
import { getCaseWiseData, getReferrerBusinessPreviewAllLabType, getReferrerByDate, getReferrerStatementTotals } from '@/patients'
import { analysisPresetRange, dayRangeOf, ledgerPresetRange, referrerPeriods } from './business'
import { wholeDayBounds } from '../core/lists/list-kit'
import { scaled } from '../testing/limits.mjs'

const keep = process.env.OSTREL_REPORTS_HOME
let host: PageHost | undefined

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost(keep ? { root: keep } : {})
  await warmDatabase()
  await fillLaboratory({ patients: 100_000, cases: 300_000, seed: 11, spanDays: 365, referrers: 2_000, splitPayments: true })
}, scaled(900_000))

afterAll(async () => {
  if (!host) return
  await closeDb()
  await host.stop()
  if (!keep) removeHostFolder(host)
})

describe.runIf(process.env.OSTREL_BENCHMARK === '1')('business reports on a busy year', () => {
  it('holds the sizes asked for', async () => {
    const [sizes] = await dbSelect('SELECT (SELECT COUNT(*) FROM case_table) AS cases, (SELECT COUNT(*) FROM case_pay_history) AS payments, (SELECT COUNT(*) FROM referrer) AS referrers')
    expect(Number(sizes?.cases)).toBeGreaterThanOrEqual(300_000)
    expect(Number(sizes?.payments)).toBeGreaterThanOrEqual(450_000)
    expect(Number(sizes?.referrers)).toBeGreaterThanOrEqual(2_000)
    // Yesterday: a whole day at any clock, as the day tables are timed.
    const day = dayRangeOf(Date.now() - 86_400_000)
    const cases = await searchCasesByDate(day.date1, day.date2)
    console.info(`yesterday: ${cases.length} cases`)
    expect(cases.length).toBeGreaterThan(700)
  }, scaled(120_000))

  it('walks neither the cases nor the payments whole in any report statement', async () => {
    const select = vi.spyOn(sql, 'select')
    const week = wholeDayBounds(ledgerPresetRange('week'))
    await searchPayments(week)
    const [from, to] = analysisPresetRange('90days')!
    const [, , , thisMonth, lastMonth] = referrerPeriods()
    const [busiest] = await getReferrerByDate(thisMonth!.start_date, thisMonth!.end_date)
    await getReferrerBusinessPreviewAllLabType(Number(busiest?.referrer_id), lastMonth!.start_date, lastMonth!.end_date)
    await getReferrerStatementTotals(Number(busiest?.referrer_id), lastMonth!.start_date, lastMonth!.end_date)
    await getCaseWiseData(from, to, 'lab')
    const statements = select.mock.calls.map(([, query, values]) => [query, values] as const).filter(([query]) => query !== 'SELECT 1')
    select.mockRestore()
    for (const [query, values] of statements) {
      expect(await fullWalks(query, values as unknown[]), query).toEqual([])
    }
  }, scaled(120_000))
})
