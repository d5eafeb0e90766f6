// The template case search on a real seed database: which cases it lists, their items in
// booking order, every filter on both of its join orders, and that neither order walks the
// whole case or item table; and the page's mask over its table.
import { createApp, nextTick } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import ElementPlus from 'element-plus'
import { getActivePinia } from 'pinia'
import { describe, expect, it, vi } from 'vitest'
import { sql } from '../core/bridge'
import { dbExclusive, dbExecute, dbSelect } from '../core/db'
import { once, useSeedDatabase } from '../testing/seed-copy'
import { LIMIT } from '../testing/limits.mjs'
import { searchCasesTemplates, type TemplateCaseFilter } from '@/cases'
import SearchCasesTemplates from './SearchCasesTemplates.vue'

useSeedDatabase()

const DAY = 86_400_000
const T = Date.UTC(2026, 2, 15, 6)

const fixture = once(async () => {
  const insert = async (query: string, values: unknown[]) => (await dbExecute(query, values)).lastInsertId
  const rate = (name: string, type: string) => insert('INSERT INTO rate (rate_test_name, rate, lab_type) VALUES (?, 500, ?)', [name, type])
  // The second ultrasound rate is booked first: the lists follow the booking, not the rate ids.
  const usgZ = await rate('USG Z', 'usg')
  const usgA = await rate('USG A, left', 'usg')
  const xray = await rate('X-RAY hand', 'xray')
  const lab = await rate('CBC', 'lab')
  const patient = (name: string) => insert("INSERT INTO patient (title, first_name, last_name, sex, years) VALUES ('Mrs.', ?, 'Rao', 'Female', 40)", [name])
  const referrer = (name: string) => insert("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name) VALUES ('Dr.', ?, 'K')", [name])
  const sunita = await patient('Sunita')
  const ravi = await patient('Ravi')
  const meera = await referrer('Meera')
  const self = await referrer('')
  const newCase = async (patientId: number, referrerId: number, date: number, items: number[]) => {
    const id = await insert("INSERT INTO case_table (patient_id, referrer_id, case_date, case_status) VALUES (?, ?, ?, 'due')", [patientId, referrerId, date])
    for (const rateid of items) await dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, 500)', [id, rateid])
    return id
  }
  const recent = await newCase(sunita, meera, T - DAY, [usgA, lab, usgZ, xray])
  const older = await newCase(ravi, self, T - 20 * DAY, [usgZ])
  const labOnly = await newCase(sunita, meera, T - DAY + 3_600_000, [lab])
  return { usgZ, usgA, xray, meera, self, recent, older, labOnly }
})

type Fixture = Awaited<ReturnType<typeof fixture>>
const listed = async (filter: TemplateCaseFilter) =>
  (await searchCasesTemplates(filter)).map((row) => [row.case_id, row.rateids, row.investigations])

