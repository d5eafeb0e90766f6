// The business reports' statements on a small fixture in a real database: each row of a table
// is one edge the figures must get right.
import { createApp, defineComponent, h, nextTick, type App, type Component } from 'vue'
import ElementPlus, { ElSelect } from 'element-plus'
import { getActivePinia } from 'pinia'
import { describe, expect, it, onTestFinished, vi } from 'vitest'
import { logger } from '../core/services/logger'
import { sql } from '../core/bridge'
import { dbExecute, dbSelect } from '../core/db'
import { STORAGE_KEYS } from '../core/services/browser-storage'
import { fullWalks } from '../testing/plans'
import { once, run, useSeedDatabase } from '../testing/seed-copy'
import {
  amountPaidPerDay, CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal,
  GetTotalIncome, incomeSplitPerDay, searchCasesByDate, searchPaymentByDate, searchPayments,
} from '@/cases'
import {
  getCaseWiseData, getReferrerBusinessCountByLabType, getReferrerBusinessPreview, getReferrerBusinessPreviewAllLabType,
  getReferrerByDate, getReferrerStatementTotals, refCountByLabType,
} from '@/patients'
import { analysisFigures, caseWiseTotals, dayEnd, dayStart, ledgerTotals, modalityShare, reportDepartments, sectionTotals, shareOf } from './business'
import BusinessAnalysis from './BusinessAnalysis.vue'
import CaseWiseShow from './CaseWiseShow.vue'
import DailyBusiness from './DailyBusiness.vue'
import PaymentAllList from './PaymentAllList.vue'
import ReferrerBusinessDateWise from './ReferrerBusinessDateWise.vue'
import ReferrerBusinessPrintPreview from './ReferrerBusinessPrintPreview.vue'
import { LIMIT } from '../testing/limits.mjs'

useSeedDatabase()

// A page mounted in the document with the store and Element Plus, as the program mounts it.
function mountPage(page: Component, props?: Record<string, unknown>, prepare?: (app: App) => void) {
  const element = document.createElement('div')
  document.body.appendChild(element)
  const app = createApp(page, props)
  app.use(getActivePinia()!).use(ElementPlus)
  prepare?.(app)
  app.mount(element)
  return {
    element,
    unmount: () => {
      app.unmount()
      element.remove()
    },
  }
}

const D1 = new Date(2026, 2, 10, 9, 0).getTime()
const day = (offset: number, hours = 9) => new Date(2026, 2, 10 + offset, hours, 0).getTime()

