// Accepting a due from each of the four pages that offer it, on a real seed copy: the amount the
// page names is the bill's due and is what the settlement books; afterwards no page shows a
// due, no department is overpaid and the money rows hold what the payments brought in.
import { beforeAll, describe, expect, it } from 'vitest'
import { dbExecute, dbSelect } from '../../core/db'
import { one, useSeedDatabase } from '../../testing/seed-copy'
import { addCase, addCasePayment, addPatient, addRate, addReferrer, dropMoneyRows, type CaseShape } from '../../testing/laboratory'
import {
  acceptDue, checkDuePaymentForCase, DueChangedError, getAllCasesByPatientId, loadBill, searchCases, searchCasesByDate, searchCasesByPatientId,
  type BillView,
} from '@/cases'
import { dayEnd, dayStart } from '../../core/lists/list-kit'
import { dueWidgetToTheEnd } from '../../testing/page-reads'
import { loadDues } from './dues'

useSeedDatabase()

const DAY = new Date(2026, 4, 12, 10, 0).getTime()
const PERIOD: [number, number] = [dayStart(DAY), dayEnd(DAY)]

let rates: { lab: number; usg: number }
let patient: number
let referrer: number

beforeAll(async () => {
  // 99.5 and 650.5: cut per department, 99 + 650 = 749.
  rates = { lab: await addRate({ name: 'Half Sugar', price: 99.5, labType: 'lab' }), usg: await addRate({ name: 'Half Scan', price: 650.5, labType: 'usg' }) }
  patient = await addPatient({ title: 'Mr.', first_name: 'Settla', last_name: 'Table', sex: 'Male', years: 40 })
  referrer = await addReferrer({ first: 'Asha' })
})

const paid = (kind: 'income' | 'collection', amount: number) => ({ at: DAY, kind, amount })

interface State {
  money: CaseShape['money']
  charge?: number
  payments?: ReturnType<typeof paid>[]
  // The charge raised after the case was paid in full, as an Update raises it.
  raisedTo?: number
  lost?: string[] | 'all'
  due: number
}

const STATES: Array<[string, State]> = [
  ['part paid', { money: [['lab', 99, 0], ['usg', 300, 0]], payments: [paid('income', 399)], due: 350 }],
  ['a charge not collected', { money: [['lab', 0, 0], ['usg', 0, 0]], charge: 100, due: 849 }],
  ['a charge part-collected', { money: [['lab', 0, 0], ['usg', 0, 0]], charge: 150, payments: [paid('collection', 50)], due: 849 }],
  ['a charge raised after full payment', { money: [['lab', 99, 0], ['usg', 650, 0]], payments: [paid('income', 749)], raisedTo: 100, due: 100 }],
  ['a missing row, nothing paid', { money: [['lab', 0, 0], ['usg', 0, 0]], lost: ['lab'], due: 749 }],
  ['a missing row that held a payment', { money: [['lab', 99, 0], ['usg', 200, 0]], payments: [paid('income', 299)], lost: ['usg'], due: 450 }],
  ['no rows, with a payment and a charge', { money: [['lab', 99, 0], ['usg', 1, 0]], charge: 100, payments: [paid('income', 100), paid('collection', 100)], lost: 'all', due: 649 }],
]

async function caseIn(state: State): Promise<number> {
  const id = await addCase({
    patient, referrer, date: DAY, items: [rates.lab, rates.usg], money: state.money, charge: state.charge ?? 0, payments: state.payments ?? [],
  })
  if (state.raisedTo !== undefined) {
    await dbExecute('UPDATE case_table SET collection_charges = ? WHERE case_id = ?', [state.raisedTo, id])
    // The status as the Update's writer sets it from the due.
    await dbExecute('UPDATE case_table SET case_status = ? WHERE case_id = ?', [(await checkDuePaymentForCase(id)) > 0 ? 'due' : 'no due', id])
  }
  if (state.lost) await dropMoneyRows(id, state.lost)
  return id
}

async function billOf(caseId: number): Promise<BillView> {
  let shown: BillView | undefined
  await loadBill({ caseInHand: async () => caseId, status: () => {}, patient: () => {}, logo: async () => {}, show: (view) => (shown = view) })
  return shown!
}

const listedDue = (rows: Array<{ case_id: unknown; status: unknown }>, caseId: number) => {
  const row = rows.find((candidate) => Number(candidate.case_id) === caseId)
  return row === undefined ? undefined : Number(row.status)
}

