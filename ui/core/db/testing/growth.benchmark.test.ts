// Growth: each list page's and business report's statements for its period, timed on two
// generated laboratories of different size with the same rows in that period (page-reads.ts),
// the larger beside the smaller. A statement that stays flat as the database grows shows about 1.
// "All Time" reads list the whole tables by design and are left out.
import { describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { benchRow, median } from './bench-row'
import { removeHostFolder, startPageHost } from './pagehost'
import { closeDb, dbSelect, warmDatabase } from '../index'
import { fillPageReadsLaboratory, PAGE_READS, statementsOf } from './page-reads'
import { globalSearchCases, searchPaymentStartEndDate } from '../../../cases/queries'
import { scaled } from './limits.mjs'

const LARGER = 10
const RUNS = 15

// Each page's statements (as sent, with their values) and the median of their times sent again
// one after the other, on a laboratory `scale` times the smaller one.
async function timedOn(scale: number): Promise<{ cases: number; pages: Map<string, { ms: number; statements: number }> }> {
  setActivePinia(createPinia())
  const host = await startPageHost()
  try {
    await warmDatabase()
    await fillPageReadsLaboratory(scale)
    const allTime = new Set(
      (
        await statementsOf(async () => {
          await searchPaymentStartEndDate({})
          await globalSearchCases({ case_id: '', first_name: 'Ra', mobile_number: '', fromdate: 0, todate: 0 })
        })
      ).map((statement) => JSON.stringify(statement)),
    )
    const pages = new Map<string, { ms: number; statements: number }>()
    for (const [page, reads] of PAGE_READS) {
      const statements = (await statementsOf(reads)).filter((statement) => !allTime.has(JSON.stringify(statement)))
      const times: number[] = []
      // One untimed round first: the first read of a period also fills the caches.
      for (const [query, values] of statements) await dbSelect(query, values)
      for (let run = 0; run < RUNS; run++) {
        const started = performance.now()
        for (const [query, values] of statements) await dbSelect(query, values)
        times.push(performance.now() - started)
      }
      pages.set(page, { ms: median(times), statements: statements.length })
    }
    const [{ n }] = await dbSelect('SELECT COUNT(*) AS n FROM case_table')
    return { cases: Number(n), pages }
  } finally {
    await closeDb()
    await host.stop()
    removeHostFolder(host)
  }
}

// A timing check: run on its own (OSTREL_BENCHMARK=1), not beside the other suites.
describe.runIf(process.env.OSTREL_BENCHMARK === '1')('statements as the database grows', () => {
  it(`stay flat on ${LARGER} times the cases and days`, async () => {
    const smaller = await timedOn(1)
    const larger = await timedOn(LARGER)
    for (const [page, { ms, statements }] of larger.pages) {
      const before = smaller.pages.get(page)!
      benchRow(
        `${page} (${statements} statements), ${larger.cases.toLocaleString('en')} cases / the same period on ${smaller.cases.toLocaleString('en')} cases`,
        ms,
        before.ms,
        'ms',
        '<= 1.3',
      )
    }
    expect(larger.pages.size).toBe(PAGE_READS.length)
  }, scaled(900_000))
})
