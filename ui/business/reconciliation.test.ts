// The business reports agree with each other and with the bills, day by day and over the whole
// period, on a period of cases booked through the case writers at their own times.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { dbSelect, type Row } from '../core/db'
import { useSeedDatabase } from '../testing/seed-copy'
import { addCase, addRate, addReferrer, BUSINESS_DEPARTMENTS, bookBusinessDays, testSeed } from '../testing/laboratory'
import {
  amountPaidPerDay, billTotals, CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal,
  GetTotalIncome, incomeSplitPerDay, itemsTotal, searchPaymentByDate, searchPayments,
} from '@/cases'
import { getCaseWiseData, getReferrerBusinessPreviewAllLabType, getReferrerByDate, getReferrerStatementTotals } from '@/patients'
import { amountOf, wholeDayBounds } from '../core/lists/list-kit'
import { analysisFigures, caseWiseTotals, CASE_TYPES, dayEnd, dayStart, ledgerPresetRange, ledgerTotals, sectionTotals } from './business'
import { loadKpiMetrics } from './dashboard/dashboard'
import { loadDues, outstandingDues } from './dues/dues'
import { scaled } from '../testing/limits.mjs'

useSeedDatabase()

const CASES = Number(process.env.OSTREL_RECONCILIATION_CASES ?? 3000)
const DAYS = 60
const seed = testSeed()
const START = new Date(2026, 0, 5).getTime()
const DAY = 86_400_000
let booked: { firstCase: number; lastCase: number; end: number }

beforeAll(async () => {
  console.info(`business reconciliation seed ${seed} (set OSTREL_SEED to repeat)`)
  vi.useFakeTimers({ toFake: ['Date'] })
  try {
    booked = await bookBusinessDays({ cases: CASES, days: DAYS, seed, start: START, clock: (moment) => vi.setSystemTime(moment) })
  } finally {
    vi.useRealTimers()
  }
}, scaled(1_800_000))
afterAll(() => vi.useRealTimers())

const sum = (rows: Row[], read: (row: Row) => number) => rows.reduce((total, row) => total + read(row), 0)
const kindTotal = (rows: Row[], kind: string) => sum(rows.filter((row) => row.pay_type === kind), (row) => amountOf(row.amount))

// The period's figures of every report, read for a range of registration (or payment) days.
async function reportsOf(from: number, to: number) {
  const analysis = analysisFigures({
    business: await ForBusinessAnalysis(from, to),
    departments: await CaseTypeBusinessAnalysis(from, to),
    count: await GetAllCasesCount(from, to),
    refund: await GetRefundTotal(from, to),
    income: await GetTotalIncome(from, to),
  })
  const caseWise = { billed: 0, discount: 0, collected: 0, due: 0 }
  for (const department of BUSINESS_DEPARTMENTS) {
    // The five departments of the report, then the other one through the same statement.
    const rows = await getCaseWiseData(from, to, department)
    const totals = caseWiseTotals(rows)
    caseWise.billed += totals.totalRate
    caseWise.discount += totals.totalDiscount
    caseWise.collected += totals.totalPaid
    caseWise.due += totals.totalDue
  }
  const referrers = await getReferrerByDate(from, to)
  // What each statement's rows sum to, and what its header shows.
  const statementRows = { collected: 0, share: 0 }
  const statementHeaders = { collected: 0, discount: 0, share: 0 }
  for (const referrer of referrers) {
    const id = Number(referrer.referrer_id)
    const rows = sectionTotals(await getReferrerBusinessPreviewAllLabType(id, from, to))
    statementRows.collected += rows.collected
    statementRows.share += rows.share
    const header = await getReferrerStatementTotals(id, from, to)
    statementHeaders.collected += header.collected
    statementHeaders.discount += header.discount
    statementHeaders.share += header.share
  }
  const cases = await billsOf(from, to)
  const listedDues = outstandingDues(await loadDues([from, to]))
  return { analysis, caseWise, referredCases: sum(referrers, (row) => amountOf(row.count_case)), statementRows, statementHeaders, listedDues, unreferred: await unreferredOf(from, to), ...cases }
}

// The cases of the period whose referrer row is gone: in no referrer's list or statement.
async function unreferredOf(from: number, to: number) {
  const [row] = await dbSelect(
    `SELECT COUNT(DISTINCT c.case_id) AS cases,
       COALESCE(SUM(CASE WHEN c.case_status <> 'cancelled' THEN CAST(m.paid AS INTEGER) END), 0) AS collected,
       COALESCE(SUM(CASE WHEN c.case_status <> 'cancelled' THEN CAST(m.discount AS INTEGER) END), 0) AS discount
     FROM case_table c LEFT JOIN case_lab_pay m ON m.case_id = c.case_id
     WHERE c.case_date >= ? AND c.case_date <= ? AND NOT EXISTS (SELECT 1 FROM referrer ref WHERE ref.referrer_id = c.referrer_id)`,
    [from, to],
  )
  return { cases: Number(row?.cases), collected: Number(row?.collected), discount: Number(row?.discount) }
}

