// The report lists' data on a real seed database: which cases a day holds, their report
// status and counts, the day's income, the quick search; and the search page's pure rules.
import { describe, expect, it } from 'vitest'
import { dbExecute } from '../core/db'
import { once, run, useSeedDatabase } from '../testing/seed-copy'
import { amountPaidPerDay, labReport, updateReportDate } from '@/cases'
import { amountText, dayEnd, dayStart, pageOf, presetRange, wholeDayBounds, type PeriodKey } from '../core/lists/list-kit'
import { caseNumberFilter, labCases, referrerLabel, reportStatus, revenue, shownRows, statusCounts } from './report-lists'

useSeedDatabase()

const DAY = new Date(2026, 2, 10).getTime() // 10 March 2026, local midnight
const at = (h: number, m: number, s: number, ms: number, day = DAY) => day + ((h * 60 + m) * 60 + s) * 1000 + ms

const fixture = once(async () => {
  const rate = async (name: string, type: string) =>
    (await dbExecute('INSERT INTO rate (rate_test_name, rate, lab_type) VALUES (?, 100, ?)', [name, type])).lastInsertId
  const cbc = await rate('CBC', 'lab')
  const lft = await rate('LFT', 'lab')
  const kft = await rate('KFT', 'lab')
  const usg = await rate('USG Abdomen', 'usg')
  await run(
    "INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (50, 'Dr.', 'Meera', 'Shah', 'true')",
    "INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (51, '', '', '', 'true')",
    "INSERT INTO patient (patient_id, title, first_name, last_name, sex, years) VALUES (500, 'Mr.', 'Ravi', 'Kumar', 'Male', 40)",
  )
  const add = async (caseId: number, date: number, items: number[], extra: { status?: string; reported?: number; ref?: number } = {}) => {
    await dbExecute('INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, report_date) VALUES (?, 500, ?, ?, ?, ?)', [
      caseId, extra.ref ?? 50, date, extra.status ?? 'due', extra.reported ?? null,
    ])
    for (const rateid of items) await dbExecute('INSERT INTO case_lab (case_id, rateid) VALUES (?, ?)', [caseId, rateid])
  }
  await add(112, at(23, 59, 59, 999), [cbc, lft, kft])
  await add(1203, at(0, 0, 0, 0), [cbc], { status: 'cancelled', reported: at(9, 0, 0, 0) })
  await add(1204, at(10, 0, 0, 0), [usg])
  await add(1205, at(11, 0, 0, 0), [cbc, usg], { status: 'no due', reported: at(12, 0, 0, 0), ref: 51 })
  await add(1206, at(0, 0, 0, 0, DAY + 86_400_000), [cbc])
  // No items, and an item whose rate is gone: neither is a listed case.
  await add(1207, at(8, 0, 0, 0), [])
  await add(1208, at(8, 30, 0, 0), [987_654])
  // Three lab items, the money on two department rows: 500 paid and 50 discount in all.
  await run(
    'INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (112, \'lab\', 450, 50)',
    'INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (112, \'usg\', 50, 0)',
    'INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (1203, \'lab\', 300, 0)',
  )
  const pay = (date: number, type: string, amount: number) =>
    dbExecute("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (112, ?, ?, ?, 'cash')", [date, type, amount])
  await pay(at(9, 0, 0, 0), 'income', 1500)
  await pay(at(23, 59, 59, 500), 'income', 500)
  await pay(at(12, 0, 0, 0), 'collection', 900)
  await pay(at(0, 0, 0, 0, DAY + 86_400_000), 'refund', 2500)
  await pay(at(1, 0, 0, 0, DAY + 86_400_000), 'income', 2000)
})

const dayRows = async (day = DAY) => labCases(await labReport({ fromDate: dayStart(day), toDate: dayEnd(day) }))

