// The due-case query, the dues page's load and the acceptance of a due, on a real seed copy.
import { beforeAll, describe, expect, it } from 'vitest'
import { dbSelect } from '../../core/db'
import { one, run, useSeedDatabase } from '../../testing/seed-copy'
import { fillLaboratory } from '../../testing/laboratory'
import {
  acceptDue, amountPaidPerCase, billTotals, checkDuePaymentForCase, discountPerCase, roundMoney, searchPaymentStartEndDate, totalAmountToBePaidPerCase,
  type DueCaseRow,
} from '@/cases'
import { dueFigures, dueRange, loadDues, loadDuesPage, loadDueTotals, receiver } from './dues'

useSeedDatabase()

const NOW = new Date(2026, 2, 15, 15, 30).getTime()
const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()

let rates: { lab: number; usg: number; odd: number }
let patient: number
let referrer: number

beforeAll(async () => {
  const rate = async (name: string, price: number, labType: string) =>
    Number((await one('INSERT INTO rate (rate_test_name, rate, lab_type) VALUES (?, ?, ?) RETURNING rateid', [name, price, labType])).rateid)
  rates = { lab: await rate('Sugar', 1000, 'lab'), usg: await rate('Scan', 500, 'usg'), odd: await rate('Odd', 100.9, 'lab') }
  patient = Number((await one("INSERT INTO patient (title, first_name, last_name, sex, years) VALUES ('Mr.', 'Dues', 'Fixture', 'Male', 40) RETURNING patient_id")).patient_id)
  referrer = Number((await one("INSERT INTO referrer (ref_first_name, ref_last_name) VALUES ('Asha', 'Rao') RETURNING referrer_id")).referrer_id)
})

interface DueCase {
  items?: Array<keyof typeof rates>
  money?: Array<[string, number, number]> | null
  status?: string
  date?: number
  patientId?: number | null
  referrerId?: number | null
}