describe('the template case search', () => {
  it.each<[string, (f: Fixture) => TemplateCaseFilter, (f: Fixture) => unknown[]]>([
    ['every ultrasound case, newest first, items in booking order', () => ({ labType: 'usg' }),
      (f) => [[f.recent, `${f.usgA},${f.usgZ}`, 'USG A, left|||#|||USG Z'], [f.older, `${f.usgZ}`, 'USG Z']]],
    ['a period includes both of its bounds', () => ({ labType: 'usg', fromDate: T - 20 * DAY, toDate: T - DAY }),
      (f) => [[f.recent, `${f.usgA},${f.usgZ}`, 'USG A, left|||#|||USG Z'], [f.older, `${f.usgZ}`, 'USG Z']]],
    ['a period starting after a case leaves it out', () => ({ labType: 'usg', fromDate: T - 20 * DAY + 1, toDate: T }),
      (f) => [[f.recent, `${f.usgA},${f.usgZ}`, 'USG A, left|||#|||USG Z']]],
    ['an end alone', () => ({ labType: 'usg', toDate: T - DAY - 1 }), (f) => [[f.older, `${f.usgZ}`, 'USG Z']]],
    ['X-ray in any letter case', () => ({ labType: 'XRAY', fromDate: T - 30 * DAY, toDate: T }), (f) => [[f.recent, `${f.xray}`, 'X-RAY hand']]],
    ['another department means both', () => ({ labType: 'lab', fromDate: T - 30 * DAY, toDate: T }),
      (f) => [[f.recent, `${f.usgA},${f.usgZ},${f.xray}`, 'USG A, left|||#|||USG Z|||#|||X-RAY hand'], [f.older, `${f.usgZ}`, 'USG Z']]],
    ['a case number, alone', (f) => ({ labType: 'usg', case_id: ` ${f.older} ` }), (f) => [[f.older, `${f.usgZ}`, 'USG Z']]],
    ['a case number outside the period', (f) => ({ labType: 'usg', case_id: f.older, fromDate: T - 2 * DAY, toDate: T }), () => []],
    ['a case number that is not a number', () => ({ labType: 'usg', case_id: '12x' }), () => []],
    ['the lab-only case by its number', (f) => ({ case_id: f.labOnly }), () => []],
    ['part of an item name, any letter case', () => ({ labType: 'usg', investigation: 'a, LE' }), (f) => [[f.recent, `${f.usgA},${f.usgZ}`, 'USG A, left|||#|||USG Z']]],
    ['an item name of the other department', () => ({ labType: 'usg', investigation: 'hand', fromDate: T - 30 * DAY, toDate: T }), () => []],
    ['part of the first name', () => ({ labType: 'usg', first_name: 'avi' }), (f) => [[f.older, `${f.usgZ}`, 'USG Z']]],
    ['the referrer', (f) => ({ labType: 'usg', refer_id: f.self, fromDate: T - 30 * DAY, toDate: T }), (f) => [[f.older, `${f.usgZ}`, 'USG Z']]],
  ])('%s', async (_name, filter, expected) => {
    const f = await fixture()
    expect(await listed(filter(f))).toEqual(expected(f))
  })

  it('returns the fields of the case, the patient and the referrer', async () => {
    const f = await fixture()
    const [row] = await searchCasesTemplates({ labType: 'usg', case_id: f.recent })
    expect(row).toEqual({
      case_id: f.recent, case_date: T - DAY, case_status: 'due', title: 'Mrs.', first_name: 'Sunita', last_name: 'Rao', sex: 'Female',
      years: 40, months: null, days: null, ref_first_name: 'Meera', rateids: `${f.usgA},${f.usgZ}`, investigations: 'USG A, left|||#|||USG Z',
    })
  })

  // A walk over every case or every item is what made long periods slow on large databases.
  it.each<[string, TemplateCaseFilter]>([
    ['a period', { labType: 'usg', fromDate: T - 14 * DAY, toDate: T }],
    ['all time', { labType: 'usg', toDate: T }],
    ['all time of both departments', { labType: 'lab', toDate: T }],
    ['a case number', { labType: 'xray', case_id: 7 }],
    ['a first name over all time', { labType: 'usg', first_name: 'avi', toDate: T }],
    ['a first name in a period', { labType: 'usg', first_name: 'avi', fromDate: T - 30 * DAY, toDate: T }],
    ['a referrer over all time', { labType: 'usg', refer_id: 3, toDate: T }],
    ['a referrer in a period', { labType: 'xray', refer_id: 3, fromDate: T - 30 * DAY, toDate: T }],
    ['an item name over all time', { labType: 'usg', investigation: 'USG', toDate: T }],
    ['an item name in a period', { labType: 'usg', investigation: 'USG', fromDate: T - 14 * DAY, toDate: T }],
  ])('finds %s through indexes', async (_name, filter) => {
    await fixture()
    const select = vi.spyOn(sql, 'select')
    await searchCasesTemplates(filter)
    const [, query, values] = select.mock.calls.at(-1)!
    select.mockRestore()
    const plan = (await dbSelect(`EXPLAIN QUERY PLAN ${query}`, values)).map((step) => String(step.detail))
    expect(plan.filter((step) => /^SCAN (c|cl|p|ref)\b/.test(step))).toEqual([])
  })
})

describe('the template case search page', () => {
  // A mask on every search drew and faded its own frames over rows that were already there.
  it('masks its table only once a search has run a while', async () => {
    const f = await fixture()
    const element = document.body.appendChild(document.createElement('div'))
    const app = createApp(SearchCasesTemplates, { type: 'usg' })
    app.use(getActivePinia()!).use(ElementPlus).use(createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { template: '<div />' } }] }))
    const root = () => element.querySelector<HTMLElement>('[data-test=template-case-search]')!
    const masks = () => element.querySelectorAll('[data-test=template-cases] .el-loading-mask').length
    const searched = (n: number) => vi.waitFor(() => expect([root().dataset.searches, root().getAttribute('aria-busy')]).toEqual([String(n), 'false']), { timeout: LIMIT.step })
    let release!: () => void
    try {
      app.mount(element)
      await searched(1)
      // The statement queue held: the search waits behind it as long as the test wants.
      const held = dbExclusive(() => new Promise<void>((resolve) => (release = resolve)), 'HOLD')
      root().querySelector<HTMLElement>('[data-period="all"]')!.click()
      await nextTick()
      await nextTick()
      expect([root().getAttribute('aria-busy'), masks()], 'busy at once, no mask yet').toEqual(['true', 0])
      await vi.waitFor(() => expect(masks()).toBe(1), { timeout: LIMIT.step })
      release()
      await held
      await searched(2)
      const regnos = [...element.querySelectorAll('[data-test=template-cases] .list-table-row td:first-child')].map((cell) => cell.textContent!.trim())
      // Highest case number first: the older case was booked later.
      expect(regnos).toEqual([`#${f.older}`, `#${f.recent}`])
      await vi.waitFor(() => expect(masks()).toBe(0), { timeout: LIMIT.step })
    } finally {
      release?.()
      app.unmount()
      element.remove()
    }
  })
})
