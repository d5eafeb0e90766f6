// Pages writing the same database at once, each with its own copy of the page's modules (its
// own connection, queue and transport), as windows would: two and four on one page host, and
// two hosts sharing one data folder. OSTREL_TWO_PAGES_SECONDS sets how long the pages write (30
// for the measured run; CI keeps it short). Four pages saving back to back keep the write lock
// taken nearly all the time: each save must wait its turn and then go through.
import { afterAll, expect, it } from 'vitest'
import { caseDueSql } from '../core/db/case-sums'
import { createPinia, setActivePinia } from 'pinia'
import { closeDb, dbSelect, warmDatabase } from '../core/db'
import { removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import { anotherPage } from '../testing/pages'
import { addLaboratoryCatalogue, seededRandom, testSeed } from '../testing/laboratory'
import { scaled } from '../testing/limits.mjs'

const SECONDS = Number(process.env.OSTREL_TWO_PAGES_SECONDS ?? 5)
const seed = testSeed()
console.log(`two pages: seed ${seed} (OSTREL_SEED=${seed} repeats it), ${SECONDS} s of writing`)

// Another page, with its own copy of the settlement and cancellation writers.
async function anotherCasePage(url: string) {
  const page = await anotherPage(url, () => import('./cancellation'))
  return { ...page, cancellation: page.more }
}

const hosts: PageHost[] = []
afterAll(async () => {
  await closeDb().catch(() => {})
  for (const host of hosts) await host.stop()
  for (const host of hosts) removeHostFolder(host)
})

it.each([2, 4])(`%i pages on one host all write for ${SECONDS} s: nothing refused, lost or doubled`, async (count) => {
  setActivePinia(createPinia())
  const host = await startPageHost()
  hosts.push(host)
  await warmDatabase()
  const random = seededRandom(seed)
  const catalogue = await addLaboratoryCatalogue(random)
  const before = Number((await dbSelect('SELECT COUNT(*) AS n FROM case_table'))[0].n)
  const pages = []
  for (let n = 0; n < count; n++) pages.push(await anotherCasePage(host.url))

  const until = Date.now() + SECONDS * 1000
  const written = await Promise.all(pages.map(async (page, n) => {
    const own = seededRandom(seed + n + 1)
    const ids: number[] = []
    const refusals: string[] = []
    while (Date.now() < until) {
      try {
        const made = await page.laboratory.registerRandomCase(own, catalogue)
        ids.push(made.case_id)
        // A settlement too: a read, then writes, in the same transaction.
        const [owed] = await page.db.dbSelect(`SELECT ${caseDueSql('?')} AS due`, [made.case_id])
        await page.cancellation.acceptDue(made.case_id, Number(owed.due), 2, `page ${n}`)
      } catch (error) {
        refusals.push(String(error))
      }
    }
    return { ids, refusals }
  }))
  const ids = written.flatMap((page) => page.ids)
  console.log(`${count} pages: ${written.map((page) => page.ids.length).join(' + ')} cases in ${SECONDS} s`)
  expect(written.flatMap((page) => page.refusals)).toEqual([])
  expect(written.every((page) => page.ids.length > 0)).toBe(true)
  expect(new Set(ids).size).toBe(ids.length)
  const stored = await dbSelect(`SELECT case_id, case_status FROM case_table WHERE case_id > ?`, [before])
  expect(stored.map((row) => Number(row.case_id)).sort((a, b) => a - b)).toEqual([...ids].sort((a, b) => a - b))
  // Every settlement stood: nothing is left to pay.
  expect(stored.filter((row) => row.case_status !== 'no due')).toEqual([])
  for (const page of pages) await page.db.closeDb()
}, scaled(120_000))

it('settling and cancelling the same cases from two programs on one folder: every refunded case stays cancelled', async () => {
  setActivePinia(createPinia())
  await closeDb()
  const first = await startPageHost()
  const second = await startPageHost({ root: first.root })
  hosts.push(first, second)
  const random = seededRandom(seed)
  const settling = await anotherCasePage(first.url)
  const cancelling = await anotherCasePage(second.url)
  const catalogue = await settling.laboratory.addLaboratoryCatalogue(random)
  const ids: number[] = []
  while (ids.length < 24) {
    const made = await settling.laboratory.registerRandomCase(random, catalogue)
    const [row] = await settling.db.dbSelect('SELECT case_status FROM case_table WHERE case_id = ?', [made.case_id])
    if (row.case_status === 'due') ids.push(made.case_id)
  }
  const dues = new Map<number, number>()
  for (const id of ids) dues.set(id, Number((await settling.db.dbSelect(`SELECT ${caseDueSql('?')} AS due`, [id]))[0].due))

  const outcomes = await Promise.all(ids.map(async (id) => {
    // The two start a few milliseconds apart, either one first.
    const offset = random.int(-40, 40)
    const later = (ms: number) => new Promise((resolve) => setTimeout(resolve, Math.max(0, ms)))
    const [settled, cancelled] = await Promise.all([
      later(offset).then(() => settling.cancellation.acceptDue(id, dues.get(id)!, 2, 'desk')).then(() => 'settled', String),
      later(-offset).then(() => cancelling.cancellation.cancelCase(id, { collectionRefundMode: 'full' })).then(() => 'cancelled', String),
    ])
    return { id, settled, cancelled }
  }))
  for (const outcome of outcomes) {
    expect(outcome.cancelled, `case #${outcome.id}`).toBe('cancelled')
    // A settlement that came after the cancellation is refused with the case's own text.
    expect(['settled', `Error: Case #${outcome.id} is cancelled.`], `case #${outcome.id}`).toContain(outcome.settled)
  }
  const refunded = await settling.db.dbSelect(
    `SELECT c.case_id, c.case_status,
       (SELECT SUM(paid) FROM case_lab_pay WHERE case_id = c.case_id) AS held,
       (SELECT COALESCE(SUM(CASE pay_type WHEN 'income' THEN amount WHEN 'refund' THEN -amount END), 0)
          FROM case_pay_history WHERE case_id = c.case_id) AS booked
     FROM case_table c WHERE c.case_id IN (SELECT case_id FROM case_pay_history WHERE pay_type = 'refund')`,
  )
  console.log(`two programs: ${outcomes.filter((o) => o.settled === 'settled').length} of ${ids.length} settled before their cancellation`)
  expect(refunded.length).toBeGreaterThan(0)
  for (const row of refunded) expect(row, `case #${row.case_id}`).toMatchObject({ case_status: 'cancelled', held: 0, booked: 0 })
  await settling.db.closeDb()
  await cancelling.db.closeDb()
}, scaled(120_000))
