// Four pages on one page host registering cases back to back, as four windows of a busy desk
// would: every save must be taken (each waits its turn at the write lock) and none lost. The
// median save time is shown beside that of one page saving alone, and the longest save beside
// the busy time-out it must stay under. OSTREL_SAVES_SECONDS sets how long the four save (60).
import { afterAll, beforeAll, describe, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { BUSY_TIMEOUT_MS } from '../core/db/layer'
import { benchRow, median } from '../testing/bench-row'
import { addLaboratoryCatalogue, seededRandom } from '../testing/laboratory'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { anotherPage } from '../testing/pages'
import { closeDb, dbSelect, warmDatabase } from '../core/db'

const PAGES = 4
const SECONDS = Number(process.env.OSTREL_SAVES_SECONDS ?? 60)
// One page alone, long enough for a steady median.
const ALONE_SECONDS = Math.max(5, Math.round(SECONDS / 4))
const seed = 11

let host: PageHost
let catalogue: Awaited<ReturnType<typeof addLaboratoryCatalogue>>

beforeAll(async () => {
  if (process.env.OSTREL_BENCHMARK !== '1') return
  setActivePinia(createPinia())
  host = await startPageHost()
  await warmDatabase()
  catalogue = await addLaboratoryCatalogue(seededRandom(seed))
})

afterAll(async () => {
  await closeDb()
  await host?.stop()
  if (host) removeHostFolder(host)
})

// Each page registers cases one after another until the time is up; every save is timed,
// the refused ones kept with their text.
async function saveBackToBack(count: number, seconds: number) {
  const pages = []
  for (let n = 0; n < count; n++) pages.push(await anotherPage(host.url))
  const until = Date.now() + seconds * 1000
  const outcomes = await Promise.all(pages.map(async (page, n) => {
    const random = seededRandom(seed + n + 1)
    const taken: number[] = []
    const times: number[] = []
    const refused: string[] = []
    while (Date.now() < until) {
      const started = performance.now()
      try {
        taken.push((await page.laboratory.registerRandomCase(random, catalogue)).case_id)
        times.push(performance.now() - started)
      } catch (error) {
        refused.push(String(error))
      }
    }
    await page.db.closeDb()
    return { taken, times, refused }
  }))
  const taken = outcomes.flatMap((o) => o.taken)
  const refused = outcomes.flatMap((o) => o.refused)
  const times = outcomes.flatMap((o) => o.times)
  return { taken, refused, attempted: taken.length + refused.length, times }
}

describe.runIf(process.env.OSTREL_BENCHMARK === '1')(`${PAGES} pages saving cases on one page host`, () => {
  it(`takes every save of ${PAGES} pages saving back to back for ${SECONDS} s, and loses none`, async () => {
    const before = Number((await dbSelect('SELECT MAX(case_id) AS id FROM case_table'))[0].id ?? 0)
    const alone = await saveBackToBack(1, ALONE_SECONDS)
    const four = await saveBackToBack(PAGES, SECONDS)
    console.log(`one page: ${alone.taken.length} saves in ${ALONE_SECONDS} s; ${PAGES} pages: ${four.taken.length} of ${four.attempted} in ${SECONDS} s`)
    benchRow(`${PAGES} pages saving cases back to back for ${SECONDS} s: saves taken (anchor: attempted)`, four.taken.length, four.attempted, 'saves', 'all (1.00)')
    benchRow(`${PAGES} pages saving: median save time (anchor: one page saving alone)`, median(four.times), median(alone.times), 'ms', `≤ ${PAGES}.5 (the others' turns)`)
    benchRow(`${PAGES} pages saving: longest save (anchor: the busy time-out)`, Math.max(...four.times), BUSY_TIMEOUT_MS, 'ms', '< 1')
    expect(four.refused).toEqual([])
    const stored = await dbSelect('SELECT case_id FROM case_table WHERE case_id > ? ORDER BY case_id', [before])
    expect(stored.map((row) => Number(row.case_id))).toEqual([...alone.taken, ...four.taken].sort((a, b) => a - b))
  }, (SECONDS + ALONE_SECONDS) * 1000 + BUSY_TIMEOUT_MS * PAGES)
})
