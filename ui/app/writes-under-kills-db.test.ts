// Every case writer is all or nothing when the program dies in the middle of it: the page host
// kills itself (SIGKILL) before the Nth statement of the writer's transaction, N drawn at random
// over the writer's own statements; after each restart the database must hold no half-written
// case. The seed is printed; OSTREL_SEED picks another, OSTREL_KILLS sets how many kills.
import { afterAll, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useTransport, type Transport } from '../core/bridge'
import { closeDb, dbSelect, warmDatabase } from '../core/db'
import { pageHostCalls, removeHostFolder, startPageHost, type PageHost } from '../core/db/testing/pagehost'
import {
  addLaboratoryCatalogue, modifyRandomCase, registerRandomCase, seededRandom, testSeed, type SimulatedCase,
} from '../core/db/testing/laboratory'
import { DEPARTMENTS, caseDue } from '../cases/money'
import { caseTotalSql } from '../cases/queries'
import { scaled } from '../core/db/testing/limits.mjs'

const seed = testSeed()
const KILLS = Number(process.env.OSTREL_KILLS ?? 60)
console.log(`writes under kills: seed ${seed} (OSTREL_SEED=${seed} repeats it)`)

const KINDS = ['new case', 'update', 'refund & cancel', 'accept due (bill)', 'accept due (list)', 'delete case', 'final'] as const
type Kind = (typeof KINDS)[number]

// The statements the host runs from the first BEGIN on, counted as the host's switch counts them.
function countingStatements(inner: Transport): { transport: Transport; count: () => number } {
  let counted = 0
  return {
    transport: {
      call(cmd, args) {
        if (cmd === 'plugin:sql|execute' || cmd === 'plugin:sql|select') {
          const head = String(args.query ?? '').trimStart().slice(0, 5).toUpperCase()
          if (counted > 0 || head === 'BEGIN') counted += 1
        }
        return inner.call(cmd, args)
      },
      watch: inner.watch,
    },
    count: () => counted,
  }
}

const one = async (query: string, params: unknown[] = []) => (await dbSelect(query, params))[0]

// What no crash may leave: checked on the restarted program before its next writer. Answers
// the cases present; the cancelled ones join `cancelled`, to be held to it from then on.
async function checkDatabase(cancelled: Set<number>, finals: Map<number, string[]>): Promise<Set<number>> {
  expect((await one('PRAGMA integrity_check')).integrity_check).toBe('ok')
  const cases = await dbSelect(
    `SELECT c.case_id, c.case_status, c.report_date, ${caseTotalSql('c.case_id')} AS total,
       (SELECT SUM(paid) FROM case_lab_pay WHERE case_id = c.case_id) AS paid,
       (SELECT SUM(discount) FROM case_lab_pay WHERE case_id = c.case_id) AS discount,
       (SELECT COUNT(*) FROM case_lab_pay WHERE case_id = c.case_id) AS money_rows,
       (SELECT COUNT(*) FROM case_lab WHERE case_id = c.case_id) AS items,
       (SELECT COALESCE(SUM(CASE pay_type WHEN 'income' THEN amount WHEN 'refund' THEN -amount END), 0)
          FROM case_pay_history WHERE case_id = c.case_id) AS booked
     FROM case_table c`,
  )
  const present = new Set(cases.map((row) => Number(row.case_id)))
  for (const row of cases) {
    const id = Number(row.case_id)
    const where = `case #${id}`
    expect(row.money_rows, where).toBe(DEPARTMENTS.length)
    expect(row.items, where).toBeGreaterThan(0)
    // The payments booked for the items equal what the money rows hold.
    expect(Number(row.booked), where).toBeCloseTo(Number(row.paid ?? 0), 6)
    if (cancelled.has(id) || row.case_status === 'cancelled') {
      expect(row.case_status, where).toBe('cancelled')
    } else {
      const due = caseDue({ total: row.total, paid: row.paid, discount: row.discount })
      expect(row.case_status, `${where}, due ${due}`).toBe(due > 0 ? 'due' : 'no due')
    }
  }
  for (const id of cancelled) expect(present.has(id), `cancelled case #${id} is gone`).toBe(true)
  // A deletion leaves no rows of its case behind.
  for (const table of ['case_lab', 'case_lab_pay', 'case_pay_history', 'result', 'result_template']) {
    const orphans = await one(`SELECT COUNT(*) AS n FROM ${table} WHERE case_id NOT IN (SELECT case_id FROM case_table)`)
    expect(orphans.n, `${table} rows of deleted cases`).toBe(0)
  }
  // A Final is whole (every result and the report date) or absent (neither).
  for (const [id, values] of finals) {
    const stored = (await dbSelect('SELECT result_value FROM result WHERE case_id = ? ORDER BY rowid', [id])).map((r) => r.result_value)
    const row = cases.find((c) => Number(c.case_id) === id)
    const dated = Boolean(row?.report_date)
    expect({ id, dated, stored }).toEqual({ id, dated, stored: dated ? values : [] })
    if (!dated) finals.delete(id)
  }
  for (const row of cases) if (row.case_status === 'cancelled') cancelled.add(Number(row.case_id))
  return present
}

