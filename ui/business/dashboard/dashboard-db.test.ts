// The dashboard's figures on a fixed clock, its centre details and today's payments, on a real
// seed copy.
import { describe, expect, it, onTestFinished, vi } from 'vitest'
import { sql } from '../../core/bridge'
import { dbSelect } from '../../core/db'
import { OWING_TOTAL_QUERY } from '../../core/db/owing-cases'
import { one, run, useSeedDatabase } from '../../testing/seed-copy'
import { currencySymbol } from '../../core/services/browser-storage'
import { owingTotals, searchPaymentByDate, searchPaymentStartEndDate } from '@/cases'
import { dueWidgetToTheEnd } from '../../testing/page-reads'
import {
  countWord, DUE_WIDGET_PAGE, dueCasesAfter, formatCurrency, loadCentreDetails, loadKpiMetrics, owingFigures, todayBounds, transactionLook,
} from './dashboard'

useSeedDatabase()

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()
const NOW = at(2026, 3, 15, 15, 30)

describe('figures', () => {
  it('read "0.00", "0 Cases" and "0 Patients" on a database without payments, cases or patients', async () => {
    await run('DELETE FROM case_pay_history', 'DELETE FROM case_table', 'DELETE FROM patient')
    const kpi = await loadKpiMetrics(NOW)
    expect(kpi).toEqual({ todayCollections: 0, todayCases: 0, totalDues: 0, totalPatients: 0 })
    expect([formatCurrency(kpi.todayCollections), countWord(kpi.todayCases, 'Case', 'Cases'), countWord(kpi.totalPatients, 'Patient', 'Patients')])
      .toEqual(['0.00', '0 Cases', '0 Patients'])
  })

  it('count today from its first to its last millisecond, what came in only, cancelled cases too', async () => {
    const [{ patient_id }] = await dbSelect("INSERT INTO patient (first_name, last_name) VALUES ('Kpi', 'Figure') RETURNING patient_id")
    const [{ referrer_id }] = await dbSelect("INSERT INTO referrer (ref_first_name) VALUES ('Kpi') RETURNING referrer_id")
    const [{ rateid }] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Kpi item', 700, 'lab') RETURNING rateid")
    const cases: Array<[number, number, string]> = [
      [801, at(2026, 3, 15), 'cancelled'],
      [802, at(2026, 3, 15, 23, 59, 59, 999), 'due'],
      [803, at(2026, 3, 16), 'no due'],
      [804, at(2026, 3, 14, 23, 59, 59, 999), 'no due'],
    ]
    for (const [caseId, date, status] of cases) {
      await run(['INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (?, ?, ?, ?, ?)', [caseId, patient_id, referrer_id, date, status]])
      await run(['INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, 700)', [caseId, rateid]])
      await run(["INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, 'lab', 200, 0)", [caseId]])
    }
    const payments: Array<[number, string | null, number]> = [
      [at(2026, 3, 15), 'income', 1000.5],
      [at(2026, 3, 15, 23, 59, 59, 999), 'collection', 50],
      [at(2026, 3, 15, 12), null, 7],
      [at(2026, 3, 15, 13), 'refund', 300],
      [at(2026, 3, 15, 14), 'collection_refund', 40],
      [at(2026, 3, 16), 'income', 900],
      [at(2026, 3, 14, 23, 59, 59, 999), 'income', 800],
    ]
    // The payments are the cancelled case's: they count by their day, and leave 802 owing what its
    // money rows say.
    for (const [time, kind, amount] of payments) {
      await run(["INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (801, ?, ?, ?, 'cash')", [time, kind, amount]])
    }
    // Only 802 counts as owing: 801 is cancelled and the others are "no due".
    expect(await loadKpiMetrics(NOW)).toEqual({ todayCollections: 1057.5, todayCases: 2, totalDues: 500, totalPatients: 1 })
    expect(countWord(1, 'Patient', 'Patients')).toBe('1 Patient')
    expect(formatCurrency(123456.5)).toBe('1,23,456.50')

    // Today's payments for the widget: the same bounds, every kind; outgoing kinds with "-".
    const [start, end] = todayBounds(NOW)
    const today = await searchPaymentByDate(start, end)
    expect(today.map((row) => Number(row.amount)).sort((a, b) => a - b)).toEqual([7, 40, 50, 300, 1000.5])
    const looks = Object.fromEntries(today.map((row) => [row.pay_type ?? 'none', transactionLook({ ...row, payment_mode: row.pay_type === 'income' ? 'upi' : '' }, '₹')]))
    expect(looks.refund).toEqual({ amount: '- ₹ 300.00', outgoing: true, pill: 'Refund' })
    expect(looks.collection_refund).toEqual({ amount: '- ₹ 40.00', outgoing: true, pill: 'Refund' })
    expect(looks.income).toEqual({ amount: '+ ₹ 1,000.50', outgoing: false, pill: 'UPI' })
    expect(looks.collection).toEqual({ amount: '+ ₹ 50.00', outgoing: false, pill: 'Income' })
  })
})

