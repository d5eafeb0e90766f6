// The dashboard's reads as it opens (its four figures, the dues widget's first page and badge)
// and the dues list's on "All Time (1 Year)" (its first page and cards), on 10,000 owing cases,
// then on 100,000: the figure on the larger beside the same on the smaller, through the page's
// database layer, the real page host and SQLCipher.
import { afterAll, beforeAll, describe, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { benchRow, median } from '../../testing/bench-row'
import { fillLaboratory } from '../../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../../testing/pagehost'
import { closeDb, warmDatabase } from '../../core/db'
import { scaled } from '../../testing/limits.mjs'
import { searchPaymentStartEndDate } from '@/cases'
import { dueCasesAfter, loadKpiMetrics, owingFigures } from './dashboard'
import { dueRange, loadDues, loadDuesPage, loadDueTotals, outstandingDues } from '../dues/dues'

const RUNS = 7
const NOW = Date.now()
// Every case owes: `cases` more of them over the year before now.
const owing = (cases: number, seed: number) => fillLaboratory({ patients: 5_000, cases, seed, now: NOW, spanDays: 365, dueEvery: 1 })
let host: PageHost | undefined

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost()
  await warmDatabase()
  await owing(10_000, 41)
}, scaled(600_000))

afterAll(async () => {
  await closeDb()
  if (host === undefined) return
  await host.stop()
  removeHostFolder(host)
})


async function timed(read: () => Promise<unknown>): Promise<number> {
  const times: number[] = []
  for (let run = 0; run < RUNS; run++) {
    const started = performance.now()
    await read()
    times.push(performance.now() - started)
  }
  return median(times)
}
const opened = () => timed(() => Promise.all([loadKpiMetrics(NOW), dueCasesAfter(null), owingFigures()]))
// What the dashboard read before it read a page at a time: every owing case with its sums.
const wholeList = () => timed(() => searchPaymentStartEndDate({}))
// The dues list on its longest preset: a page and the cards' totals, and the period read whole
// with the cards summed over its rows, as the list opened before (and as a search still reads).
const ALL_TIME = dueRange('all', NOW)
const duesOpened = () => timed(() => Promise.all([loadDuesPage(ALL_TIME, null, 25), loadDueTotals(ALL_TIME)]))
const duesWhole = () => timed(async () => outstandingDues(await loadDues(ALL_TIME)))

describe.runIf(process.env.OSTREL_BENCHMARK === '1')('the dashboard on 10,000 and 100,000 owing cases', () => {
  it('opens on ten times the dues', async () => {
    const [few, fewWhole, fewDues, fewDuesWhole] = [await opened(), await wholeList(), await duesOpened(), await duesWhole()]
    await owing(90_000, 42)
    const [many, manyWhole, manyDues, manyDuesWhole] = [await opened(), await wholeList(), await duesOpened(), await duesWhole()]
    const { count } = await owingFigures()
    benchRow(`Dashboard opened: figures, dues widget's first page and badge, on ${count.toLocaleString('en')} owing cases / on 10,000`, many, few, 'ms', '<= 1.3')
    benchRow(`Every owing case with its sums (the dashboard's read before), on ${count.toLocaleString('en')} / on 10,000`, manyWhole, fewWhole, 'ms', 'told only')
    benchRow(`Dues list opened on "All Time (1 Year)": first page and cards, on ${count.toLocaleString('en')} owing cases / on 10,000`, manyDues, fewDues, 'ms', 'told only')
    benchRow(`Dues list, the period read whole (its read before, and a search's), on ${count.toLocaleString('en')} / on 10,000`, manyDuesWhole, fewDuesWhole, 'ms', 'told only')
  }, scaled(1_800_000))
})