// Payments of a time range the ledger cannot list: their case's referrer row is gone.
const unlistedPayments = (from: number, to: number) =>
  dbSelect(
    `SELECT h.pay_type, h.amount, h.mode FROM case_pay_history h INNER JOIN case_table c ON c.case_id = h.case_id
     WHERE h.pay_date_time >= ? AND h.pay_date_time <= ? AND NOT EXISTS (SELECT 1 FROM referrer ref WHERE ref.referrer_id = c.referrer_id)`,
    [from, to],
  )

// Each case's bill from its stored rows: what it received net of refunds, and its balance.
async function billsOf(from: number, to: number) {
  const cases = await dbSelect('SELECT case_id, case_status, collection_charges FROM case_table WHERE case_date >= ? AND case_date <= ?', [from, to])
  const byCase = async (query: string) => {
    const grouped = new Map<number, Row[]>()
    for (const row of await dbSelect(query, [from, to])) grouped.set(Number(row.case_id), [...(grouped.get(Number(row.case_id)) ?? []), row])
    return grouped
  }
  const inPeriod = 'case_id IN (SELECT case_id FROM case_table WHERE case_date >= ? AND case_date <= ?)'
  const items = await byCase(`SELECT cl.case_id, r.lab_type, COALESCE(cl.applied_rate, r.rate) AS price FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.${inPeriod}`)
  const money = await byCase(`SELECT case_id, discount FROM case_lab_pay WHERE ${inPeriod}`)
  const payments = await byCase(`SELECT case_id, pay_type, amount FROM case_pay_history WHERE ${inPeriod}`)
  let billsPaid = 0
  let billsDue = 0
  for (const stored of cases) {
    const id = Number(stored.case_id)
    const bill = billTotals({
      itemsTotal: itemsTotal((items.get(id) ?? []) as never),
      discount: sum(money.get(id) ?? [], (row) => amountOf(row.discount)),
      collectionCharges: stored.collection_charges,
      payments: (payments.get(id) ?? []) as never,
      cancelled: stored.case_status === 'cancelled',
    })
    billsPaid += bill.amountPaidCase
    billsDue += bill.balance
  }
  return { billsPaid, billsDue, cancelledCases: cases.filter((stored) => stored.case_status === 'cancelled').length }
}

