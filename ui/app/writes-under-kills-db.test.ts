// Every user write is all or nothing when the program dies in the middle of it: the page host
// is killed (SIGKILL) at a random moment of the write, inside a call (a statement, a file
// write, a backup's copy) or between two, or just after the page was told it was done; after
// each restart nothing may be half-written and nothing the page was told was done may be gone.
// One table of writes; each runs once to learn its calls, then OSTREL_KILL_ROUNDS times (10)
// with a kill. The seed is printed; OSTREL_SEED repeats a run.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterAll, expect, it } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { shell, sql, useTransport, type Transport } from '../core/bridge'
import { closeDb, dbExecute, dbSelect, warmDatabase } from '../core/db'
import { pageHostCalls, removeHostFolder, startPageHost, type PageHost } from '../testing/pagehost'
import {
  addLaboratoryCatalogue, modifyRandomCase, registerRandomCase, seededRandom, testSeed, type GeneratedRate, type SimulatedCase,
} from '../testing/laboratory'
import { scaled } from '../testing/limits.mjs'
import { DEPARTMENTS } from '../cases/money'
import { caseDueSql } from '../core/db/case-sums'

const seed = testSeed()
console.log(`writes under kills: seed ${seed} (OSTREL_SEED=${seed} repeats it)`)
const ROUNDS = Number(process.env.OSTREL_KILL_ROUNDS ?? 10)
// OSTREL_KILL_WRITES="letterhead,users" runs only the writes named.
const ONLY = process.env.OSTREL_KILL_WRITES?.split(',').map((name) => name.trim())

const one = async (query: string, params: unknown[] = []) => (await dbSelect(query, params))[0]

// What the harness knows of the laboratory between rounds.
interface Desk {
  random: ReturnType<typeof seededRandom>
  catalogue: { rates: GeneratedRate[]; referrers: number[] }
  simulated: Map<number, SimulatedCase>
  // Cases whose unpaid money rows the harness removed (stored so by older versions).
  stripped: Set<number>
  cancelled: Set<number>
  root: string
  n: number
}

// One write of one round: `whole` names what is half-written (null when nothing), `wrote`
// says whether the write is all there; both run on the restarted program.
interface Round {
  run: () => Promise<unknown>
  whole?: () => Promise<string | null>
  wrote: () => Promise<boolean>
}
interface Write {
  name: string
  prepare: (desk: Desk) => Promise<Round>
}

// ---- What no crash may leave in the cases ------------------------------------------------

async function caseProblems(desk: Desk): Promise<string[]> {
  const problems: string[] = []
  const integrity = (await one('PRAGMA integrity_check')).integrity_check
  if (integrity !== 'ok') problems.push(`integrity: ${integrity}`)
  const cases = await dbSelect(
    `SELECT c.case_id, c.case_status, ${caseDueSql('c.case_id')} AS due,
       (SELECT SUM(paid) FROM case_lab_pay WHERE case_id = c.case_id) AS paid,
       (SELECT SUM(discount) FROM case_lab_pay WHERE case_id = c.case_id) AS discount,
       (SELECT COUNT(*) FROM case_lab_pay WHERE case_id = c.case_id) AS money_rows,
       (SELECT COUNT(DISTINCT lower(lab_type)) FROM case_lab_pay WHERE case_id = c.case_id) AS departments,
       (SELECT COUNT(*) FROM case_lab WHERE case_id = c.case_id) AS items,
       (SELECT COALESCE(SUM(CASE pay_type WHEN 'income' THEN amount WHEN 'refund' THEN -amount END), 0)
          FROM case_pay_history WHERE case_id = c.case_id) AS booked
     FROM case_table c`,
  )
  const present = new Set(cases.map((row) => Number(row.case_id)))
  for (const row of cases) {
    const id = Number(row.case_id)
    const rows = Number(row.money_rows)
    if (desk.stripped.has(id) ? rows !== Number(row.departments) : rows !== DEPARTMENTS.length) {
      problems.push(`case #${id}: ${rows} money rows`)
    }
    if (Number(row.items) === 0) problems.push(`case #${id}: no items`)
    // The payments booked for the items equal what the money rows hold.
    if (Math.abs(Number(row.booked) - Number(row.paid ?? 0)) > 1e-6) problems.push(`case #${id}: booked ${row.booked}, paid ${row.paid}`)
    if (desk.cancelled.has(id) && row.case_status !== 'cancelled') problems.push(`case #${id} is no longer cancelled`)
    if (row.case_status !== 'cancelled') {
      const due = Number(row.due)
      if (row.case_status !== (due > 0 ? 'due' : 'no due')) problems.push(`case #${id}: "${row.case_status}" with due ${due}`)
    }
  }
  for (const id of desk.cancelled) if (!present.has(id)) problems.push(`cancelled case #${id} is gone`)
  // A deletion leaves no rows of its case behind.
  for (const table of ['case_lab', 'case_lab_pay', 'case_pay_history', 'result', 'result_template']) {
    const orphans = await one(`SELECT COUNT(*) AS n FROM ${table} WHERE case_id NOT IN (SELECT case_id FROM case_table)`)
    if (Number(orphans.n) > 0) problems.push(`${orphans.n} ${table} rows of deleted cases`)
  }
  for (const row of cases) if (row.case_status === 'cancelled') desk.cancelled.add(Number(row.case_id))
  for (const id of desk.simulated.keys()) if (!present.has(id)) desk.simulated.delete(id)
  return problems
}

