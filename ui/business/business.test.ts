// The business pages' periods, figures and formats, as tables of cases.
import { describe, expect, it } from 'vitest'
import { listMoney, wholeDayBounds } from '../core/lists/list-kit'
import type { StoredValue } from '../core/db'
import type { CaseDepartmentRow } from '@/patients'
import {
  analysisFigures, analysisPresetRange, byNewestPayment, caseWiseDue, caseWiseRowDate, daysAgo, filterPayments, filterReferrers, formatModalityName,
  ledgerPresetRange, ledgerReceiver, ledgerTotals, latestOnly, modalityCollectionPct, newestBy, modalityShare, periodLabel, referrerPeriods,
  reportDepartments, sectionTotals, shareOf, statementLine, statementMoney,
} from './business'

const at = (month: number, date: number, hours = 0, minutes = 0, seconds = 0, ms = 0) => new Date(2026, month, date, hours, minutes, seconds, ms).getTime()
const NOW = at(2, 30, 14, 25)
const days = ([start, end]: [number, number]) => [new Date(start).toDateString(), new Date(end).toDateString()]

describe('periods', () => {
  it('gives the six referrer periods on 30 March, the sixth being January', () => {
    expect(referrerPeriods(NOW).map((p) => [p.text, new Date(p.start_date).toString().slice(4, 15), new Date(p.end_date).toTimeString().slice(0, 8)])).toEqual([
      ['Today', 'Mar 30 2026', '23:59:59'],
      ['Yesterday', 'Mar 29 2026', '23:59:59'],
      ['Last Week', 'Mar 23 2026', '23:59:59'],
      ['This Month (March)', 'Mar 01 2026', '23:59:59'],
      ['Last Month (February)', 'Feb 01 2026', '23:59:59'],
      ['January', 'Jan 01 2026', '23:59:59'],
    ])
    const [, , week, month, last, january] = referrerPeriods(NOW)
    expect(days([week!.start_date, week!.end_date])).toEqual(['Mon Mar 23 2026', 'Sun Mar 29 2026'])
    expect(days([month!.start_date, month!.end_date])[1]).toBe('Tue Mar 31 2026')
    expect(days([last!.start_date, last!.end_date])[1]).toBe('Sat Feb 28 2026')
    expect(new Date(january!.end_date).getMilliseconds()).toBe(999)
  })

  it.each([
    // ledger presets once widened to whole days: "This Week" is eight calendar days
    ['week', ['Mon Mar 23 2026', 'Mon Mar 30 2026']],
    ['last30', ['Sat Feb 28 2026', 'Mon Mar 30 2026']],
    ['month', ['Sun Mar 01 2026', 'Mon Mar 30 2026']],
    ['yesterday', ['Sun Mar 29 2026', 'Sun Mar 29 2026']],
  ] as const)('ledger %s', (key, expected) => {
    const { fromdate, todate } = wholeDayBounds(ledgerPresetRange(key, NOW))
    expect(days([fromdate!, todate!])).toEqual(expected)
    expect(new Date(todate!).getMilliseconds()).toBe(999)
  })

  it('sends no time condition for "All Time"', () => {
    expect(wholeDayBounds(ledgerPresetRange('all', NOW))).toEqual({ fromdate: null, todate: null })
  })

  it.each([
    ['today', ['Mon Mar 30 2026', 'Mon Mar 30 2026']],
    ['week', ['Tue Mar 24 2026', 'Mon Mar 30 2026']],
    ['30days', ['Sun Mar 01 2026', 'Mon Mar 30 2026']],
    ['90days', ['Wed Dec 31 2025', 'Mon Mar 30 2026']],
  ] as const)('analysis %s', (key, expected) => {
    expect(days(analysisPresetRange(key, NOW)!)).toEqual(expected)
  })

  it('"A Week Ago" is one day seven calendar days back', () => {
    expect(new Date(daysAgo(7, NOW)).toString().slice(4, 24)).toBe('Mar 23 2026 14:25:00')
  })

  it('labels a period with an en dash', () => {
    expect(periodLabel([at(11, 1), at(11, 31)])).toBe('01 Dec 2026 – 31 Dec 2026')
  })
})