describe('business reconciliation', () => {
  it('booked the edges the reports must agree on', async () => {
    const payments = (await dbSelect('SELECT h.pay_date_time AS at, h.pay_type AS kind, h.amount FROM case_pay_history h WHERE h.case_id >= ?', [booked.firstCase]))
      .map((row) => ({ at: Number(row.at), kind: String(row.kind), amount: amountOf(row.amount) }))
    expect(payments.some((row) => row.at === dayEnd(row.at)), 'a payment at 23:59:59.999').toBe(true)
    expect(payments.some((row) => row.at === dayStart(row.at) && payments.some((other) => other.at === row.at - 1)), 'one at 00:00:00.000 of the next day').toBe(true)
    const byDay = new Map<number, { collection: number; refunded: number }>()
    for (const row of payments) {
      const day = byDay.get(dayStart(row.at)) ?? { collection: 0, refunded: 0 }
      if (row.kind === 'collection') day.collection += row.amount
      if (row.kind === 'collection_refund') day.refunded += row.amount
      byDay.set(dayStart(row.at), day)
    }
    expect([...byDay.values()].some((day) => day.refunded > day.collection), 'a day refunding more collection charges than it takes').toBe(true)
    const [edges] = await dbSelect(
      `SELECT
         (SELECT COUNT(*) FROM case_table c WHERE c.case_id >= ? AND NOT EXISTS (SELECT 1 FROM referrer ref WHERE ref.referrer_id = c.referrer_id)
            AND EXISTS (SELECT 1 FROM case_pay_history h WHERE h.case_id = c.case_id)) AS gone_referrer,
         (SELECT COUNT(*) FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id >= ?
            AND NOT EXISTS (SELECT 1 FROM case_lab_pay m WHERE m.case_id = cl.case_id AND m.lab_type = r.lab_type)) AS without_money_row,
         (SELECT COUNT(*) FROM case_table c WHERE c.case_id >= ? AND c.case_status = 'no due'
            AND EXISTS (SELECT 1 FROM case_pay_history h WHERE h.case_id = c.case_id AND h.pay_type = 'income' AND h.pay_date_time > c.case_date)) AS settled_later,
         (SELECT COUNT(*) FROM (SELECT cl.case_id FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id >= ?
            GROUP BY cl.case_id HAVING COUNT(DISTINCT r.lab_type) > 1)) AS two_departments`,
      Array.from({ length: 4 }, () => booked.firstCase),
    )
    expect(edges, 'a paid case of a deleted referrer, an item without its money row, a due settled later, a case in two departments').toEqual({
      gone_referrer: 1, without_money_row: expect.any(Number), settled_later: expect.any(Number), two_departments: expect.any(Number),
    })
    for (const count of [edges!.without_money_row, edges!.settled_later, edges!.two_departments]) expect(Number(count)).toBeGreaterThan(0)
  })

  it('booked every kind of money, in every mode, in all six departments', async () => {
    const kinds = await dbSelect('SELECT DISTINCT pay_type AS kind FROM case_pay_history WHERE case_id >= ?', [booked.firstCase])
    expect(kinds.map((row) => row.kind).sort()).toEqual(['collection', 'collection_refund', 'income', 'refund'])
    const modes = await dbSelect('SELECT DISTINCT mode FROM case_pay_history WHERE case_id >= ?', [booked.firstCase])
    expect(modes.length).toBeGreaterThanOrEqual(7)
    const departments = await dbSelect('SELECT DISTINCT r.lab_type FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id >= ?', [booked.firstCase])
    expect(departments.map((row) => row.lab_type).sort()).toEqual([...BUSINESS_DEPARTMENTS].sort())
    expect(CASE_TYPES.map((type) => type.value)).toEqual(BUSINESS_DEPARTMENTS.slice(0, 5))
    const late = await dbSelect('SELECT COUNT(*) AS n FROM case_pay_history h INNER JOIN case_table c ON c.case_id = h.case_id WHERE h.pay_date_time - c.case_date > ?', [DAY])
    expect(Number(late[0]?.n), 'payments booked on later days').toBeGreaterThan(0)
  })

  it('agrees by payment day: ledger, daily figures and the day table', async () => {
    let refundsAboveIncome = 0
    for (let day = 0; day < DAYS; day++) {
      const date1 = dayStart(START + day * DAY)
      const date2 = dayEnd(START + day * DAY)
      const where = `day ${day} (seed ${seed})`
      const listed = await searchPayments({ fromdate: date1, todate: date2 })
      const unlisted = await unlistedPayments(date1, date2)
      const [stored] = await dbSelect('SELECT COUNT(*) AS n FROM case_pay_history WHERE pay_date_time >= ? AND pay_date_time <= ?', [date1, date2])
      expect(listed.length + unlisted.length, `${where}: the ledger lists every payment but those of a deleted referrer's cases`).toBe(Number(stored?.n))
      // The daily figures read the payments whoever referred their case.
      const ledger = [...listed, ...unlisted]
      const totals = ledgerTotals(ledger)
      const paid = await amountPaidPerDay({ date1, date2 })
      const collection = await collectionPerDay({ date1, date2 })
      const split = await incomeSplitPerDay({ date1, date2 })
      const [income, refund] = [kindTotal(ledger, 'income'), kindTotal(ledger, 'refund')]
      if (refund > income) refundsAboveIncome += 1
      expect(totals.netTurnover, `${where}: net realized = net daily turnover less refunds above income`).toBe(paid + collection - Math.max(0, refund - income))
      const cheque = kindTotal(ledger.filter((row) => row.mode === 'cheque'), 'income')
      expect(income, `${where}: income = the mode figures and cheques`).toBe(split.cash + split.card + split.online + split.insurance + cheque)
      expect((await searchPaymentByDate(date1, date2)).length, `${where}: the day table lists the ledger's rows`).toBe(listed.length)
    }
    expect(refundsAboveIncome, 'some day refunds more than it takes').toBeGreaterThan(0)
  })

  it.each([
    ['the whole period', 0, DAYS - 1],
    ...Array.from({ length: DAYS - 1 }, (_, day) => [`registration day ${day}`, day, day] as [string, number, number]),
  ])('agrees over %s', async (_, first, last) => {
    const from = dayStart(START + first * DAY)
    const to = dayEnd(START + last * DAY)
    const where = `${first}..${last} (seed ${seed})`
    const reports = await reportsOf(from, to)
    const { analysis, caseWise } = reports
    if (first === 0 && last === DAYS - 1) {
      // Every payment of the period's cases is inside it, and no other case pays in it.
      const ledger = [...(await searchPayments({ fromdate: from, todate: booked.end })), ...(await unlistedPayments(from, booked.end))]
      expect([kindTotal(ledger, 'income'), kindTotal(ledger, 'refund')], where).toEqual([analysis.calTotalPaid, analysis.calRefund])
    }
    const net = analysis.calTotalPaid - analysis.calRefund
    // The statements know no case whose referrer row is gone.
    const { statementRows, statementHeaders, unreferred } = reports
    expect([caseWise.collected, statementRows.collected + unreferred.collected, statementHeaders.collected + unreferred.collected, reports.billsPaid], `${where}: collected`).toEqual([net, net, net, net])
    expect(caseWise.billed, `${where}: billing, cancelled prices in neither`).toBe(analysis.calTotalRate)
    expect([caseWise.discount, statementHeaders.discount + unreferred.discount], `${where}: discounts`).toEqual([analysis.calTotalDiscount, analysis.calTotalDiscount])
    expect(statementHeaders.share, `${where}: the headers' shares are their rows'`).toBe(statementRows.share)
    expect([caseWise.due, reports.listedDues, reports.billsDue], `${where}: dues`).toEqual([analysis.calTotalDue, analysis.calTotalDue, analysis.calTotalDue])
    // The referrer lists count cancelled cases; the analysis leaves them out.
    expect(reports.referredCases + unreferred.cases - reports.cancelledCases, `${where}: cases`).toBe(analysis.calTotal)
  })

  it("agrees today: the dashboard's collections are the ledger's gross collections", async () => {
    // Both pages read the clock themselves; the last day is when collection charges are refunded.
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(booked.end)
    try {
      const ledger = await searchPayments(wholeDayBounds(ledgerPresetRange('today')))
      expect(kindTotal(ledger, 'collection_refund'), 'collection charges refunded today').toBeGreaterThan(0)
      const { todayCollections } = await loadKpiMetrics()
      expect(todayCollections, `seed ${seed}`).toBe(ledgerTotals(ledger).totalIncome)
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('fractional money', () => {
  // Two cases on a day before the period, with fractional prices, payments and discounts. The
  // analysis cuts its billing once over the sum and takes the rest as they are; the case-wise
  // report and the statements cut each row's value to its integer part.
  const DAY0 = START - 10 * DAY
  let figures: Awaited<ReturnType<typeof reportsOf>>
  beforeAll(async () => {
    const lab = await addRate({ name: 'Fraction lab', price: 250.5, labType: 'lab', share: 10 })
    const usg = await addRate({ name: 'Fraction usg', price: 100.25, labType: 'usg', share: 5 })
    const referrer = await addReferrer({ first: 'Fraction' })
    const at = DAY0 + 10 * 3_600_000
    await addCase({ patient: { first_name: 'Frac' }, referrer, date: at, items: [lab, usg], money: [['lab', 100.6, 50.7], ['usg', 20.7, 0.9]], payments: [{ at, kind: 'income', amount: 121.3 }] })
    await addCase({ patient: { first_name: 'Tion' }, referrer, date: at, items: [lab], money: [['lab', 200.9, 0]], payments: [{ at, kind: 'income', amount: 200.9 }] })
    figures = await reportsOf(dayStart(DAY0), dayEnd(DAY0))
  })

  it.each([
    // figure, the analysis, the other report, analysis less the other
    ['billing: 601.25 cut once, 250 + 100 + 250 cut per row', () => figures.analysis.calTotalRate, () => figures.caseWise.billed, 601 - 600],
    ['collected: 322.2 as paid, 100 + 20 + 200 in the case-wise rows', () => figures.analysis.calTotalPaid, () => figures.caseWise.collected, 2.2],
    ['collected in the statement rows', () => figures.analysis.calTotalPaid, () => figures.statementRows.collected, 2.2],
    ['collected in the statement header', () => figures.analysis.calTotalPaid, () => figures.statementHeaders.collected, 2.2],
    ['collected by the bills, each payment cut: 121 + 200', () => figures.analysis.calTotalPaid, () => figures.billsPaid, 1.2],
    ['discount: 51.6 as given, 50 + 0 in the case-wise rows', () => figures.analysis.calTotalDiscount, () => figures.caseWise.discount, 1.6],
    ['discount in the statement header', () => figures.analysis.calTotalDiscount, () => figures.statementHeaders.discount, 1.6],
    // 148.8 + 78.65 by department; 100 + 80 + 50 by row
    ['due: by department as they are, by row cut', () => figures.analysis.calTotalDue, () => figures.caseWise.due, 227.45 - 230],
  ])('%s', (_, analysis, other, difference) => {
    expect(analysis() - other()).toBeCloseTo(difference, 6)
  })
})
