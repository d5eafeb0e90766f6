// Growth: each list page's and business report's statements for its period, timed on two
// generated laboratories of different size with the same rows in that period (page-reads.ts),
// the larger beside the smaller, sent to the two in turn so that the machine's load moves both.
// A statement that stays flat as the database grows shows about 1. "All Time" reads list the
// whole tables by design and are left out; the count of every patient stays in, read from the
// narrowest index.
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { benchRow, median } from './bench-row'
import { removeHostFolder, startPageHost, type PageHost } from './pagehost'
import { anotherPage } from './pages'
import { closeDb, dbSelect, warmDatabase } from '../core/db/index'
import { fillPageReadsLaboratory, PAGE_READS, statementsOf } from './page-reads'
import { globalSearchCases, owingTotals, searchPaymentStartEndDate } from '../cases'
import { scaled } from './limits.mjs'

const LARGER = 10
const RUNS = 15
const benchmark = process.env.OSTREL_BENCHMARK === '1'
const hosts: PageHost[] = []
// The smaller laboratory's page: its own connection to its own host.
let smaller: Awaited<ReturnType<typeof anotherPage>>
const casesOf = async (select: typeof dbSelect) => Number((await select('SELECT COUNT(*) AS n FROM case_table'))[0]!.n)

beforeAll(async () => {
  if (!benchmark) return
  setActivePinia(createPinia())
  for (const scale of [1, LARGER]) {
    if (hosts.length > 0) await closeDb()
    hosts.push(await startPageHost())
    await warmDatabase()
    await fillPageReadsLaboratory(scale)
  }
  smaller = await anotherPage(hosts[0]!.url)
}, scaled(900_000))

afterAll(async () => {
  await smaller?.db.closeDb()
  await closeDb()
  for (const host of hosts) {
    await host.stop()
    removeHostFolder(host)
  }
})

// A timing check: run on its own (OSTREL_BENCHMARK=1), not beside the other suites.
describe.runIf(benchmark)('statements as the database grows', () => {
  it(`stay flat on ${LARGER} times the cases and days`, async () => {
    const allTime = new Set(
      (
        await statementsOf(async () => {
          await searchPaymentStartEndDate({})
          // The dashboard's dues of all time: they grow with the cases still owing, whenever registered.
          await owingTotals()
          await globalSearchCases({ case_id: '', first_name: 'Ra', mobile_number: '', fromdate: 0, todate: 0 })
        })
      ).map((statement) => JSON.stringify(statement)),
    )
    const [large, small] = [await casesOf(dbSelect), await casesOf(smaller.db.dbSelect)]
    for (const [page, reads] of PAGE_READS) {
      const statements = (await statementsOf(reads)).filter((statement) => !allTime.has(JSON.stringify(statement)))
      const timed = async (select: typeof dbSelect) => {
        const started = performance.now()
        for (const [query, values] of statements) await select(query, values)
        return performance.now() - started
      }
      // One untimed round on each first: the first read of a period also fills the caches.
      await timed(dbSelect)
      await timed(smaller.db.dbSelect)
      const [ours, anchor]: number[][] = [[], []]
      for (let run = 0; run < RUNS; run++) {
        ours.push(await timed(dbSelect))
        anchor.push(await timed(smaller.db.dbSelect))
      }
      benchRow(
        `${page} (${statements.length} statements), ${large.toLocaleString('en')} cases / the same period on ${small.toLocaleString('en')} cases`,
        median(ours),
        median(anchor),
        'ms',
        '<= 1.3',
      )
    }
    expect(large).toBe(LARGER * small)
  }, scaled(900_000))
})