// Rates of four departments (one price with a fraction), two referrers and five cases.
const fixture = once(async () => {
  const rate = async (name: string, price: number, share: number, labType: string) =>
    (await dbExecute('INSERT INTO rate (rate_test_name, rate, share_amount, lab_type) VALUES (?, ?, ?, ?)', [name, price, share, labType])).lastInsertId
  const lab = await rate('CBC', 1000, 100, 'lab')
  const lipid = await rate('Lipid', 250.5, 30, 'lab')
  const usg = await rate('Abdomen', 500, 200, 'usg')
  const xray = await rate('Chest', 300, 50, 'xray')
  const ecg = await rate('ECG', 150, 20, 'ecg')
  await run(
    "INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, degree, active) VALUES (501, 'Dr.', 'Asha', 'Rao', 'MD', 'true')",
    "INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (502, '', 'Bimal', 'Sen', 'true')",
    "INSERT INTO patient (patient_id, title, first_name, last_name, sex, years, mobile) VALUES (701, 'Mr.', 'Kiran', 'Das', 'Male', 40, '9800000001')",
  )
  // case, referrer, time, status, discount type, items, money rows [department, paid, discount]
  const cases: Array<[number, number, number, string, string, number[], Array<[string, number, number]>]> = [
    [9001, 501, day(0, 9), 'no due', 'referrer', [lab, usg], [['lab', 850, 150], ['usg', 500, 0]]],
    [9002, 501, day(0, 12), 'due', 'centre', [lipid], [['lab', 100.6, 50.7]]],
    [9003, 501, day(0, 15), 'cancelled', '', [lab], [['lab', 0, 0]]],
    [9004, 502, day(1), 'due', '', [xray, ecg], [['xray', 300, 0]]],
    [9005, 599, day(1), 'no due', '', [lab], [['lab', 1000, 0]]],
  ]
  for (const [caseId, referrer, time, status, discountType, items, money] of cases) {
    await dbExecute(
      "INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, discount_type, payment_mode) VALUES (?, 701, ?, ?, ?, ?, 'cash')",
      [caseId, referrer, time, status, discountType],
    )
    for (const item of items) await dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT ?, rateid, rate FROM rate WHERE rateid = ?', [caseId, item])
    for (const [department, paid, discount] of money) await dbExecute('INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [caseId, department, paid, discount])
  }
  // The charge that 9001's collection paid.
  await dbExecute('UPDATE case_table SET collection_charges = 50 WHERE case_id = 9001')
  // case, time, kind, amount, mode, user
  const payments: Array<[number, number, string, number, string, number]> = [
    [9001, day(0, 9), 'income', 1350, 'cash', 1],
    [9001, day(0, 10), 'collection', 50, 'online', 1],
    [9002, day(0, 12), 'income', 100.6, 'insurance', 999],
    [9003, day(0, 15), 'income', 1000, 'upi', 1],
    [9003, day(1, 8), 'refund', 1000, 'cash', 1],
    [9003, day(1, 8), 'collection_refund', 80, 'cash', 1],
    [9004, dayEnd(day(1)), 'income', 300, 'tpa', 1],
    [9004, dayStart(day(2)), 'income', 0, 'cheque', 1],
    [9005, day(1), 'income', 1000, 'card', 1],
  ]
  for (const [caseId, time, kind, amount, mode, user] of payments) {
    await dbExecute(
      "INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by) VALUES (?, ?, ?, ?, ?, ?, 'desk')",
      [caseId, time, kind, amount, mode, user],
    )
  }
})

const dayOf = (offset: number) => ({ date1: dayStart(day(offset)), date2: dayEnd(day(offset)) })

describe('one day of payments', () => {
  it.each([
    // day, income less refunds (floored), split, collection less its refunds
    ['registration day', 0, 2450.6, { cash: 1350, card: 0, online: 1000, insurance: 100.6 }, 50],
    // refunds above the day's income; tpa at the last millisecond; collection refund alone
    ['refund day', 1, 300, { cash: 0, card: 1000, online: 0, insurance: 300 }, -80],
    ['next midnight: cheque only', 2, 0, { cash: 0, card: 0, online: 0, insurance: 0 }, 0],
    ['a future day', 30, 0, { cash: 0, card: 0, online: 0, insurance: 0 }, 0],
  ])('%s', async (_, offset, paid, split, collection) => {
    await fixture()
    const range = dayOf(offset)
    expect(await amountPaidPerDay(range)).toBeCloseTo(paid)
    expect(await incomeSplitPerDay(range)).toEqual(split)
    expect(await collectionPerDay(range)).toBe(collection)
  })

  it('lists a payment at 23:59:59.999 on its day and one at 00:00:00.000 on the next', async () => {
    await fixture()
    const kinds = async (offset: number) => (await searchPaymentByDate(dayOf(offset).date1, dayOf(offset).date2)).map((row) => `${row.case_id} ${row.mode}`).sort()
    expect(await kinds(1)).toContain('9004 tpa')
    expect(await kinds(1)).not.toContain('9004 cheque')
    expect(await kinds(2)).toEqual(['9004 cheque'])
  })
})

describe('the payment row', () => {
  // The ledger shows the time of the machine's zone, as every other page does.
  it.each([
    ['Asia/Kolkata', '10-03-2026', '09:05 PM'],
    ['America/New_York', '10-03-2026', '11:35 AM'],
    ['UTC', '10-03-2026', '03:35 PM'],
    ['Pacific/Auckland', '11-03-2026', '04:35 AM'],
  ])('carries the day and time in the zone %s, the operator, and only payments whose case, referrer and patient exist', async (tz, date, time) => {
    await fixture()
    const zone = process.env.TZ
    process.env.TZ = tz
    onTestFinished(() => void (process.env.TZ = zone))
    await dbExecute("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (9001, ?, 'income', 1, 'cash')", [Date.UTC(2026, 2, 10, 15, 35, 59, 999)])
    const [row] = await searchPayments({ fromdate: Date.UTC(2026, 2, 10, 15, 35), todate: Date.UTC(2026, 2, 10, 15, 36) })
    await dbExecute('DELETE FROM case_pay_history WHERE amount = 1')
    const [user] = await dbSelect('SELECT username FROM user WHERE userid = 1')
    expect([row?.Date, row?.Time, row?.operator_username, row?.first_name, row?.ref_first_name]).toEqual([date, time, user?.username, 'Kiran', 'Asha'])
    const all = await searchPayments({})
    expect(all.some((payment) => payment.case_id === 9005), 'the case of a deleted referrer').toBe(false)
    expect(all.find((payment) => payment.user_id === 999)?.operator_role, 'a user who no longer exists').toBe('')
  })

  it.each([
    [{ mode: 'tpa' }, ['9004 income']],
    [{ receipt: 'refund' }, ['9003 refund']],
    [{ refer_id: 502 }, ['9004 income', '9004 income']],
    [{ receipt: 'income', mode: 'cheque' }, ['9004 income']],
  ])('filters exactly by %o', async (filter, expected) => {
    await fixture()
    expect((await searchPayments(filter)).map((row) => `${row.case_id} ${row.pay_type}`).sort()).toEqual(expected)
  })
})

// After the filters above: its payments would match them.
describe('a payment by its mode and kind', () => {
  // kind, mode as stored, amount; the daily split (modes as stored) and the ledger's subtotals
  // (modes lower-cased) of its day
  const MODES: Array<[string, string, string, number, Partial<Record<'cash' | 'card' | 'online' | 'insurance', number>>, Partial<Record<'cashTotal' | 'upiTotal' | 'cardTotal', number>>]> = [
    ['online income', 'income', 'online', 70, { online: 70 }, { upiTotal: 70 }],
    ['cheque income', 'income', 'cheque', 45, {}, {}],
    ['tpa income', 'income', 'tpa', 19, { insurance: 19 }, {}],
    ['insurance income', 'income', 'insurance', 17, { insurance: 17 }, {}],
    ['"CASH" as typed', 'income', 'CASH', 11, {}, { cashTotal: 11 }],
    ['"Card" as typed', 'income', 'Card', 23, {}, { cardTotal: 23 }],
    ['an online refund', 'refund', 'online', 5, {}, { upiTotal: -5 }],
    ['an online collection charge', 'collection', 'online', 7, {}, { upiTotal: 7 }],
  ]
  const modes = once(async () => {
    await fixture()
    await run("INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, payment_mode) VALUES (9400, 701, 502, " + day(8) + ", 'no due', 'cash')")
    for (const [index, [, kind, mode, amount]] of MODES.entries()) {
      await dbExecute("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id) VALUES (9400, ?, ?, ?, ?, 1)", [day(9 + index), kind, amount, mode])
    }
  })

  it.each(MODES.map((row, index) => [...row, index] as const))('%s', async (_, kind, mode, amount, split, subtotals, index) => {
    await modes()
    const range = dayOf(9 + index)
    expect(await incomeSplitPerDay(range)).toEqual({ cash: 0, card: 0, online: 0, insurance: 0, ...split })
    const totals = ledgerTotals(await searchPayments({ fromdate: range.date1, todate: range.date2 }))
    expect({ cashTotal: totals.cashTotal, upiTotal: totals.upiTotal, cardTotal: totals.cardTotal }).toEqual({ cashTotal: 0, upiTotal: 0, cardTotal: 0, ...subtotals })
    expect([totals.totalIncome, totals.totalRefund], `${kind} ${mode}`).toEqual(kind === 'refund' ? [0, amount] : [amount, 0])
  })
})

describe("the day's cases", () => {
  it('lists each case once with the bill\'s total and its sums cut to integers, a cancelled one as such', async () => {
    await fixture()
    const rows = await searchCasesByDate(dayOf(0).date1, dayOf(0).date2)
    const shown = Object.fromEntries(rows.map((row) => [row.case_id, [row.total, row.paid, row.discount, row.status]]))
    expect(shown).toEqual({
      9001: [1500, 1350, 150, 0],
      9002: [250, 100.6, 50.7, 250 - 100 - 50],
      9003: [1000, 0, 0, 'cancelled'],
    })
  })
})

describe('a day change on the daily page', () => {
  // The statements go one by one: the table in view is asked for first, the figures next, and
  // the table in the other tab last, so the rows in view do not wait behind the rest.
  it('asks for the shown table first, then the figures, then the hidden table', async () => {
    await fixture()
    const { element, unmount } = mountPage(DailyBusiness)
    const counter = (test: string, name: string) => Number(element.querySelector<HTMLElement>(`[data-test=${test}]`)?.dataset[name])
    const select = vi.spyOn(sql, 'select')
    const kind = (query: string) =>
      query.includes('EXISTS (SELECT 1 FROM case_lab') ? 'cases' : query.includes('INNER JOIN case_pay_history cph') ? 'payments' : 'figures'
    async function previousDay(): Promise<string[]> {
      const before = [counter('daily-page', 'fetches'), counter('day-cases', 'loads'), counter('day-payments', 'loads')]
      select.mockClear()
      element.querySelector<HTMLElement>('[data-test=previous-day]')!.click()
      await vi.waitFor(() =>
        expect([counter('daily-page', 'fetches'), counter('day-cases', 'loads'), counter('day-payments', 'loads')].every((now, i) => now > before[i]!)).toBe(true),
        { timeout: LIMIT.step },
      )
      return select.mock.calls.map(([, query]) => query).filter((query) => query !== 'SELECT 1').map(kind)
    }
    try {
      await vi.waitFor(() => expect(counter('daily-page', 'fetches') > 0 && counter('day-cases', 'loads') > 0 && counter('day-payments', 'loads') > 0).toBe(true), { timeout: LIMIT.step })
      expect(await previousDay()).toEqual(['cases', 'figures', 'figures', 'figures', 'payments'])
      element.querySelector<HTMLElement>('#tab-transactions')!.click()
      await nextTick()
      expect(await previousDay()).toEqual(['payments', 'figures', 'figures', 'figures', 'cases'])
    } finally {
      select.mockRestore()
      unmount()
    }
  })
})

describe('business analysis of a period', () => {
  it.each([
    // period, cases not cancelled, billing, income, refund, departments [type, items, price, discount, paid]
    ['the first day', 0, 0, 2, 1750, 2450.6, 1000, [['lab', 2, 1250.5, 200.7, 950.6], ['usg', 1, 500, 0, 500]]],
    // the xray case's ecg item has no money row; the deleted referrer's case still counts
    ['the second day', 1, 1, 2, 1450, 1300, 0, [['ecg', 1, 150, null, null], ['lab', 1, 1000, 0, 1000], ['xray', 1, 300, 0, 300]]],
  ] as const)('%s', async (_, first, last, cases, billing, income, refund, departments) => {
    await fixture()
    const [from, to] = [dayStart(day(first)), dayEnd(day(last))]
    const figures = analysisFigures({
      business: await ForBusinessAnalysis(from, to),
      departments: await CaseTypeBusinessAnalysis(from, to),
      count: await GetAllCasesCount(from, to),
      refund: await GetRefundTotal(from, to),
      income: await GetTotalIncome(from, to),
    })
    expect([figures.calTotal, figures.calTotalRate, figures.calTotalPaid, figures.calRefund]).toEqual([cases, billing, income, refund])
    const rows = await CaseTypeBusinessAnalysis(from, to)
    expect(rows.map((row) => [row.lab_type, row.count_lab, row.total_rate, row.sum_discount, row.sum_paid])).toEqual(departments)
  })
})

// One day where cases hold several items of a department, and one is cancelled.
const severalItems = once(async () => {
  await fixture()
  const cases: Array<[number, string, string[]]> = [
    [9401, 'due', ['CBC', 'Lipid', 'Abdomen']],
    [9402, 'no due', ['CBC', 'Lipid']],
    [9403, 'cancelled', ['CBC', 'Abdomen']],
  ]
  for (const [caseId, status, tests] of cases) {
    await dbExecute("INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, discount_type, payment_mode) VALUES (?, 701, 501, ?, ?, '', 'cash')", [caseId, day(12), status])
    for (const test of tests) await dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT ?, rateid, rate FROM rate WHERE rate_test_name = ?', [caseId, test])
  }
})

describe('case counts where cases hold several items', () => {
  const period = () => [dayStart(day(12)), dayEnd(day(12))] as const

  it('the analysis counts cases, not items, and leaves the cancelled case out', async () => {
    await severalItems()
    const [from, to] = period()
    const figures = analysisFigures({ business: await ForBusinessAnalysis(from, to), departments: await CaseTypeBusinessAnalysis(from, to), count: await GetAllCasesCount(from, to), refund: [], income: [] })
    expect(figures.calTotal).toBe(2)
    const rows = await CaseTypeBusinessAnalysis(from, to)
    // department, cases, items, share of the cases
    expect(rows.map((row) => [row.lab_type, row.case_count, row.count_lab, modalityShare(row, figures.calTotal)])).toEqual([['lab', 2, 4, 100], ['usg', 1, 1, 50]])
  })

  it('the case-wise report counts each case once, marks the cancelled one and leaves it out of the money', async () => {
    await severalItems()
    const [start, end] = period()
    const lab = await getCaseWiseData(start, end, 'lab')
    expect(lab.map((row) => row.case_id)).toEqual([9403, 9402, 9401])
    expect(caseWiseTotals(lab)).toMatchObject({ totalRate: 1250 + 1250, totalDue: 1250 + 1250 })
    const { element, unmount } = mountPage(CaseWiseShow, { getData: { start_date: start, end_date: end, caseTypes: reportDepartments([]) } })
    try {
      await vi.waitFor(() => expect(element.querySelector('[data-test=case-wise-report][data-loaded=true]')).not.toBeNull(), { timeout: LIMIT.step })
      await nextTick()
      const figure = (label: string) => element.querySelector(`[data-figure="${label}"] strong`)?.textContent
      expect([figure('Lab Cases'), figure('USG Cases'), figure('Total Cases')]).toEqual(['3', '2', '3'])
      const lab = element.querySelector('[data-department=Lab]')!
      await vi.waitFor(() => expect(lab.querySelectorAll('tbody tr').length).toBe(3), { timeout: LIMIT.step })
      // Newest first: 9403, the cancelled case, is the first row.
      expect([...lab.querySelectorAll('tbody tr')].map((row) => row.querySelector('[data-test=due]')?.textContent)).toEqual(['Cancelled', '₹1,250.00', '₹1,250.00'])
      expect(lab.querySelector('[data-test=department-totals]')?.textContent?.replace(/\s+/g, ' ')).toContain('Total Billed ₹2,500.00')
    } finally {
      unmount()
    }
  })
})

describe('referrer business', () => {
  const period = () => [dayStart(day(0)), dayEnd(day(1))] as const

  it("counts each referrer's cases, cancelled included, and leaves out a deleted referrer's", async () => {
    await fixture()
    const rows = await getReferrerByDate(...period())
    expect(rows.map((row) => [row.referrer_id, row.count_case]).sort()).toEqual([[501, 3], [502, 1]])
  })

  it('binds the end before the start: a period of two days finds what a swapped binding would not', async () => {
    await fixture()
    const [start, end] = period()
    expect((await getReferrerBusinessPreview(501, start, end, 'lab')).map((row) => row.case_id)).toEqual([9003, 9002, 9001])
    expect(await getReferrerBusinessPreview(501, end, start, 'lab')).toEqual([])
    expect((await getReferrerBusinessCountByLabType(501, start, end, 'lab'))[0]?.lab_type_count).toBe(3)
    expect((await refCountByLabType(501, start, end)).map((row) => `${row.lab_type}(${row.lab_type_count})`)).toEqual(['lab(3)', 'usg(1)'])
  })

  it('shares: a referrer discount above the share gives 0, a centre discount leaves it, a cancelled case gives none', async () => {
    await fixture()
    const rows = await getReferrerBusinessPreviewAllLabType(501, ...period())
    expect(rows.map((row) => [row.case_id, row.lab_type, shareOf(row)])).toEqual([
      [9003, 'lab', 0], [9002, 'lab', 30], [9001, 'lab', 0], [9001, 'usg', 200],
    ])
    // integer parts per value; the cancelled case in no total
    expect(sectionTotals(rows)).toEqual({ price: 1000 + 250 + 500, discount: 150 + 50, collected: 850 + 100 + 500, share: 230, due: 1750 - 200 - 1450 })
  })
})

// A referrer whose fractions differ cut per row from cut per sum: 10.6 + 20.7 paid is 30 cut
// per row, 31 cut once; a referrer discount of 5.5 on a share of 3 leaves 0, not -2.5.
// Another whose discounts in USG and X-ray put the header's discount above the lab section's.
const fractions = once(async () => {
  await fixture()
  await run(
    "INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (504, 'Dr.', 'Dev', 'Nair', 'true'), (505, 'Dr.', 'Esha', 'Pal', 'true')",
    "INSERT INTO rate (rate_test_name, rate, share_amount, lab_type) VALUES ('Smear', 50, 3, 'lab'), ('Pelvis', 400, 200.5, 'usg'), ('Spine', 300, 50, 'xray')",
  )
  // case, referrer, day, status, discount type, tests, money rows [test's department, paid, discount]
  const cases: Array<[number, number, number, string, string, string[], Array<[string, number, number]>]> = [
    [9201, 504, 6, 'no due', 'referrer', ['Smear'], [['lab', 10.6, 5.5]]],
    [9202, 504, 6, 'due', 'centre', ['Pelvis'], [['usg', 20.7, 0.9]]],
    [9203, 504, 6, 'cancelled', 'centre', ['Spine'], [['xray', 300.9, 0]]],
    [9301, 505, 7, 'due', 'centre', ['CBC', 'Abdomen', 'Chest'], [['lab', 800, 100.4], ['usg', 400, 60], ['xray', 200, 25.9]]],
    [9302, 505, 7, 'cancelled', 'centre', ['CBC'], [['lab', 0, 40]]],
  ]
  for (const [caseId, referrer, offset, status, discountType, tests, money] of cases) {
    await dbExecute("INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, discount_type, payment_mode) VALUES (?, 701, ?, ?, ?, ?, 'cash')", [caseId, referrer, day(offset), status, discountType])
    for (const test of tests) await dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT ?, rateid, rate FROM rate WHERE rate_test_name = ?', [caseId, test])
    for (const [department, paid, discount] of money) await dbExecute('INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [caseId, department, paid, discount])
  }
})

describe("the statement header's totals", () => {
  it.each([
    ['cases of two days, a referrer discount above a share, a fraction and a cancelled case', 501, day(0), day(1), { collected: 1450, discount: 200, share: 230 }],
    ['a department without a money row', 502, day(1), day(1), { collected: 300, discount: 0, share: 70 }],
    ['fractions cut per row, a share not below 0, a cancelled case', 504, day(6), day(6), { collected: 10 + 20, discount: 5 + 0, share: 0 + 200.5 }],
    // lab 100.4, usg 60 and xray 25.9 cut to 100 + 60 + 25; the cancelled case's 40 left out
    ['discounts in three departments', 505, day(7), day(7), { collected: 800 + 400 + 200, discount: 100 + 60 + 25, share: 100 + 200 + 50 }],
    ['a period without cases', 501, day(3), day(4), { collected: 0, discount: 0, share: 0 }],
  ])('sums %s as the rows of every department do', async (_, referrer, from, to, expected) => {
    await fractions()
    const [start, end] = [dayStart(from), dayEnd(to)]
    const totals = await getReferrerStatementTotals(referrer, start, end)
    expect(totals).toEqual(expected)
    const { collected, discount, share } = sectionTotals(await getReferrerBusinessPreviewAllLabType(referrer, start, end))
    expect(totals, 'the sums the page made of the rows').toEqual({ collected, discount, share })
  })
})

describe('the statement page', () => {
  // The header's discount is every department's; each section's "Total discount:" row its own.
  it("writes every department's discount in the header and the lab one in the lab section", async () => {
    await fractions()
    const { element, unmount } = mountPage(ReferrerBusinessPrintPreview, { getData: { referrer_id: 505, start_date: dayStart(day(7)), end_date: dayEnd(day(7)) } })
    const text = (selector: string) => [...element.querySelectorAll(selector)].map((node) => node.textContent?.replace(/\s+/g, ' ').trim())
    const cells = (selector: string) => [...element.querySelectorAll(selector)].map((row) => [...row.children].map((cell) => cell.textContent?.trim()).filter(Boolean).join(' '))
    try {
      await vi.waitFor(() => expect(element.querySelector('[data-test=statement][data-loaded=true]')).not.toBeNull(), { timeout: LIMIT.step })
      await nextTick()
      expect(text('[data-test=statement-totals]')).toEqual(['Total amount collected : 1400 Total Discount: 185 Total revenue share: 350'])
      expect(cells('[data-section=lab] tr.totals')).toEqual(['Total discount: 100', 'Total Due: 100', 'Total Amount: 800 100'])
      expect(cells('[data-section=usg] tr.totals')).toEqual(['Total discount: 60', 'Total Due: 40', 'Total Amount: 400 200'])
    } finally {
      unmount()
    }
  })
})

describe('case-wise report', () => {
  it('lists every case of a department whatever its referrer, and a cancelled one owes nothing', async () => {
    await fixture()
    const [start, end] = [dayStart(day(0)), dayEnd(day(1))]
    const lab = await getCaseWiseData(start, end, 'lab')
    expect(lab.map((row) => [row.case_id, row.ref_first_name ?? null])).toEqual([[9005, null], [9003, 'Asha'], [9002, 'Asha'], [9001, 'Asha']])
    // The cancelled 9003 is listed but its price counts in no total.
    expect(caseWiseTotals(lab)).toEqual({ totalRate: 1000 + 250 + 1000, totalDiscount: 200, totalPaid: 1000 + 100 + 850, totalDue: 0 + 100 + 0 })
    expect((await getCaseWiseData(start, end, 'usg')).map((row) => row.case_id)).toEqual([9001])
  })

  // Asked one after another, each department waited for its own pass of the database queue.
  it('asks for every department in one pass of the queue and shows the tables in the fixed order', async () => {
    await fixture()
    const select = vi.spyOn(sql, 'select')
    // Each pass of the queue tells the program log it starts.
    const passes = vi.spyOn(logger, 'info')
    const { element, unmount } = mountPage(CaseWiseShow, { getData: { start_date: dayStart(day(0)), end_date: dayEnd(day(1)), caseTypes: reportDepartments([]) } })
    try {
      await vi.waitFor(() => expect(element.querySelector('[data-test=case-wise-report][data-loaded=true]')).not.toBeNull(), { timeout: LIMIT.step })
      await nextTick()
      const queries = select.mock.calls.map(([, query]) => query)
      expect(passes.mock.calls.filter(([message]) => message.startsWith('Processing '))).toHaveLength(1)
      expect(queries.filter((query) => query === 'SELECT 1')).toHaveLength(1)
      expect(queries.filter((query) => query !== 'SELECT 1')).toHaveLength(5)
      expect([...element.querySelectorAll('[data-department]')].map((table) => table.getAttribute('data-department'))).toEqual(['Lab', 'USG', 'X-Ray'])
      // 9001 is in the lab and USG tables, one case.
      expect(element.querySelector('[data-figure="Total Cases"] strong')?.textContent).toBe('5')
    } finally {
      select.mockRestore()
      passes.mockRestore()
      unmount()
    }
  })
})

describe('the currency each page shows', () => {
  // The ledger, the daily page and the analysis fall back to "₹"; the statement and the
  // case-wise figures show no symbol when none is stored.
  const PAGES: Record<string, { page: Component; props?: Record<string, unknown>; ready: string; money: string }> = {
    ledger: { page: PaymentAllList, ready: '[data-test=payments-page]:not([data-searches="0"])', money: '[data-figure="Total Refunds"] strong' },
    daily: { page: DailyBusiness, ready: '[data-test=daily-page]:not([data-fetches="0"])', money: '.list-figure strong' },
    analysis: { page: BusinessAnalysis, ready: '[data-test=analysis-page]:not([data-computations="0"])', money: '[data-figure="Total Billing"] strong' },
    statement: {
      page: ReferrerBusinessPrintPreview,
      props: { getData: { referrer_id: 505, start_date: dayStart(day(7)), end_date: dayEnd(day(7)) } },
      ready: '[data-test=statement][data-loaded=true]',
      money: '[data-test=statement-totals]',
    },
    'case-wise': {
      page: CaseWiseShow,
      props: { getData: { start_date: dayStart(day(0)), end_date: dayEnd(day(1)), caseTypes: reportDepartments([]) } },
      ready: '[data-test=case-wise-report][data-loaded=true]',
      money: '[data-figure="Total Collection"] strong',
    },
  }
  it.each([
    ['ledger', null, /^- ₹ \d/],
    ['daily', null, /^₹ \d/],
    ['analysis', null, /^₹ \d/],
    ['statement', null, /^Total amount collected : 1400 Total Discount: 185 /],
    ['case-wise', null, /^[\d,]+$/],
    ['ledger', 'Rs', /^- Rs \d/],
    ['daily', 'Rs', /^Rs \d/],
    ['analysis', 'Rs', /^Rs \d/],
    ['statement', 'Rs', /^Total amount collected : Rs 1400 Total Discount: Rs 185 /],
    ['case-wise', 'Rs', /^Rs [\d,]+$/],
  ] as const)('%s, stored symbol "%s"', async (name, symbol, shown) => {
    await fractions()
    const { page, props, ready, money } = PAGES[name]!
    if (symbol) localStorage.setItem(STORAGE_KEYS.centreCurrencySymbol, symbol)
    let view: ReturnType<typeof mountPage> | undefined
    try {
      view = mountPage(page, props)
      const { element } = view
      await vi.waitFor(() => expect(element.querySelector(ready)).not.toBeNull(), { timeout: LIMIT.step })
      await nextTick()
      expect(element.querySelector(money)?.textContent?.replace(/\s+/g, ' ').trim()).toMatch(shown)
    } finally {
      localStorage.removeItem(STORAGE_KEYS.centreCurrencySymbol)
      view?.unmount()
    }
  })
})

describe('the ledger page', () => {
  // A letter typed draws the page again: its select filters (every referrer among them) must
  // not draw their options again with it.
  it('draws none of its select filters\' options again for a letter of the free text', async () => {
    await fixture()
    let optionDrawings = 0
    const CountedSelect = defineComponent({
      inheritAttrs: false,
      setup: (_, { attrs, slots }) => () =>
        h(ElSelect, attrs, {
          ...slots,
          default: () => {
            optionDrawings += 1
            return slots.default?.()
          },
        }),
    })
    const { element, unmount } = mountPage(PaymentAllList, undefined, (app) => app.component('ElSelect', CountedSelect))
    try {
      const root = () => element.querySelector<HTMLElement>('[data-test=payments-page]')!
      await vi.waitFor(() => expect(root().dataset.searches).toBe('1'), { timeout: LIMIT.step })
      element.querySelector<HTMLElement>('[data-period=all]')!.click()
      await vi.waitFor(() => expect(root().dataset.searches).toBe('2'), { timeout: LIMIT.step })
      const count = () => element.querySelector('[data-test=transaction-count]')?.textContent?.trim()
      const all = count()
      expect(optionDrawings).toBeGreaterThan(0)
      const before = optionDrawings
      const box = element.querySelector<HTMLInputElement>('[data-test=free-text] input')!
      box.value = '9004'
      box.dispatchEvent(new Event('input', { bubbles: true }))
      await vi.waitFor(() => expect(count()).toBe('2 Transactions'))
      expect(all).not.toBe('2 Transactions')
      await nextTick()
      expect(optionDrawings).toBe(before)
    } finally {
      unmount()
    }
  })
})

describe('plans', () => {
  // The statements the pages run for a period or a day: none may walk the case or payment tables.
  it.each([
    ['a walk of the payments under an alias', 'SELECT cph.amount FROM case_pay_history cph WHERE cph.amount > ?', ['SCAN cph']],
    ['a walk of the cases under AS and an alias of its own', 'SELECT k.case_id FROM patient p INNER JOIN case_table AS k ON k.patient_id = p.patient_id WHERE k.collection_charges > ?', ['SCAN k']],
    ['a walk of the payments under their own name', 'SELECT COUNT(*) AS n FROM case_pay_history WHERE amount > ?', ['SCAN case_pay_history']],
    ['nothing where only the items are walked', 'SELECT c.case_id FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id WHERE cl.applied_rate > ?', []],
  ])('the guard finds %s', async (_, query, found) => {
    await fixture()
    expect((await fullWalks(query, [0])).map((step) => step.replace(/ USING .*/, ''))).toEqual(found)
  })

  it.each([
    ['ledger', 'searchPayments'],
    ['day payments', 'searchPaymentByDate'],
    ['day cases', 'searchCasesByDate'],
    ['analysis', 'analysis'],
    ['referrers', 'getReferrerByDate'],
    ['statement', 'statement'],
    ['case-wise', 'getCaseWiseData'],
  ])('%s', async (_, which) => {
    await fixture()
    const select = vi.spyOn(sql, 'select')
    const [from, to] = [dayStart(D1), dayEnd(D1)]
    if (which === 'searchPayments') await searchPayments({ fromdate: from, todate: to })
    if (which === 'searchPaymentByDate') await searchPaymentByDate(from, to)
    if (which === 'searchCasesByDate') await searchCasesByDate(from, to)
    if (which === 'analysis') for (const run of [ForBusinessAnalysis, CaseTypeBusinessAnalysis, GetAllCasesCount, GetRefundTotal, GetTotalIncome]) await run(from, to)
    if (which === 'getReferrerByDate') await getReferrerByDate(from, to)
    if (which === 'statement') {
      await getReferrerBusinessPreviewAllLabType(501, from, to)
      await getReferrerStatementTotals(501, from, to)
      await getReferrerBusinessPreview(501, from, to, 'lab')
      await getReferrerBusinessCountByLabType(501, from, to, 'lab')
      await refCountByLabType(501, from, to)
    }
    if (which === 'getCaseWiseData') await getCaseWiseData(from, to, 'lab')
    const captured = select.mock.calls.map(([, query, values]) => [query, values] as const)
    select.mockRestore()
    expect(captured.length).toBeGreaterThan(0)
    for (const [query, values] of captured) expect(await fullWalks(query, values as unknown[]), query).toEqual([])
  })
})

describe('a long statement', () => {
  // 90 lab cases of one referrer on one day: more than a section draws on screen.
  const many = once(async () => {
    await fixture()
    await run("INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (503, 'Dr.', 'Chitra', 'Iyer', 'true')")
    for (let i = 0; i < 90; i++) {
      const caseId = 9100 + i
      await dbExecute("INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, payment_mode) VALUES (?, 701, 503, ?, 'no due', 'cash')", [caseId, day(5, 8) + i * 60_000])
      await dbExecute('INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT ?, rateid, rate FROM rate WHERE rate_test_name = ?', [caseId, 'CBC'])
      await dbExecute("INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, 'lab', 1000, 0)", [caseId])
    }
  })

  it('draws the cases in view on screen and prints every case', async () => {
    await many()
    const { element, unmount } = mountPage(ReferrerBusinessPrintPreview, { getData: { referrer_id: 503, start_date: dayStart(day(5)), end_date: dayEnd(day(5)) } })
    try {
      await vi.waitFor(() => expect(element.querySelector('[data-test=statement][data-loaded=true]')).not.toBeNull(), { timeout: LIMIT.step })
      await nextTick()
      const drawn = element.querySelectorAll('[data-section=lab] [data-case]').length
      expect(drawn).toBeGreaterThan(0)
      expect(drawn).toBeLessThan(90)
      expect(element.querySelector('[data-section=lab] h4')?.textContent).toBe('Lab (90)')
      expect(element.querySelector('[data-section=lab] [data-test=section-total]')?.textContent).toMatch(/Total Amount:\s*90000/)
      // The print frame as it is written; its print call does nothing here.
      const settings = (window as unknown as { happyDOM: { settings: { enableIframePageLoading: boolean } } }).happyDOM.settings
      settings.enableIframePageLoading = true
      let frame: HTMLIFrameElement | undefined
      const watcher = new MutationObserver(() => {
        frame = document.querySelector('iframe') ?? frame
        if (frame?.contentWindow) frame.contentWindow.print = () => {}
      })
      watcher.observe(document.body, { childList: true })
      element.querySelector<HTMLElement>('[data-test=print]')!.click()
      await vi.waitFor(() => expect(frame?.contentDocument?.body?.innerHTML ?? '').toContain('data-case'), { timeout: LIMIT.step })
      watcher.disconnect()
      settings.enableIframePageLoading = false
      const printed = frame!.contentDocument!.body
      const cases = [...printed.querySelectorAll('[data-section=lab] tr[data-case]')]
      expect(cases.map((row) => Number(row.getAttribute('data-case')))).toEqual(Array.from({ length: 90 }, (_, i) => 9189 - i))
      expect(cases.map((row) => row.firstElementChild?.textContent)).toEqual(Array.from({ length: 90 }, (_, i) => String(i + 1)))
      // Once printed, the screen goes back to its window.
      expect(element.querySelectorAll('[data-section=lab] [data-case]').length).toBe(drawn)
    } finally {
      unmount()
    }
  })
})

describe('the referrer list', () => {
  // A row's period menu costs more to draw than the row: it is made when opened, for that row only.
  it('makes no period menu with its rows, and the opened row\'s menu lists every period', async () => {
    await fixture()
    const periods = [
      { text: 'Two days', start_date: dayStart(day(0)), end_date: dayEnd(day(1)) },
      { text: 'First day', start_date: dayStart(day(0)), end_date: dayEnd(day(0)) },
    ]
    const { element, unmount } = mountPage(ReferrerBusinessDateWise, { getInputData: periods[0], getAllDatesData: periods })
    const items = () => [...document.querySelectorAll('.el-dropdown-menu__item')].map((item) => item.textContent?.trim())
    try {
      await vi.waitFor(() => expect(element.querySelectorAll('[data-test=period-menu]').length).toBeGreaterThan(1), { timeout: LIMIT.step })
      expect(items()).toEqual([])
      element.querySelector<HTMLElement>('[data-test=period-menu]')!.click()
      await vi.waitFor(() => expect(items()).toEqual(['View statement for:', 'Two days', 'First day']), { timeout: LIMIT.step })
    } finally {
      unmount()
    }
  })

  it('counts one doctor of the period in the singular', async () => {
    await fixture()
    const period = { text: 'First day', start_date: dayStart(day(0)), end_date: dayEnd(day(0)) }
    const { element, unmount } = mountPage(ReferrerBusinessDateWise, { getInputData: period, getAllDatesData: [period] })
    try {
      await vi.waitFor(() => expect(element.querySelectorAll('[data-test=doctor]').length).toBe(1), { timeout: LIMIT.step })
      expect(element.querySelector('[data-test=active-doctors]')?.textContent?.trim()).toBe('1 Active Doctor')
    } finally {
      unmount()
    }
  })
})