describe('payment rows', () => {
  // 2026-03-15 15:34:59.999 UTC is 21:04:59 in India and 11:34:59 in New York.
  it.each([
    ['Asia/Kolkata', '15-03-2026', '09:04 PM'],
    ['America/New_York', '15-03-2026', '11:34 AM'],
  ])('carry the operator and the day and time of the zone %s with the seconds cut', async (tz, date, time) => {
    const zone = process.env.TZ
    process.env.TZ = tz
    onTestFinished(() => void (process.env.TZ = zone))
    const [{ userid }] = await dbSelect("INSERT INTO user (username, full_name, role, password) VALUES (?, 'Till Clerk', 'employee', 'x') RETURNING userid", [`till ${tz}`])
    await run(["INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id) VALUES (802, ?, 'income', 1, 'cash', ?)",
      [Date.UTC(2026, 2, 15, 15, 34, 59, 999), userid]])
    const row = (await searchPaymentByDate(Date.UTC(2026, 2, 15, 15, 34, 59, 999), Date.UTC(2026, 2, 15, 15, 34, 59, 999))).find((payment) => payment.user_id === userid)
    expect(row).toMatchObject({ Date: date, Time: time, operator_username: `till ${tz}`, operator_fullname: 'Till Clerk', operator_role: 'employee', first_name: 'Kpi' })
    const everything = await searchPaymentByDate()
    expect(everything.length).toBe(Number((await one('SELECT COUNT(*) AS n FROM case_pay_history')).n))
  })
})

describe('centre details', () => {
  it.each([
    ['a name and a currency', { centre_name: 'City Lab', centre_currency: 'Rs.' }, { centreName: 'City Lab', currencySymbol: 'Rs.' }, 'Rs.'],
    ['empty values keep the fallbacks and the stored key', { centre_name: '', centre_currency: '' }, { centreName: '', currencySymbol: '₹' }, '$'],
  ])('%s', async (_, centre, expected, stored) => {
    localStorage.setItem('centreCurrencySymbol', '$')
    await run(['UPDATE centre SET centre_name = ?, centre_currency = ? WHERE centre_number = 1', [centre.centre_name, centre.centre_currency]])
    expect(await loadCentreDetails()).toEqual(expected)
    expect(currencySymbol()).toBe(stored)
  })
})

describe('the due cases', () => {
  // Cases 901 to 901 + n - 1, each owing 500 of a 700 item; the `settled` ones paid in full but
  // still marked "due".
  async function dueCases(n: number, settled: number[] = []) {
    await run('DELETE FROM case_pay_history', 'DELETE FROM case_lab_pay', 'DELETE FROM case_lab', 'DELETE FROM case_table', 'DELETE FROM patient')
    const [{ patient_id }] = await dbSelect("INSERT INTO patient (first_name) VALUES ('Owing') RETURNING patient_id")
    const [{ referrer_id }] = await dbSelect("INSERT INTO referrer (ref_first_name) VALUES ('Owing') RETURNING referrer_id")
    await run([
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)
       INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) SELECT 901 + i, ?, ?, 1, 'due' FROM n`,
      [n, patient_id, referrer_id],
    ])
    await run("INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT case_id, (SELECT MIN(rateid) FROM rate), 700 FROM case_table")
    await run("INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) SELECT case_id, 'lab', 200, 0 FROM case_table")
    for (const caseId of settled) await run(['UPDATE case_lab_pay SET paid = 700 WHERE case_id = ?', [caseId]])
  }

  it('are read a page at a time in case order, the pages together the whole list, counted and summed by one total', async () => {
    // Two pages and a bit, with settled cases at a page's edge and inside one.
    const settled = [901 + DUE_WIDGET_PAGE - 1, 901 + DUE_WIDGET_PAGE, 905]
    await dueCases(2 * DUE_WIDGET_PAGE + 7, settled)
    const whole = (await searchPaymentStartEndDate({})).map((row) => [row.case_id, row.status])
    expect(whole).toHaveLength(2 * DUE_WIDGET_PAGE + 7 - settled.length)
    const first = await dueCasesAfter(null)
    expect(first).toHaveLength(DUE_WIDGET_PAGE)
    const paged = await dueWidgetToTheEnd()
    expect(paged.map((row) => [row.case_id, row.status])).toEqual(whole)
    expect(paged.every((row) => row.paid === 200 && row.discount === 0 && Number(row.total) === 700)).toBe(true)
    expect(await owingTotals()).toEqual({ count: whole.length, due: 500 * whole.length, total: 700 * whole.length, paid: 200 * whole.length })
    // Past the last owing case a page is empty.
    expect(await dueCasesAfter(paged.at(-1)!)).toEqual([])
  })

  it('total once for the figure and the badge opening together, and afresh after a due is settled', async () => {
    await dueCases(1)
    const select = vi.spyOn(sql, 'select')
    const totals = () => select.mock.calls.filter(([, query]) => query === OWING_TOTAL_QUERY).length
    try {
      const [kpi, figures] = await Promise.all([loadKpiMetrics(NOW), owingFigures()])
      expect([kpi.totalDues, figures, totals()]).toEqual([500, { count: 1, due: 500 }, 1])

      await run("UPDATE case_lab_pay SET paid = 700 WHERE case_id = 901")
      expect([await owingFigures(), await dueCasesAfter(null), totals()]).toEqual([{ count: 0, due: 0 }, [], 2])
    } finally {
      select.mockRestore()
    }
  })
})