// ---- The writes ------------------------------------------------------------------------------

const live = (desk: Desk) => [...desk.simulated.keys()].filter((id) => !desk.cancelled.has(id))
const operator = { userId: 3, received_by: 'desk' }

async function caseWithoutReportDate(desk: Desk, withoutResults: boolean): Promise<number> {
  const rows = await dbSelect(
    `SELECT case_id FROM case_table WHERE report_date IS NULL ${withoutResults ? 'AND case_id NOT IN (SELECT case_id FROM result)' : ''}`,
  )
  if (rows.length > 0) return Number(desk.random.pick(rows).case_id)
  const made = await registerRandomCase(desk.random, desk.catalogue)
  desk.simulated.set(made.case_id, made)
  return made.case_id
}

async function dueCase(desk: Desk): Promise<number> {
  const due = (await dbSelect("SELECT case_id FROM case_table WHERE case_status = 'due'")).map((row) => Number(row.case_id))
  if (due.length > 0) return desk.random.pick(due)
  for (;;) {
    const made = await registerRandomCase(desk.random, desk.catalogue)
    desk.simulated.set(made.case_id, made)
    if ((await one('SELECT case_status FROM case_table WHERE case_id = ?', [made.case_id])).case_status === 'due') return made.case_id
  }
}

// Every page settles through the one writer; the case is laid out as the page meets it: with
// its money rows, without one unpaid department's row, or without any unpaid row.
function acceptDueOn(page: string, strip: 'none' | 'one' | 'all'): Write {
  return {
    name: `accept due (${page})`,
    async prepare(desk: Desk) {
      const { acceptDue } = await import('../cases/cancellation')
      const { checkDuePaymentForCase } = await import('../cases/writers')
      const id = await dueCase(desk)
      if (strip !== 'none') {
        const unpaid = await dbSelect(
          `SELECT rowid AS row_id FROM case_lab_pay WHERE case_id = ? AND paid = 0 AND discount = 0
             AND lower(lab_type) IN (SELECT lower(r.lab_type) FROM case_lab cl JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = ?)`,
          [id, id],
        )
        for (const row of strip === 'one' ? unpaid.slice(0, 1) : unpaid) await dbExecute('DELETE FROM case_lab_pay WHERE rowid = ?', [row.row_id])
        desk.stripped.add(id)
      }
      return {
        run: async () => acceptDue(id, await checkDuePaymentForCase(id), operator.userId, operator.received_by),
        async wrote() {
          const row = await one(
            `SELECT case_status, ${caseDueSql('?')} AS due,
               (SELECT COUNT(*) FROM case_lab cl JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = ?
                  AND lower(r.lab_type) NOT IN (SELECT lower(lab_type) FROM case_lab_pay WHERE case_id = ?)) AS unpriced
             FROM case_table WHERE case_id = ?`,
            [id, id, id, id],
          )
          return row?.case_status === 'no due' && Number(row.due) <= 0 && Number(row.unpriced) === 0
        },
      }
    },
  }
}