describe("a day's lab cases", () => {
  it('holds the lab cases of the day from 00:00:00.000 to 23:59:59.999, newest case first, usg-only absent', async () => {
    await fixture()
    expect((await dayRows()).map((row) => row.case_id)).toEqual([1205, 1203, 112])
    expect((await dayRows(DAY + 86_400_000)).map((row) => row.case_id)).toEqual([1206])
  })

  it('lists each case with an item once, whatever its departments; cases without a booked item not at all', async () => {
    await fixture()
    const ids = (await labReport({ fromDate: dayStart(DAY), toDate: dayEnd(DAY) })).map((row) => Number(row.case_id)).sort((a, b) => a - b)
    expect(ids).toEqual([112, 1203, 1204, 1205])
    const usgOnly = (await labReport({ case_id: 1204 }))[0]
    expect(usgOnly).toMatchObject({ lab_rate_names: '', outsource_rate_names: '', total_paid: 0, total_discount: 0 })
  })

  it('counts the money of a case with three lab items once', async () => {
    await fixture()
    const row = (await dayRows()).find((found) => found.case_id === 112)
    expect(row).toMatchObject({ total_paid: 500, total_discount: 50, lab_rate_names: 'CBC, LFT, KFT' })
  })

  it('calls a finalised case completed without changing its status, a cancelled one neither', async () => {
    await fixture()
    const rows = await dayRows()
    expect(rows.map((row) => [row.case_id, row.case_status, reportStatus(row)])).toEqual([
      [1205, 'no due', 'completed'],
      [1203, 'cancelled', 'cancelled'],
      [112, 'due', 'pending'],
    ])
    expect(statusCounts(rows)).toEqual({ total: 3, pending: 1, completed: 1 })
    expect(shownRows(rows, 'pending', '').map((row) => row.case_id)).toEqual([112])
    expect(shownRows(rows, 'completed', '').map((row) => row.case_id)).toEqual([1205])
  })

  it('turns a case completed once the report page finalises it, its money state kept', async () => {
    await fixture()
    const later = DAY + 2 * 86_400_000
    await run(
      "INSERT INTO patient (patient_id, title, first_name, last_name, sex, years) VALUES (501, 'Ms.', 'Sita', 'Das', 'Female', 30)",
      `INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (1300, 501, 50, ${later + 3_600_000}, 'due')`,
      `INSERT INTO case_lab (case_id, rateid) SELECT 1300, rateid FROM rate WHERE rate_test_name = 'CBC'`,
    )
    const day = async () => (await dayRows(later)).map((row) => [row.case_status, reportStatus(row)])
    expect(await day()).toEqual([['due', 'pending']])
    await updateReportDate(1300, later + 7_200_000)
    expect(await day()).toEqual([['due', 'completed']])
    expect(statusCounts(await dayRows(later))).toEqual({ total: 1, pending: 0, completed: 1 })
  })

  it('finds by any part of the case number, patient, referrer or test', async () => {
    await fixture()
    const rows = await dayRows()
    const found = (text: string, status: 'all' | 'pending' = 'all') => shownRows(rows, status, text).map((row) => row.case_id)
    expect(found('12')).toEqual([1205, 1203, 112])
    expect(found(' 120 ')).toEqual([1205, 1203])
    expect(found('mr. ravi kumar')).toEqual([1205, 1203, 112])
    expect(found('meera')).toEqual([1203, 112])
    expect(found('lft')).toEqual([112])
    expect(found('12', 'pending')).toEqual([112])
    expect(found('nobody')).toEqual([])
  })

  it("counts the day's income to its last millisecond, refunds against it, collections not, never below 0", async () => {
    await fixture()
    expect(await amountPaidPerDay({ date1: dayStart(DAY), date2: dayEnd(DAY) })).toBe(2000)
    const next = DAY + 86_400_000
    expect(await amountPaidPerDay({ date1: dayStart(next), date2: dayEnd(next) })).toBe(0)
  })
})

