// The business reports agree with each other and with the bills, day by day and over the whole
// period, on a period of cases booked through the case writers at their own times.
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest'
import { dbSelect, type Row } from '../core/db'
import { useSeedDatabase } from '../core/db/testing/seed-copy'
import { BUSINESS_DEPARTMENTS, bookBusinessDays } from '../core/db/testing/laboratory'
import {
  amountPaidPerDay, billTotals, CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal,
  GetTotalIncome, incomeSplitPerDay, itemsTotal, searchPaymentByDate, searchPayments,
} from '@/cases'
import { getCaseWiseData, getReferrerBusinessPreviewAllLabType, getReferrerByDate } from '@/patients'
import { amountOf, wholeDayBounds } from '../core/lists/list-kit'
import { analysisFigures, caseWiseTotals, CASE_TYPES, dayEnd, dayStart, isCancelled, ledgerPresetRange, ledgerTotals, sectionTotals } from './business'
import { loadKpiMetrics } from './dashboard/dashboard'
import { loadDues, outstandingDues } from './dues/dues'

useSeedDatabase()

const CASES = Number(process.env.OSTREL_RECONCILIATION_CASES ?? 3000)
const DAYS = 60
const seed = Number(process.env.OSTREL_SEED ?? Date.now() % 1_000_000)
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
}, 1_800_000)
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
  const caseWise = { billed: 0, discount: 0, collected: 0, due: 0, cancelledPrices: 0 }
  for (const department of BUSINESS_DEPARTMENTS) {
    // The five departments of the report, then the other one through the same statement.
    const rows = await getCaseWiseData(from, to, department)
    const totals = caseWiseTotals(rows)
    caseWise.billed += totals.totalRate
    caseWise.discount += totals.totalDiscount
    caseWise.collected += totals.totalPaid
    caseWise.due += totals.totalDue
    caseWise.cancelledPrices += sum(rows.filter(isCancelled), (row) => amountOf(row.total_rate))
  }
  const referrers = await getReferrerByDate(from, to)
  let statementCollected = 0
  for (const referrer of referrers) {
    statementCollected += sectionTotals(await getReferrerBusinessPreviewAllLabType(Number(referrer.referrer_id), from, to)).collected
  }
  const cases = await billsOf(from, to)
  const listedDues = outstandingDues(await loadDues([from, to]))
  return { analysis, caseWise, referredCases: sum(referrers, (row) => amountOf(row.count_case)), statementCollected, listedDues, ...cases }
}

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
  return { billsPaid, billsDue }
}

describe('business reconciliation', () => {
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
      const ledger = await searchPayments({ fromdate: date1, todate: date2 })
      const totals = ledgerTotals(ledger)
      const paid = await amountPaidPerDay({ date1, date2 })
      const collection = await collectionPerDay({ date1, date2 })
      const split = await incomeSplitPerDay({ date1, date2 })
      const [income, refund] = [kindTotal(ledger, 'income'), kindTotal(ledger, 'refund')]
      if (refund > income) refundsAboveIncome += 1
      expect(totals.netTurnover, `${where}: net realized = net daily turnover less refunds above income`).toBe(paid + collection - Math.max(0, refund - income))
      const cheque = kindTotal(ledger.filter((row) => row.mode === 'cheque'), 'income')
      expect(income, `${where}: income = the mode figures and cheques`).toBe(split.cash + split.card + split.online + split.insurance + cheque)
      expect((await searchPaymentByDate(date1, date2)).length, `${where}: the day table lists the ledger's rows`).toBe(ledger.length)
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
      const ledger = await searchPayments({ fromdate: from, todate: booked.end })
      expect([kindTotal(ledger, 'income'), kindTotal(ledger, 'refund')], where).toEqual([analysis.calTotalPaid, analysis.calRefund])
    }
    const net = analysis.calTotalPaid - analysis.calRefund
    expect([caseWise.collected, reports.statementCollected, reports.billsPaid], `${where}: collected`).toEqual([net, net, net])
    expect(caseWise.billed - caseWise.cancelledPrices, `${where}: billing`).toBe(analysis.calTotalRate)
    expect(caseWise.discount, `${where}: discounts`).toBe(analysis.calTotalDiscount)
    expect([caseWise.due, reports.listedDues, reports.billsDue], `${where}: dues`).toEqual([analysis.calTotalDue, analysis.calTotalDue, analysis.calTotalDue])
    expect(reports.referredCases, `${where}: cases`).toBe(analysis.calTotal)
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