const LETTERHEAD_IMAGES = ['bg_letterpad.png', 'bg_letterpad.jpg', 'bg_letterpad.jpeg']

const WRITES: Write[] = [
  {
    name: 'template Final',
    async prepare(desk: Desk) {
      const { finalTemplateReport } = await import('../templates/templatesMixin')
      const id = await caseWithoutReportDate(desk, false)
      const rateId = Number(desk.random.pick(await dbSelect('SELECT rateid FROM case_lab WHERE case_id = ?', [id])).rateid)
      const html = `<p>Report of case ${id}, round ${desk.n}: <input type="text" value="${desk.random.int(1, 999)}"></p>`
      const state = async () => ({
        copy: (await one('SELECT result_template FROM result_template WHERE case_id = ? AND rateid = ?', [id, rateId]))?.result_template,
        dated: (await one('SELECT report_date FROM case_table WHERE case_id = ?', [id]))?.report_date != null,
      })
      return {
        run: () => finalTemplateReport({ caseId: id, rateId, html }, { caseId: id, time: Date.now() }),
        async whole() {
          const now = await state()
          return (now.copy === html) === now.dated ? null : `case #${id}: copy ${now.copy === html ? 'new' : 'old'}, dated ${now.dated}`
        },
        wrote: async () => {
          const now = await state()
          return now.copy === html && now.dated
        },
      }
    },
  },
  {
    name: 'letterhead',
    async prepare(desk: Desk) {
      const { createLetterheadSettings, initialSettingsPageState } = await import('../printing/letterhead-settings')
      const folder = join(desk.root, 'data', 'com.ostrel.quarvel', 'bgimage')
      mkdirSync(folder, { recursive: true })
      const file = (name: string) => join(folder, name)
      const read = (name: string) => (existsSync(file(name)) ? readFileSync(file(name)) : null)
      // The current image, as this page or an older installation left it.
      const old = Buffer.from(`old image ${desk.n}`)
      for (const name of LETTERHEAD_IMAGES) if (existsSync(file(name))) writeFileSync(file(name), old)
      if (!LETTERHEAD_IMAGES.some((name) => existsSync(file(name)))) writeFileSync(file(desk.random.pick(LETTERHEAD_IMAGES)), old)
      const image = Buffer.alloc(desk.random.int(200_000, 1_500_000), desk.n)
      const height = desk.random.int(10, 60)
      const config = () => {
        try {
          return read('letterhead_config.json') === null ? {} : JSON.parse(String(read('letterhead_config.json')))
        } catch {
          return null
        }
      }
      return {
        async run() {
          const notes: string[] = []
          const page = createLetterheadSettings(initialSettingsPageState(), (kind, text) => void notes.push(`${kind}: ${text}`))
          await page.saveLetterheadImage(new Uint8Array(image))
          page.state.headerHeight = height
          if (!(await page.saveSettings()) || notes.some((note) => note.startsWith('error'))) throw new Error(notes.join('; '))
        },
        async whole() {
          const images = LETTERHEAD_IMAGES.map(read)
          if (images.every((bytes) => bytes === null)) return 'no letterhead image'
          if (images.some((bytes) => bytes !== null && !bytes.equals(old) && !bytes.equals(image))) return 'an image that is neither the old nor the new'
          return config() === null ? 'a configuration that is not JSON' : null
        },
        wrote: async () => Boolean(read(LETTERHEAD_IMAGES[0])?.equals(image)) && LETTERHEAD_IMAGES.slice(1).every((name) => read(name) === null)
          && config()?.headerHeight === height,
      }
    },
  },
  acceptDueOn('bill', 'none'),
  acceptDueOn('cases list', 'none'),
  acceptDueOn('dues list', 'one'),
  acceptDueOn('dashboard', 'all'),
  {
    name: 'lab Final',
    async prepare(desk: Desk) {
      const { finalResults } = await import('../reports/resultsMixin')
      const id = await caseWithoutReportDate(desk, true)
      const values = Array.from({ length: desk.random.int(2, 6) }, (_, n) => `${id}.${n}.${desk.random.int(1, 999)}`)
      const data = values.map((result_value, n) => ({ testid: 1, paramid: n + 1, result_value }))
      const state = async () => ({
        stored: (await dbSelect('SELECT result_value FROM result WHERE case_id = ? ORDER BY rowid', [id])).map((row) => row.result_value),
        dated: (await one('SELECT report_date FROM case_table WHERE case_id = ?', [id]))?.report_date != null,
      })
      return {
        run: () => finalResults({ case_id: id, data }, Date.now()),
        async whole() {
          const { stored, dated } = await state()
          const expected = dated ? values : []
          return JSON.stringify(stored) === JSON.stringify(expected) ? null : `case #${id}: dated ${dated}, results ${JSON.stringify(stored)}`
        },
        wrote: async () => {
          const { stored, dated } = await state()
          return dated && JSON.stringify(stored) === JSON.stringify(values)
        },
      }
    },
  },
  {
    name: 'Save',
    async prepare(desk: Desk) {
      let made: SimulatedCase | undefined
      return {
        async run() {
          made = await registerRandomCase(desk.random, desk.catalogue)
          desk.simulated.set(made.case_id, made)
        },
        wrote: async () => Number((await one('SELECT COUNT(*) AS n FROM case_lab WHERE case_id = ?', [made?.case_id ?? -1])).n) === made?.items.length,
      }
    },
  },
  {
    name: 'Update',
    async prepare(desk: Desk) {
      const target = desk.simulated.get(desk.random.pick(live(desk).filter((id) => !desk.stripped.has(id)))) as SimulatedCase
      const items = async () => (await dbSelect('SELECT rateid FROM case_lab WHERE case_id = ? ORDER BY rateid', [target.case_id])).map((row) => Number(row.rateid))
      return {
        run: () => modifyRandomCase(desk.random, desk.catalogue, target),
        wrote: async () => JSON.stringify(await items()) === JSON.stringify(target.items.map((item) => item.rateid).sort((a, b) => a - b)),
      }
    },
  },
  {
    name: 'cancel',
    async prepare(desk: Desk) {
      const { cancelCase } = await import('../cases/cancellation')
      const id = desk.random.pick(live(desk))
      return {
        run: () => cancelCase(id, { ...operator, collectionRefundMode: 'full' }),
        async wrote() {
          const row = await one('SELECT case_status, (SELECT COALESCE(SUM(paid), 0) FROM case_lab_pay WHERE case_id = ?) AS paid FROM case_table WHERE case_id = ?', [id, id])
          return row?.case_status === 'cancelled' && Number(row.paid) === 0
        },
      }
    },
  },
  {
    name: 'deletion',
    async prepare(desk: Desk) {
      const cases = await import('../cases/casesMixin')
      const id = desk.random.pick(live(desk))
      return {
        run: () => cases.deleteCase(id, { userId: 3, username: 'desk', reason: 'kill test' }),
        wrote: async () => (await dbSelect('SELECT 1 FROM case_table WHERE case_id = ?', [id])).length === 0
          && (await dbSelect('SELECT 1 FROM case_deletion_log WHERE case_id = ?', [id])).length > 0,
      }
    },
  },
  {
    name: 'backup',
    async prepare(desk: Desk) {
      const { exportBackup } = await import('../admin/backup/backup-files')
      mkdirSync(join(desk.root, 'backups'), { recursive: true })
      const destination = join(desk.root, 'backups', `backup-${desk.n}.db`)
      const cases = Number((await one('SELECT COUNT(*) AS n FROM case_table')).n)
      return {
        run: () => exportBackup(destination),
        whole: async () => (existsSync(destination) ? backupProblem(destination, cases) : null),
        wrote: async () => existsSync(destination) && (await backupProblem(destination, cases)) === null,
      }
    },
  },
  {
    name: 'restore',
    async prepare(desk: Desk) {
      const { exportBackup, restoreBackup } = await import('../admin/backup/backup-files')
      mkdirSync(join(desk.root, 'backups'), { recursive: true })
      const source = join(desk.root, 'backups', `restore-${desk.n}.db`)
      await exportBackup(source)
      // Written after the backup: the restore takes it away, and nothing else.
      const marker = `Restore marker ${desk.n}`
      await dbExecute("INSERT INTO patient (title, first_name, last_name, sex, years) VALUES ('Mr.', ?, 'Kill', 'Male', 30)", [marker])
      return {
        run: () => restoreBackup(source),
        wrote: async () => (await dbSelect('SELECT 1 FROM patient WHERE first_name = ?', [marker])).length === 0,
      }
    },
  },
  {
    name: 'centre',
    async prepare(desk: Desk) {
      const { getCentre, updateCentre } = await import('../core/centre/centre')
      const before = await getCentre()
      const next = { ...before, centre_name: `Centre ${desk.n}`, centre_address_one: `${desk.n} Kill Street` }
      const pair = async () => {
        const row = await getCentre()
        return [row.centre_name, row.centre_address_one]
      }
      return {
        run: () => updateCentre(next, 1),
        async whole() {
          const [name, address] = await pair()
          const whole = (name === before.centre_name && address === before.centre_address_one) || (name === next.centre_name && address === next.centre_address_one)
          return whole ? null : `centre "${name}" at "${address}"`
        },
        wrote: async () => JSON.stringify(await pair()) === JSON.stringify([next.centre_name, next.centre_address_one]),
      }
    },
  },
  {
    name: 'users',
    async prepare(desk: Desk) {
      const { createUser } = await import('../core/users/users')
      const username = `desk${desk.n}`
      const count = async () => Number((await one('SELECT COUNT(*) AS n FROM user WHERE lower(username) = lower(?)', [username])).n)
      return {
        async run() {
          const answer = await createUser({ username, password: 'kill-test', role: 'employee' })
          if (!answer.success) throw new Error(answer.message)
        },
        whole: async () => ((await count()) <= 1 ? null : `${await count()} accounts named ${username}`),
        wrote: async () => (await count()) === 1,
      }
    },
  },
].filter((write) => !ONLY || ONLY.includes(write.name))