describe('report search rules', () => {
  const now = new Date(2026, 2, 10, 15, 30).getTime()
  const local = (y: number, m: number, d: number) => new Date(y, m, d).getTime()
  it.each<[PeriodKey, number]>([
    ['today', local(2026, 2, 10)],
    ['week', local(2026, 2, 3)],
    ['month', local(2026, 2, 1)],
    ['30days', local(2026, 1, 8)],
    ['90days', local(2025, 11, 10)],
  ])('preset %s starts %d and ends today 23:59:59.999', (key, first) => {
    expect(presetRange(key, now)).toEqual([first, local(2026, 2, 11) - 1])
  })

  it('widens a picked range to whole days', () => {
    expect(wholeDayBounds([local(2026, 2, 10), local(2026, 2, 10)])).toEqual({ fromdate: local(2026, 2, 10), todate: local(2026, 2, 11) - 1 })
  })

  it.each([['1042', 1042], ['abc', undefined], ['0', undefined], ['', undefined], ['  ', undefined], ['12.5', 12.5]])(
    'case number text %j filters by %j',
    (text, expected) => expect(caseNumberFilter(text)).toBe(expected),
  )

  it.each([
    [{ referrer_id: 3, ref_title: '', ref_first_name: 'Asha', ref_last_name: 'Rao', degree: '' }, 'ID-3: Dr. Asha Rao'],
    [{ referrer_id: 4, ref_title: 'Prof.', ref_first_name: 'Vik', ref_last_name: '', degree: 'MD' }, 'ID-4: Prof. Vik (MD)'],
    [{ referrer_id: 1, ref_title: null, ref_first_name: 'Self', ref_last_name: null, degree: null }, 'ID-1: Dr. Self'],
  ])('referrer %j is offered as %s', (referrer, label) => expect(referrerLabel(referrer)).toBe(label))

  it('sums total_paid over every row, unreadable values as 0', () => {
    expect(revenue([{ total_paid: 500 }, { total_paid: '250.5' }, { total_paid: 'x' }, { total_paid: null }])).toBe(750.5)
    expect(amountText(1234567.1234, 'grouped')).toBe('12,34,567.123')
    expect(amountText(undefined, 'grouped')).toBe('0')
  })

  // The statement answers numbers, read as they are: one that is no amount counts 0 like text.
  it.each([
    ['whole and part amounts', [500, 250.5, 0], 750.5],
    ['a refund below 0', [500, -120], 380],
    ['numbers that are no amount', [500, Number.NaN, Number.POSITIVE_INFINITY, Number.NEGATIVE_INFINITY], 500],
    ['numbers beside text', [100, '20.5', '', 'x'], 120.5],
  ])('sums total_paid over %s', (_, paid, sum) => {
    expect(revenue(paid.map((total_paid) => ({ total_paid })))).toBe(sum)
  })

  it('runs the search on the database by case number, first or last name without case, and referrer', async () => {
    await fixture()
    const ids = async (filter: Parameters<typeof labReport>[0]) => labCases(await labReport(filter)).map((row) => row.case_id)
    expect(await ids({ case_id: 112 })).toEqual([112])
    for (const name of ['Ravi', 'ravi', 'Kumar', 'kUMAR', ' Kumar ']) {
      expect(await ids({ first_name: name }), name).toEqual([1206, 1205, 1203, 112])
    }
    // A whole name only: a part of one, or a name with a LIKE wildcard, finds nothing.
    for (const name of ['Rav', 'umar', 'R_vi', 'Ravi%']) expect(await ids({ first_name: name }), name).toEqual([])
    expect(await ids({ refer_id: 51 })).toEqual([1205])
    expect(revenue(labCases(await labReport({ fromDate: dayStart(DAY), toDate: dayEnd(DAY) })))).toBe(800)
  })

  it('pages 26 rows as 25 and 1', () => {
    const rows = Array.from({ length: 26 }, (_, i) => i)
    expect([pageOf(rows, 1, 25).length, pageOf(rows, 2, 25)]).toEqual([25, [25]])
  })
})
