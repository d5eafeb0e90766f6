// One total and one due per case on every page: cases with fractional prices in two
// departments, collection charges not all collected and money rows gone missing, booked,
// modified and settled through the writers, and every page that shows a case's total or due
// beside the bill of that case.
import { beforeAll, describe, expect, it } from 'vitest'
import { dbSelect, type Row } from '../core/db'
import { useSeedDatabase } from '../testing/seed-copy'
import { bookFractionalCases, testSeed } from '../testing/laboratory'
import { amountOf } from '../core/lists/list-kit'
import { caseDueSql, caseTotalSql } from '../core/db/case-sums'
import { getAllCasesByPatientId, loadBill, owingTotals, searchCases, searchCasesByDate, searchCasesByPatientId, type BillView } from '@/cases'
import { getCaseWiseData, getReferrerBusinessPreviewAllLabType, type CaseDepartmentRow, type CaseWiseRow } from '@/patients'
import { CASE_TYPES, caseWiseDue, dayEnd, dayStart, rowDue, statementLine } from './business'
import { dueWidgetToTheEnd } from '../testing/page-reads'
import { loadDues } from './dues/dues'

useSeedDatabase()

const CASES = 40
const seed = testSeed()
const DAY = new Date(2026, 4, 12, 9, 0).getTime()
const [FROM, TO] = [dayStart(DAY), dayEnd(DAY)]

// A case's total and due as one page shows them.
interface Shown {
  total: number
  due: number
}
type Figures = Map<number, Shown>

let booked: { caseIds: number[]; referrers: number[] }
let bills: Figures
// The items' part of each bill's due, for the reports that show a case by department: only of
// the cases that hold a money row for each of their departments (a lost row's money is the
// case's, no department's).
let itemBills: Figures

async function billOf(caseId: number): Promise<Shown & { itemsDue: number }> {
  let shown: BillView | undefined
  await loadBill({ caseInHand: async () => caseId, status: () => {}, patient: () => {}, logo: async () => {}, show: (view) => (shown = view) })
  const { totalAmount, discountCase, amountPaidCase, balance } = shown!.totals!
  return { total: totalAmount, due: balance, itemsDue: totalAmount - discountCase - amountPaidCase }
}

async function holdsEveryRow(caseId: number): Promise<boolean> {
  const [row] = await dbSelect(
    `SELECT COUNT(*) AS lost FROM (SELECT DISTINCT r.lab_type FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = ?
       AND r.lab_type NOT IN (SELECT lab_type FROM case_lab_pay WHERE case_id = ?))`,
    [caseId, caseId],
  )
  return Number(row!.lost) === 0
}

// Rows of one case in a report of case-department rows, summed as the page shows them.
function byCase<R extends Pick<CaseDepartmentRow, 'case_id' | 'total_rate'>>(rows: R[], due: (row: R) => number): Figures {
  const figures: Figures = new Map()
  for (const row of rows) {
    const id = Number(row.case_id)
    const shown = figures.get(id) ?? { total: 0, due: 0 }
    figures.set(id, { total: shown.total + amountOf(row.total_rate), due: shown.due + due(row) })
  }
  return figures
}

const caseRows = (rows: Row[]): Figures => new Map(rows.map((row) => [Number(row.case_id), { total: amountOf(row.total), due: Number(row.status) }]))

// A list of owing cases shows a case only while it owes; the others it shows owing nothing.
const owing = (rows: Row[]): Figures => {
  const listed = caseRows(rows)
  return new Map(booked.caseIds.map((id) => [id, listed.get(id) ?? { total: bills.get(id)!.total, due: 0 }]))
}

const patientOf = async (caseId: number) => Number((await dbSelect('SELECT patient_id FROM case_table WHERE case_id = ?', [caseId]))[0]!.patient_id)

async function eachPatient(read: (patientId: number) => Promise<Row[]>): Promise<Figures> {
  const rows: Row[] = []
  for (const id of booked.caseIds) rows.push(...(await read(await patientOf(id))))
  return caseRows(rows)
}

// The pages that show a case by department, checked against the items' part of the bill.
const DEPARTMENT_PAGES = new Set(['case-wise report', 'referrer statement rows'])

const PAGES: Array<[string, () => Promise<Figures>]> = [
  ['cases list', async () => caseRows(await searchCases({ fromdate: FROM, todate: TO }))],
  ['daily business, the day\'s cases', async () => caseRows(await searchCasesByDate(FROM, TO))],
  ['case-wise report', async () => {
    const rows: CaseWiseRow[] = []
    for (const { value } of CASE_TYPES) rows.push(...(await getCaseWiseData(FROM, TO, value)))
    return byCase(rows, caseWiseDue)
  }],
  ['referrer statement rows', async () => {
    const rows: CaseDepartmentRow[] = []
    for (const referrer of booked.referrers) rows.push(...(await getReferrerBusinessPreviewAllLabType(referrer, FROM, TO)))
    // The row's due as its line writes it ("Due" and the amount), else none.
    const written = (row: CaseDepartmentRow) => {
      const line = statementLine(row, 'lab', '', String)
      return line.price.includes('Due') ? amountOf(line.collected.at(-1)) : 0
    }
    expect(rows.map(written), 'the lines write the rows\' dues').toEqual(rows.map((row) => Math.max(0, rowDue(row))))
    return byCase(rows, rowDue)
  }],
  ['patient page, cases tab', () => eachPatient(searchCasesByPatientId)],
  ['patient page, transactions tab', () => eachPatient(getAllCasesByPatientId)],
  ['dues list', async () => owing(await loadDues([FROM, TO]))],
  ['dashboard, payments due', async () => owing(await dueWidgetToTheEnd())],
  // The due the settlement and the status check read, one case at a time.
  ['the due of one case', async () => {
    const figures: Figures = new Map()
    for (const id of booked.caseIds) {
      const [row] = await dbSelect(`SELECT COALESCE(${caseTotalSql('?')}, 0) AS total, ${caseDueSql('?')} AS due`, [id, id])
      figures.set(id, { total: amountOf(row!.total), due: Number(row!.due) })
    }
    return figures
  }],
]