describe('ledger figures', () => {
  const row = (pay_type: string, amount: StoredValue, mode: string) => ({ pay_type, amount, mode })
  it.each([
    ['refunds above income', [row('income', 100, 'cash'), row('refund', 300, 'cash')], { totalIncome: 100, totalRefund: 300, netTurnover: -200, incomeCount: 1, refundCount: 1, cashTotal: -200, upiTotal: 0, cardTotal: 0 }],
    // a collection refund goes out: counted and negated with the refunds
    ['collection and its refund', [row('collection', 50, 'UPI'), row('collection_refund', 80, 'upi')], { totalIncome: 50, totalRefund: 80, netTurnover: -30, incomeCount: 1, refundCount: 1, cashTotal: 0, upiTotal: -30, cardTotal: 0 }],
    ['online with upi, cheque and tpa in no subtotal', [row('income', 10, 'online'), row('income', 20, 'cheque'), row('income', 30, 'tpa'), row('income', 40, 'card')], { totalIncome: 100, totalRefund: 0, netTurnover: 100, incomeCount: 4, refundCount: 0, cashTotal: 0, upiTotal: 10, cardTotal: 40 }],
    ['missing and unreadable amounts, a refund of 0', [row('income', null, 'cash'), row('income', 'x', 'cash'), row('refund', 0, 'cash')], { totalIncome: 0, totalRefund: 0, netTurnover: 0, incomeCount: 2, refundCount: 1, cashTotal: 0, upiTotal: 0, cardTotal: 0 }],
  ])('%s', (_, rows, totals) => {
    expect(ledgerTotals(rows)).toEqual(totals)
  })

  it('matches free text in receipts and cases as substrings, names in any case', () => {
    const rows = [
      { cphid: 112, case_id: 5, first_name: 'Asha' },
      { cphid: 7, case_id: 1203, first_name: 'Bina' },
      { cphid: 8, case_id: 9, first_name: 'Chitra', ref_first_name: 'Rao' },
      { cphid: 9, case_id: 10, first_name: 'Dev', ref_mobile: '98120' },
    ]
    expect(filterPayments(rows, ' 12 ').map((r) => r.cphid)).toEqual([112, 7, 9])
    expect(filterPayments(rows, 'RAO').map((r) => r.cphid)).toEqual([8])
    expect(filterPayments(rows, '   ')).toHaveLength(4)
  })

  it.each([
    [{ operator_role: '', received_by: 'front desk' }, { role: 'Admin', name: 'front desk' }],
    [{ operator_role: 'employee', operator_username: 'ravi' }, { role: 'Staff', name: 'ravi' }],
    [{ operator_role: 'admin', operator_fullname: 'Asha R', operator_username: 'asha' }, { role: 'Admin', name: 'Asha R' }],
    [{}, { role: 'Admin', name: 'Admin' }],
  ])('received by %o', (payment, shown) => {
    expect(ledgerReceiver(payment)).toEqual(shown)
  })

  it.each([
    // receipts, each with its time; the order shown
    ['newest first, a text time read as a number', [[1, 100], [2, '300'], [3, 200]], [2, 3, 1]],
    // a row without a time goes by its receipt number, one without either as 0
    ['a missing time by the receipt number', [[5, 1000], [2000, null], [7, ''], [0, undefined]], [2000, 5, 7, 0]],
    ['equal keys in the order they came', [[9, 500], [4, 500], [500, null], [8, 700]], [8, 9, 4, 500]],
  ])('orders the ledger %s', (_, stored, shown) => {
    const rows = stored.map(([cphid, pay_date_time]) => ({ cphid: Number(cphid), pay_date_time }))
    expect(byNewestPayment(rows).map((row) => row.cphid)).toEqual(shown)
  })

  it('writes money with two decimals in Indian grouping', () => {
    expect([listMoney('twoDecimals', '₹')(1234567.5), listMoney('twoDecimals', 'Rs')(null), listMoney('twoDecimals', '$')('abc')]).toEqual(['₹ 12,34,567.50', 'Rs 0.00', '$ 0.00'])
  })
})