async function addCase(shape: DueCase = {}): Promise<number> {
  const caseId = Number((await one('SELECT COALESCE(MAX(case_id), 0) + 1 AS id FROM case_table')).id)
  const { items = ['lab', 'usg'], money = [['lab', 400, 0], ['usg', 0, 0]], status = 'due', date = NOW } = shape
  await run(['INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, collection_charges) VALUES (?, ?, ?, ?, ?, 0)',
    [caseId, shape.patientId === undefined ? patient : shape.patientId, shape.referrerId === undefined ? referrer : shape.referrerId, date, status]])
  for (const item of items) await run(['INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, NULL)', [caseId, rates[item]]])
  for (const [labType, paid, discount] of money ?? []) {
    await run(['INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [caseId, labType, paid, discount]])
  }
  return caseId
}

// The bill's figures as the bill page reads them.
const billOf = async (caseId: number) => billTotals({
  itemsTotal: Number(await totalAmountToBePaidPerCase(caseId)) || 0,
  discount: await discountPerCase(caseId),
  collectionCharges: 0,
  payments: (await dbSelect('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ?', [caseId])) as Array<{ pay_type: string; amount: number }>,
  cancelled: false,
})
const listed = async (caseId: number) => (await searchPaymentStartEndDate({})).find((row) => Number(row.case_id) === caseId)

describe('due cases', () => {
  it.each<[string, DueCase, number | null]>([
    ['owing 1100 of 1500', {}, 1100],
    ['"due" but fully paid and discounted', { money: [['lab', 900, 100], ['usg', 500, 0]] }, null],
    ['fractions cut per sum: 100.9 / 50.5 / 0', { items: ['odd'], money: [['lab', 50.5, 0]] }, 50],
    ['no money rows: the whole integer price', { items: ['odd', 'usg'], money: null }, 600],
    ['cancelled with money owing', { status: 'cancelled' }, null],
    ['"no due" with money owing', { status: 'no due' }, null],
    ['no patient row', { patientId: 99_999 }, null],
    ['no referrer row', { referrerId: 99_999 }, null],
    ['no items', { items: [] }, null],
  ])('%s', async (_, shape, due) => {
    const caseId = await addCase(shape)
    const row = await listed(caseId)
    expect(row ? Number(row.status) : null).toBe(due)
    if (row && shape.money === null) expect([row.paid, row.discount]).toEqual([0, 0])
  })

  it('lists ascending case numbers; the 30-day preset takes its first millisecond and leaves the day before', async () => {
    const all = (await searchPaymentStartEndDate({})).map((row) => Number(row.case_id))
    expect(all).toEqual([...all].sort((a, b) => a - b))

    const [start, end] = dueRange('30days', NOW)
    expect([start, end]).toEqual([at(2026, 2, 13), at(2026, 3, 15, 23, 59, 59, 999)])
    const inside = await addCase({ date: at(2026, 2, 13) })
    const before = await addCase({ date: at(2026, 2, 12, 23, 59, 59, 999) })
    const lastMoment = await addCase({ date: at(2026, 3, 15, 23, 59, 59, 999) })
    const shown = (await loadDues([start, end])).map((row) => Number(row.case_id))
    expect(shown).toContain(inside)
    expect(shown).toContain(lastMoment)
    expect(shown).not.toContain(before)
    // The page shows them newest first; a cleared picker lists nothing.
    expect(shown.indexOf(lastMoment)).toBeLessThan(shown.indexOf(inside))
    expect(await loadDues(null)).toEqual([])
    expect(await loadDues([start, null])).toEqual([])
  })

  it('folds the per-case sums into one statement with the rows, order and values of the three per-case reads', async () => {
    await fillLaboratory({ patients: 80, cases: 400, seed: 11, now: NOW, spanDays: 60, dueEvery: 3 })
    // Part-paid, discounted and unpaid dues beside the generator's wholly unpaid ones.
    await run(
      `UPDATE case_lab_pay SET paid = 37.5 WHERE lab_type = 'lab' AND case_id IN (SELECT case_id FROM case_table WHERE case_status = 'due' AND case_id % 2 = 0)`,
      `UPDATE case_lab_pay SET discount = 20 WHERE lab_type = 'usg' AND case_id IN (SELECT case_id FROM case_table WHERE case_status = 'due' AND case_id % 5 = 0)`,
      `DELETE FROM case_lab_pay WHERE case_id IN (SELECT case_id FROM case_table WHERE case_status = 'due' AND case_id % 7 = 0)`,
    )
    const folded = await searchPaymentStartEndDate({})
    const candidates = await dbSelect(
      `SELECT c.case_id FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id
       INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid WHERE c.case_status = 'due' GROUP BY c.case_id ORDER BY c.case_id`,
    )
    const expected = []
    for (const { case_id } of candidates) {
      const id = Number(case_id)
      const total = await totalAmountToBePaidPerCase(id)
      const paid = (await amountPaidPerCase(id)) ?? 0
      const discount = (await discountPerCase(id)) ?? 0
      const status = await checkDuePaymentForCase(id)
      if (status > 0) expected.push({ case_id: id, total, paid, discount, status })
    }
    expect(expected.length).toBeGreaterThan(100)
    expect(folded.map((row) => ({ case_id: Number(row.case_id), total: row.total, paid: row.paid, discount: row.discount, status: row.status }))).toEqual(expected)
  })
})

describe('accepting a due', () => {
  const state = async (caseId: number) => ({
    status: (await one('SELECT case_status FROM case_table WHERE case_id = ?', [caseId])).case_status,
    money: await dbSelect('SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [caseId]),
    payments: await dbSelect('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId]),
  })

  it.each([
    ['a signed-in employee', { userid: 5, username: 'desk', full_name: 'Front Desk' }, { userId: 5, name: 'Front Desk' }],
    ['a user without a full name', { userid: 6, username: 'cashier', full_name: '' }, { userId: 6, name: 'cashier' }],
    ['nobody signed in', { userid: 0, username: '', full_name: '' }, { userId: 1, name: '' }],
  ])('names the receiver for %s', (_, user, expected) => expect(receiver(user)).toEqual(expected))

  it('pays every department, books one cash income under the operator and clears the status', async () => {
    const caseId = await addCase()
    const { userId, name } = receiver({ userid: 5, full_name: 'Front Desk' })
    expect(await acceptDue(caseId, 1100, userId, name)).toEqual({ remainingDue: 0, status: 'no due' })
    const after = await state(caseId)
    expect(after.status).toBe('no due')
    expect(after.money).toEqual([{ lab_type: 'lab', paid: 1000, discount: 0 }, { lab_type: 'usg', paid: 500, discount: 0 }])
    expect(after.payments.map(({ pay_type, amount, mode, user_id, received_by }) => ({ pay_type, amount, mode, user_id, received_by }))).toEqual([
      { pay_type: 'income', amount: 1100, mode: 'cash', user_id: 5, received_by: 'Front Desk' },
    ])
    expect(await listed(caseId)).toBeUndefined()
  })

  it.each<[string, DueCase, Array<[string, number, number]>, number]>([
    ['one department without a money row', { money: [['lab', 0, 0]] }, [['lab', 1000, 0], ['usg', 500, 0]], 1500],
    ['no money rows at all', { items: ['odd', 'usg'], money: null }, [['lab', 100, 0], ['usg', 500, 0]], 600],
  ])('settles %s: the dues list, the bill and the status agree afterwards', async (_, shape, money, income) => {
    const caseId = await addCase(shape)
    expect(Number((await listed(caseId))?.status)).toBe(income)
    expect(await acceptDue(caseId, income, 5, 'Front Desk')).toEqual({ remainingDue: 0, status: 'no due' })
    const after = await state(caseId)
    expect(after.status).toBe('no due')
    expect(after.money).toEqual(money.map(([lab_type, paid, discount]) => ({ lab_type, paid, discount })))
    expect(after.payments.map((row) => [row.pay_type, row.amount])).toEqual([['income', income]])
    expect(await listed(caseId)).toBeUndefined()
    expect(await checkDuePaymentForCase(caseId)).toBe(0)
    expect((await billOf(caseId)).balance).toBe(0)
  })

  it('leaves every row as it was when the status update fails', async () => {
    const caseId = await addCase()
    const before = await state(caseId)
    await run("CREATE TRIGGER fail_status BEFORE UPDATE OF case_status ON case_table BEGIN SELECT RAISE(ABORT, 'status is locked'); END")
    try {
      await expect(acceptDue(caseId, 1100, 5, 'Front Desk')).rejects.toMatch(/status is locked/)
    } finally {
      await run('DROP TRIGGER fail_status')
    }
    expect(await state(caseId)).toEqual(before)
  })
})

describe('a period read a page at a time', () => {
  // A June of its own, away from the other cases here.
  const june = (day: number, h = 10) => at(2025, 6, day, h)
  const PERIOD = [june(1, 0), june(30, 0)]
  const caseDue = (row: { status: unknown }) => Number(row.status)
  let fixture: { owing: number[]; tied: number }

  beforeAll(async () => {
    const tied = june(10)
    const owing = [
      await addCase({ date: june(2) }), // 1100 owing: lab part-paid
      await addCase({ date: tied, money: [['lab', 37.5, 0], ['usg', 0, 120]] }), // part-paid with a fraction, discounted
      await addCase({ date: tied, items: ['odd', 'usg'], money: null }), // no money rows
      await addCase({ date: tied }),
      await addCase({ date: tied, money: [['lab', 1000, 0], ['usg', 250, 0]] }),
      await addCase({ date: june(20) }),
    ]
    // A collection charge, part of it collected.
    await run(['UPDATE case_table SET collection_charges = 80 WHERE case_id = ?', [owing[3]]],
      ["INSERT INTO case_pay_history (case_id, pay_type, amount, mode) VALUES (?, 'collection', 30, 'cash')", [owing[3]]])
    // Beside them: a cancelled case, a "due" case paid and discounted in full, a "no due" one.
    await addCase({ date: tied, status: 'cancelled' })
    await addCase({ date: tied, money: [['lab', 900, 100], ['usg', 500, 0]] })
    await addCase({ date: june(15), status: 'no due' })
    fixture = { owing, tied }
  })

  it('gives the cards the sums of the rows the whole list shows', async () => {
    const rows = await loadDues(PERIOD)
    expect(rows.map((row) => Number(row.case_id)).sort((a, b) => a - b)).toEqual(fixture.owing)
    const sum = (field: 'status' | 'total' | 'paid') => roundMoney(rows.reduce((total, row) => total + Number(row[field]), 0))
    const totals = await loadDueTotals(PERIOD)
    expect(totals).toEqual({ count: rows.length, due: sum('status'), total: sum('total'), paid: sum('paid') })
    // 1100 + 1343 (1500 - 37 - 120: the paid fraction cut) + 600 + 1150 (1100 + 80 - 30) + 250 + 1100
    expect(totals).toEqual({ count: 6, due: 5543, total: 8100, paid: 2487.5 })
    expect(dueFigures(totals, '₹').map((card) => card.value)).toEqual([6, '₹ 5,543', '₹ 8,100', '₹ 2,487.5'])
  })

  it.each([1, 2, 4, 6])('reads pages of %i that follow on into the whole list, newest first and the later case first on a tie', async (size) => {
    const whole = (await loadDues(PERIOD)).map((row) => [Number(row.case_id), caseDue(row)])
    const [first, tiedA, tiedB, tiedC, tiedD, last] = fixture.owing
    expect(whole.map(([id]) => id)).toEqual([last, tiedD, tiedC, tiedB, tiedA, first])
    const paged: DueCaseRow[] = []
    let page: DueCaseRow[]
    do {
      page = await loadDuesPage(PERIOD, paged.at(-1) ?? null, size)
      expect(page.length).toBeLessThanOrEqual(size)
      paged.push(...page)
    } while (page.length === size)
    expect(paged.map((row) => [Number(row.case_id), caseDue(row)])).toEqual(whole)
  })

  it('an empty or cleared period lists nothing and counts nothing', async () => {
    const empty = [at(2025, 1, 1), at(2025, 1, 31)]
    for (const period of [empty, null, [empty[0], null]]) {
      expect([await loadDues(period), await loadDuesPage(period, null, 25), await loadDueTotals(period)]).toEqual([[], [], { count: 0, due: 0, total: 0, paid: 0 }])
    }
    expect(dueFigures(null, '₹').map((card) => card.value)).toEqual([0, '₹ 0', '₹ 0', '₹ 0'])
  })
})