beforeAll(async () => {
  console.info(`case dues seed ${seed} (set OSTREL_SEED to repeat)`)
  booked = await bookFractionalCases({ cases: CASES, seed, at: DAY, charges: true, missingRows: true })
  bills = new Map()
  itemBills = new Map()
  for (const id of booked.caseIds) {
    const { total, due, itemsDue } = await billOf(id)
    bills.set(id, { total, due })
    if (await holdsEveryRow(id)) itemBills.set(id, { total, due: itemsDue })
  }
}, 300_000)

describe('one due per case', () => {
  it('booked the edges the pages must agree on', async () => {
    const [edges] = await dbSelect(
      `SELECT COUNT(*) AS cases,
         SUM(CASE WHEN departments > 1 AND once <> per_department THEN 1 ELSE 0 END) AS cut_once_differs,
         SUM(CASE WHEN case_status = 'no due' AND settled > 0 THEN 1 ELSE 0 END) AS settled_later,
         SUM(CASE WHEN case_status = 'due' THEN 1 ELSE 0 END) AS owing,
         SUM(CASE WHEN case_status <> 'cancelled' AND charge > collected THEN 1 ELSE 0 END) AS charge_uncollected,
         SUM(CASE WHEN case_status <> 'cancelled' AND charge > collected AND collected > 0 THEN 1 ELSE 0 END) AS charge_part_collected,
         SUM(CASE WHEN money_rows < departments THEN 1 ELSE 0 END) AS rows_missing,
         SUM(CASE WHEN money_rows = 0 THEN 1 ELSE 0 END) AS no_rows
       FROM (SELECT c.case_id, c.case_status, COUNT(DISTINCT r.lab_type) AS departments,
               CAST(c.collection_charges AS INTEGER) AS charge,
               (SELECT COALESCE(SUM(CASE pay_type WHEN 'collection' THEN amount WHEN 'collection_refund' THEN -amount END), 0)
                  FROM case_pay_history h WHERE h.case_id = c.case_id) AS collected,
               (SELECT COUNT(DISTINCT mp.lab_type) FROM case_lab_pay mp WHERE mp.case_id = c.case_id
                  AND mp.lab_type IN (SELECT mr.lab_type FROM case_lab ml INNER JOIN rate mr ON mr.rateid = ml.rateid WHERE ml.case_id = c.case_id)) AS money_rows,
               CAST(SUM(COALESCE(cl.applied_rate, r.rate)) AS INTEGER) AS once,
               (SELECT SUM(t) FROM (SELECT CAST(SUM(COALESCE(dl.applied_rate, dr.rate)) AS INTEGER) AS t FROM case_lab dl
                  INNER JOIN rate dr ON dr.rateid = dl.rateid WHERE dl.case_id = c.case_id GROUP BY dr.lab_type)) AS per_department,
               (SELECT COUNT(*) FROM case_pay_history h WHERE h.case_id = c.case_id AND h.pay_type = 'income' AND h.pay_date_time > c.case_date) AS settled
             FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid
             WHERE c.case_id IN (${booked.caseIds.join(', ')}) GROUP BY c.case_id)`,
    )
    expect(Number(edges!.cases)).toBe(CASES)
    for (const edge of ['cut_once_differs', 'settled_later', 'owing', 'charge_uncollected', 'charge_part_collected', 'rows_missing', 'no_rows'] as const) expect(Number(edges![edge]), `${edge} (seed ${seed})`).toBeGreaterThan(0)
  })

  it.each(PAGES)('%s: the bill\'s total and due for every case', async (page, read) => {
    const shown = await read()
    const expected = DEPARTMENT_PAGES.has(page) ? itemBills : bills
    const table = (figures: (id: number) => Shown | undefined) =>
      Object.fromEntries(booked.caseIds.filter((id) => expected.has(id)).map((id) => [id, figures(id)]))
    expect(table((id) => shown.get(id)), `${page} (seed ${seed})`).toEqual(table((id) => expected.get(id)))
  })

  it('the outstanding dues figure counts and sums the bills still owing', async () => {
    const owingBills = booked.caseIds.map((id) => bills.get(id)!.due).filter((due) => due > 0)
    expect(await owingTotals({ date1: FROM, date2: TO }), `seed ${seed}`).toMatchObject({ count: owingBills.length, due: owingBills.reduce((sum, due) => sum + due, 0) })
  })
})