describe('analysis figures', () => {
  const input = (business: number, departments: Array<[number, number, number, number]>, count: number, income: number, refund: number) => ({
    business: [{ total_rate: business }],
    departments: departments.map(([case_count, total_rate, sum_discount, sum_paid]) => ({ case_count, total_rate, sum_discount, sum_paid })),
    count: [{ total_count: count }],
    refund: [{ total_refund: refund }],
    income: [{ total_income: income }],
  })
  it.each([
    // halves round up; the average divides by every case, cancelled ones included
    ['halves up', input(1001, [[2, 1001, 1, 500]], 2, 500, 0), { collectionRate: 50, avgRevenuePerCase: 501, netIncome: 500, calTotalDue: 500 }],
    ['rate capped at 100, refunds above income', input(100, [[1, 100, 0, 0]], 1, 300, 400), { collectionRate: 100, avgRevenuePerCase: 100, netIncome: 0, calTotalDue: 100 }],
    ['billing equal to discounts', input(100, [[1, 100, 100, 0]], 1, 0, 0), { collectionRate: 0, avgRevenuePerCase: 100, netIncome: 0, calTotalDue: 0 }],
    ['no cases', input(0, [], 0, 0, 0), { collectionRate: 0, avgRevenuePerCase: 0, netIncome: 0, calTotalDue: 0 }],
    ['billing with a fraction cut', input(250.9, [[1, 250.9, 0, 0]], 1, 0, 0), { collectionRate: 0, avgRevenuePerCase: 250, netIncome: 0, calTotalDue: 250.9 }],
  ])('%s', (_, data, expected) => {
    const figures = analysisFigures(data)
    expect({ collectionRate: figures.collectionRate, avgRevenuePerCase: figures.avgRevenuePerCase, netIncome: figures.netIncome, calTotalDue: figures.calTotalDue }).toEqual(expected)
  })

  it('shares cases, not items, and caps efficiency', () => {
    expect(modalityShare({ case_count: 2, count_lab: 5 } as { case_count: number }, 2)).toBe(100)
    expect(modalityShare({ case_count: 1 }, 3)).toBe(33)
    expect(modalityCollectionPct({ total_rate: 100, sum_paid: 150 })).toBe(100)
    expect(modalityCollectionPct({ total_rate: 0, sum_paid: 10 })).toBe(0)
  })

  it.each([['lab', 'Laboratory / Pathology'], ['XRAY', 'XRAY'], ['ctscan', 'CTSCAN'], ['', 'General']])('names %s', (value, name) => {
    expect(formatModalityName(value)).toBe(name)
  })
})

describe('statement and case-wise rules', () => {
  it.each([
    [{ total_shareamount: 100, total_discount: 150, discount_type: 'referrer' }, 0],
    [{ total_shareamount: 100, total_discount: 30, discount_type: 'referrer' }, 70],
    [{ total_shareamount: 100, total_discount: 150, discount_type: 'centre' }, 100],
    [{ total_shareamount: 100, total_discount: 0, discount_type: '', case_status: 'cancelled' }, 0],
    [{ total_shareamount: null, total_discount: null }, 0],
  ])('share of %o', (row, share) => {
    expect(shareOf(row)).toBe(share)
  })

  const caseRow = (fields: Partial<CaseDepartmentRow>) => ({ case_id: 7, case_date: 0, first_name: 'Asha', concatenated_tests: 'CBC', discount_type: 'centre', total_shareamount: 100, ...fields })
  it.each([
    // department, row, symbol, the price cell's lines, the collected cell's lines, the share
    ['lab, a discount and a due', 'lab', { total_rate: 1000, total_paid: 700, total_discount: 100 }, 'Rs', ['Rs 1000', 'centre discount', 'Due'], ['Rs 700', 'Rs 100', 'Rs 200'], '100'],
    ['lab, settled without a discount', 'lab', { total_rate: 1000, total_paid: 1000, total_discount: 0 }, 'Rs', ['Rs 1000'], ['Rs 1000'], '100'],
    ['lab, a referrer discount above the share, no symbol', 'lab', { total_rate: 500, total_paid: 350, total_discount: 150, discount_type: 'referrer' }, '', ['500', 'referrer discount'], ['350', '150'], '0'],
    ['usg, a discount and a due written out', 'usg', { total_rate: 500, total_paid: 300, total_discount: 50 }, 'Rs', ['Rs 500'], ['Rs 300', 'centre discount Rs 50', 'due Rs 150'], '100'],
    ['lab, a discount stored without its type', 'lab', { total_rate: 500, total_paid: 450, total_discount: 50, discount_type: null }, '', ['500', 'discount'], ['450', '50'], '100'],
    ['usg, a discount stored without its type', 'usg', { total_rate: 500, total_paid: 450, total_discount: 50, discount_type: null }, '', ['500'], ['450', 'discount 50'], '100'],
    ['usg, a due only', 'usg', { total_rate: 500, total_paid: 0, total_discount: 0 }, '', ['500'], ['0', 'due 500'], '100'],
    ['a cancelled case', 'lab', { total_rate: 1000, total_paid: 0, total_discount: 0, case_status: 'cancelled' }, 'Rs', ['Rs 1000'], ['0', '0'], 'Cancelled'],
  ] as const)('statement cells: %s', (_, department, fields, symbol, price, collected, share) => {
    const line = statementLine(caseRow(fields), department, symbol, () => '01/03/2026')
    expect({ price: line.price, collected: line.collected, share: line.share, patient: line.patient }).toEqual({ price, collected, share, patient: 'Asha 7' })
  })

  it('keeps the five departments in order, all when none is ticked', () => {
    expect(reportDepartments([])).toEqual(['lab', 'usg', 'xray', 'digitalxray', 'outsource'])
    expect(reportDepartments(['outsource', 'lab'])).toEqual(['lab', 'outsource'])
  })

  it('a cancelled case owes nothing; others by integer parts', () => {
    expect(caseWiseDue({ case_status: 'cancelled', total_rate: 500, total_paid: 0, total_discount: 0 })).toBe(0)
    expect(caseWiseDue({ case_status: 'due', total_rate: 500.9, total_paid: 100.9, total_discount: 0.5 })).toBe(400)
  })

  it.each([
    [at(2, 5, 21, 7), '5/3/2026'],
    [at(2, 5, 21, 7) / 1000, '5/3/2026'],
    [String(at(11, 31)), '31/12/2026'],
    [0, ''],
    ['', ''],
    [null, ''],
  ])('a case-wise row dated %j shows %j', (stored, shown) => {
    expect(caseWiseRowDate(stored)).toBe(shown)
  })

  it('filters referrers by id digits and names', () => {
    const rows = [1, 10, 21, 3].map((id) => ({ referrer_id: id, ref_first_name: id === 3 ? 'Ravi1' : 'Asha' }))
    expect(filterReferrers(rows, '1').map((row) => row.referrer_id)).toEqual([1, 10, 21, 3])
    expect(filterReferrers(rows, 'ASHA').map((row) => row.referrer_id)).toEqual([1, 10, 21])
  })
})