// What each page names as the case's due (undefined: the page does not list the case as owing).
const ENTRY_POINTS: Array<[string, (caseId: number) => Promise<number | undefined>]> = [
  ['bill', async (caseId) => (await billOf(caseId)).totals!.balance],
  ['cases list', async (caseId) => listedDue(await searchCases({ fromdate: PERIOD[0], todate: PERIOD[1] }), caseId)],
  ['dues list', async (caseId) => listedDue(await loadDues(PERIOD), caseId)],
  ['dashboard', async (caseId) => listedDue(await dueWidgetToTheEnd(), caseId)],
]

// Every page that shows the case's due, after the settlement: each must show none.
async function duesShown(caseId: number): Promise<Record<string, number | undefined>> {
  const bill = await billOf(caseId)
  return {
    bill: bill.totals!.balance,
    'cases list': listedDue(await searchCases({ fromdate: PERIOD[0], todate: PERIOD[1] }), caseId),
    'dues list': listedDue(await loadDues(PERIOD), caseId),
    dashboard: listedDue(await dueWidgetToTheEnd(), caseId),
    'daily business': listedDue(await searchCasesByDate(PERIOD[0], PERIOD[1]), caseId),
    'patient cases tab': listedDue(await searchCasesByPatientId(patient), caseId),
    'patient transactions tab': listedDue(await getAllCasesByPatientId(patient), caseId),
  }
}

const newPayments = async (caseId: number, after: number) =>
  dbSelect('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? AND rowid > ? ORDER BY rowid', [caseId, after])

describe.each(ENTRY_POINTS)('accepting a due from the %s', (_page, named) => {
  it.each(STATES)('%s: names the bill\'s due, books it, and leaves nothing owed anywhere', async (label, state) => {
    const caseId = await caseIn(state)
    const billDue = (await billOf(caseId)).totals!.balance
    expect(billDue, 'the bill\'s due').toBe(state.due)
    const amount = await named(caseId)
    expect(amount, 'the amount the page names').toBe(billDue)
    const last = Number((await one('SELECT COALESCE(MAX(rowid), 0) AS last FROM case_pay_history')).last)
    expect(await acceptDue(caseId, amount!, 5, 'desk')).toEqual({ remainingDue: 0, status: 'no due' })
    const booked = (await newPayments(caseId, last)).reduce((sum, row) => sum + Number(row.amount), 0)
    expect(booked, 'booked').toBe(amount)
    expect(await duesShown(caseId), label).toEqual({
      bill: 0, 'cases list': 0, 'dues list': undefined, dashboard: undefined, 'daily business': 0, 'patient cases tab': 0, 'patient transactions tab': 0,
    })
    const departments = await dbSelect(
      `SELECT r.lab_type, CAST(SUM(COALESCE(cl.applied_rate, r.rate)) AS INTEGER) AS price,
         (SELECT SUM(paid + discount) FROM case_lab_pay WHERE case_id = cl.case_id AND lab_type = r.lab_type) AS settled
       FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = ? GROUP BY r.lab_type`,
      [caseId],
    )
    for (const row of departments) expect(Number(row.settled), `${row.lab_type} settled at its price`).toBe(Number(row.price))
    const [held] = await dbSelect(
      `SELECT (SELECT SUM(paid) FROM case_lab_pay WHERE case_id = ?) AS rows_paid,
         (SELECT SUM(CASE pay_type WHEN 'income' THEN amount WHEN 'refund' THEN -amount END) FROM case_pay_history WHERE case_id = ?) AS brought_in`,
      [caseId, caseId],
    )
    expect(Number(held!.rows_paid), 'the money rows hold what the payments brought in').toBe(Number(held!.brought_in))
  })
})

describe('a due that changed after the page named it', () => {
  const named = ENTRY_POINTS[2]![1]

  it('is refused with its new amount and books nothing', async () => {
    const caseId = await caseIn(STATES[0]![1])
    const shown = await named(caseId)
    // Another window takes part of the due meanwhile.
    await addCasePayment(caseId, paid('income', 50))
    await dbExecute("UPDATE case_lab_pay SET paid = paid + 50 WHERE case_id = ? AND lab_type = 'usg'", [caseId])
    const before = await dbSelect('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId])
    const refusal = acceptDue(caseId, shown!, 5, 'desk')
    await expect(refusal).rejects.toBeInstanceOf(DueChangedError)
    await expect(refusal).rejects.toThrow(`The due of Case #${caseId} has changed from 350 to 300.`)
    expect(await dbSelect('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId])).toEqual(before)
    expect(await checkDuePaymentForCase(caseId)).toBe(300)
  })
})