let root: PageHost | undefined
afterAll(async () => {
  await closeDb().catch(() => {})
  await root?.stop()
  if (root) removeHostFolder(root)
})

it(`keeps every case whole through ${KILLS} kills of the program in the middle of its writers`, async () => {
  const random = seededRandom(seed)
  setActivePinia(createPinia())
  const cases = await import('../cases/casesMixin')
  const cancellation = await import('../cases/cancellation')
  const results = await import('../reports/resultsMixin')

  root = await startPageHost()
  await warmDatabase()
  const catalogue = await addLaboratoryCatalogue(random)
  const simulated = new Map<number, SimulatedCase>()
  for (let n = 0; n < 24; n++) {
    const made = await registerRandomCase(random, catalogue)
    simulated.set(made.case_id, made)
  }
  await closeDb()
  await root.stop()

  const cancelled = new Set<number>()
  const finals = new Map<number, string[]>()
  const length = new Map<Kind, number>()
  const killed = new Map<Kind, number>()
  const operator = { userId: 3, received_by: 'desk' }
  let kills = 0

  const live = () => [...simulated.keys()].filter((id) => !cancelled.has(id))
  async function writer(kind: Kind): Promise<() => Promise<unknown>> {
    const open = live()
    const dueCases = (await dbSelect("SELECT case_id FROM case_table WHERE case_status = 'due'")).map((r) => Number(r.case_id))
    const settle = () => {
      const id = dueCases.length > 0 ? random.pick(dueCases) : random.pick(open)
      return () => cancellation.acceptDue(id, 3, 'desk')
    }
    switch (kind) {
      case 'new case':
        return async () => {
          const made = await registerRandomCase(random, catalogue)
          simulated.set(made.case_id, made)
        }
      case 'update': {
        const target = simulated.get(random.pick(open)) as SimulatedCase
        return () => modifyRandomCase(random, catalogue, target)
      }
      case 'refund & cancel': {
        const id = random.pick(open)
        return () => cancellation.cancelCase(id, { ...operator, collectionRefundMode: 'full' })
      }
      case 'accept due (bill)':
      case 'accept due (list)':
        return settle()
      case 'delete case': {
        const id = random.pick(open)
        return async () => {
          await cases.deleteCase(id, { userId: 3, username: 'desk', reason: 'kill test' })
          simulated.delete(id)
        }
      }
      case 'final': {
        const unreported = (await dbSelect(
          'SELECT case_id FROM case_table WHERE report_date IS NULL AND case_id NOT IN (SELECT case_id FROM result)',
        )).map((r) => Number(r.case_id))
        if (unreported.length === 0) return writer('new case')
        const id = random.pick(unreported)
        const values = Array.from({ length: random.int(2, 6) }, (_, n) => `${id}.${n}.${random.int(1, 999)}`)
        finals.set(id, values)
        const data = values.map((result_value, n) => ({ testid: 1, paramid: n + 1, result_value }))
        return () => results.finalResults({ case_id: id, data }, Date.now())
      }
    }
  }

  for (let round = 0; kills < KILLS; round++) {
    expect(round, 'too few writers were killed').toBeLessThan(KILLS * 4)
    const kind = KINDS[round % KINDS.length]
    const known = length.get(kind)
    // A kind's first run learns its length; then N falls anywhere in it, BEGIN and COMMIT included.
    const at = known ? random.int(1, known) : 0
    await closeDb().catch(() => {})
    const host = await startPageHost({
      root: root.root, program: 'ostrel_pagehost_testing', env: at ? { OSTREL_SQL_KILL_AT: String(at) } : {},
    })
    await warmDatabase()
    const present = await checkDatabase(cancelled, finals)
    // A writer killed after its COMMIT did its work: the simulation follows the database.
    for (const id of simulated.keys()) if (!present.has(id)) simulated.delete(id)
    const counter = countingStatements(pageHostCalls(host.url))
    useTransport(counter.transport)
    const run = await writer(kind)
    const outcome = await run().then(() => 'done', (error) => String(error))
    if (outcome === 'done') {
      length.set(kind, Math.max(known ?? 0, counter.count()))
    } else {
      expect(outcome, `${kind}, killed at statement ${at}`).toContain('No answer from the page host')
      kills += 1
      killed.set(kind, (killed.get(kind) ?? 0) + 1)
    }
    await host.stop()
  }
  await closeDb().catch(() => {})
  await startPageHost({ root: root.root })
  await warmDatabase()
  await checkDatabase(cancelled, finals)
  console.log(`writes under kills: ${kills} kills`, Object.fromEntries(killed), 'statements per writer', Object.fromEntries(length))
  for (const kind of KINDS) expect(killed.get(kind) ?? 0, kind).toBeGreaterThan(0)
}, scaled(600_000))