describe('money the pages compute, without float noise', () => {
  const income = (amount: number) => ({ pay_type: 'income', amount, mode: 'cash' })
  const department = (sum_discount: number, total_rate = 0, sum_paid = 0) => ({ case_count: 1, total_rate, sum_discount, sum_paid })
  const shared = (total_shareamount: number, fields: Partial<CaseDepartmentRow> = {}) => ({ case_id: 1, total_rate: 100, total_paid: 100, total_discount: 0, total_shareamount, ...fields })
  it.each([
    // what, the computed value, shown or given as
    ['a share summed with noise', () => shareOf(shared(19.599999999999994)), 19.6],
    ['a share less a referrer discount', () => shareOf(shared(30.3, { discount_type: 'referrer', total_discount: 10.1 })), 20.2],
    ["a section's share sum", () => sectionTotals([shared(9.8), shared(9.8), shared(0.1), shared(0.2)]).share, 19.9],
    ['a statement cell of a share', () => statementLine(shared(19.599999999999994), 'lab', 'Rs', String).share, '19.6'],
    ['a statement amount', () => statementMoney('Rs', 0.1 + 0.2), 'Rs 0.3'],
    ['the ledger income', () => ledgerTotals([income(0.1), income(0.2)]).totalIncome, 0.3],
    ['the ledger net turnover', () => ledgerTotals([income(0.1), income(0.2), { ...income(0.3), pay_type: 'refund' }]).netTurnover, 0],
    ['the analysis discounts', () => analysisFigures({ business: [], departments: [department(0.1), department(0.2)], count: [], refund: [], income: [] }).calTotalDiscount, 0.3],
    ['a department due left by noise', () => analysisFigures({ business: [], departments: [department(0.1, 100.4, 100.3)], count: [], refund: [], income: [] }).calTotalDue, 0],
  ])('%s', (_, computed, shown) => {
    expect(computed()).toBe(shown)
  })
})

describe('late loads', () => {
  it('drops a load that ends after a newer one', async () => {
    const apply = latestOnly()
    const shown: string[] = []
    let finishSlow!: (value: string) => void
    const slow = apply(() => new Promise<string>((resolve) => (finishSlow = resolve)), (value) => shown.push(value))
    await apply(async () => 'today', (value) => shown.push(value))
    finishSlow('yesterday')
    await slow
    expect(shown).toEqual(['today'])
  })
})

describe('day table order', () => {
  // Times as stored (numbers or text); a missing time counts as 0; equal times keep their order.
  it('puts the newest first and keeps rows of the same time in their order', () => {
    const rows = [
      { id: 1, at: 100 },
      { id: 2, at: '300' },
      { id: 3, at: null },
      { id: 4, at: 300 },
      { id: 5, at: 200 },
      { id: 6 },
    ]
    expect(newestBy('at')(rows).map((row) => row.id)).toEqual([2, 4, 5, 1, 3, 6])
    expect(rows.map((row) => row.id)).toEqual([1, 2, 3, 4, 5, 6])
  })
})