// A backup file must be a whole database of the cases there were when it was made.
async function backupProblem(file: string, cases: number): Promise<string | null> {
  let handle: string | undefined
  try {
    handle = await sql.load(`sqlite:${file}`)
    await sql.execute(handle, `PRAGMA key = '${await shell.getDbKey()}';`)
    await sql.execute(handle, 'PRAGMA cipher_compatibility = 3;')
    const [check] = await sql.select(handle, 'PRAGMA integrity_check')
    if (check?.integrity_check !== 'ok') return `backup integrity: ${check?.integrity_check}`
    const [count] = await sql.select(handle, 'SELECT COUNT(*) AS n FROM case_table')
    return Number(count?.n) === cases ? null : `backup holds ${count?.n} cases of ${cases}`
  } catch (error) {
    return `backup cannot be read: ${String(error)}`
  } finally {
    if (handle) await sql.close(handle).catch(() => {})
  }
}

// ---- The kill ------------------------------------------------------------------------------

// Passes the write's calls on, timing each; with a plan, kills the host `delay` ms after the
// plan's call was sent (a delay within what that call took when it ran whole).
function killingTransport(inner: Transport, plan: { at: number; delay: number } | null, kill: () => void) {
  const took: number[] = []
  let timer: ReturnType<typeof setTimeout> | undefined
  const transport: Transport = {
    call(cmd, args, rowsSoFar) {
      const n = took.length
      took.push(Number.NaN)
      if (plan && n + 1 === plan.at) timer = setTimeout(kill, plan.delay)
      const started = performance.now()
      const answer = inner.call(cmd, args, rowsSoFar)
      answer.then(() => (took[n] = performance.now() - started), () => {})
      return answer
    },
    watch: inner.watch,
  }
  return { transport, took, stopTimer: () => clearTimeout(timer) }
}

interface Tally {
  rounds: number
  halfWritten: number
  lost: number
  problems: string[]
}

let host: PageHost | undefined
let root: string | undefined
afterAll(async () => {
  await closeDb().catch(() => {})
  await host?.stop()
  if (root) removeHostFolder({ root } as PageHost)
})

it(`leaves every user write whole through ${ROUNDS} kills of the program in the middle of each`, async () => {
  const random = seededRandom(seed)
  setActivePinia(createPinia())
  host = await startPageHost()
  root = host.root
  await warmDatabase()
  const desk: Desk = {
    random, catalogue: await addLaboratoryCatalogue(random), simulated: new Map(), stripped: new Set(), cancelled: new Set(), root, n: 0,
  }
  for (let n = 0; n < 40; n++) {
    const made = await registerRandomCase(random, desk.catalogue)
    desk.simulated.set(made.case_id, made)
  }
  await closeDb()
  await host.stop()

  const tally = new Map<string, Tally>(WRITES.map((write) => [write.name, { rounds: 0, halfWritten: 0, lost: 0, problems: [] }]))
  const calls = new Map<string, number[]>()
  // The last round's write, checked on the next program.
  let pending: { write: Write; round: Round; told: boolean; killed: boolean } | null = null

  const check = async () => {
    if (!pending) return
    const { write, round, told, killed } = pending
    const counts = tally.get(write.name) as Tally
    const problems = await caseProblems(desk)
    const broken = await round.whole?.()
    if (broken) problems.push(broken)
    if (problems.length > 0) {
      counts.halfWritten += 1
      counts.problems.push(...problems)
    }
    if (told && !(await round.wrote())) {
      counts.lost += 1
      counts.problems.push('told done, not there')
    }
    if (killed) counts.rounds += 1
    pending = null
  }

  for (let pass = 0; pass <= ROUNDS; pass++) {
    for (const write of WRITES) {
      desk.n += 1
      await closeDb().catch(() => {})
      host = await startPageHost({ root })
      await warmDatabase()
      await check()
      const round = await write.prepare(desk)
      // The first pass learns each write's calls; then the kill falls on any of them, or after.
      const learned = calls.get(write.name)
      const at = learned ? random.int(1, learned.length + 1) : 0
      const plan = learned && at <= learned.length ? { at, delay: random.next() * learned[at - 1] } : null
      let killed = false
      const running = host
      const killer = killingTransport(pageHostCalls(host.url, host.page), plan, () => {
        killed = true
        running.kill()
      })
      useTransport(killer.transport)
      const outcome = await round.run().then(() => 'done', (error) => String(error instanceof Error ? error.message : error))
      killer.stopTimer()
      if (learned && !killed) {
        killed = true
        host.kill()
      }
      if (outcome !== 'done' && !killed) throw new Error(`${write.name} failed with no kill: ${outcome}`)
      if (!learned) calls.set(write.name, killer.took)
      pending = { write, round, told: outcome === 'done', killed: Boolean(learned) }
      await host.stop()
    }
  }
  await closeDb().catch(() => {})
  host = await startPageHost({ root })
  await warmDatabase()
  await check()

  const table = [...tally].map(([write, t]) => ({ write, calls: calls.get(write)?.length, rounds: t.rounds, 'half-written': t.halfWritten, 'told done but lost': t.lost }))
  console.log(`writes under kills (seed ${seed}):\n${formatTable(table)}`)
  for (const [write, t] of tally) {
    expect({ write, rounds: t.rounds, problems: t.problems }).toEqual({ write, rounds: ROUNDS, problems: [] })
  }
}, scaled(1_800_000))

function formatTable(rows: Array<Record<string, unknown>>): string {
  const columns = Object.keys(rows[0] ?? {})
  const widths = columns.map((column) => Math.max(column.length, ...rows.map((row) => String(row[column]).length)))
  const line = (cells: string[]) => `| ${cells.map((cell, i) => cell.padEnd(widths[i])).join(' | ')} |`
  return [line(columns), `|${widths.map((w) => '-'.repeat(w + 2)).join('|')}|`, ...rows.map((row) => line(columns.map((c) => String(row[c]))))].join('\n')
}
