// Money reconciliation over generated cases: registrations and modifications through the real
// writers, then every case's ledger, money rows, bill and status must agree.
import { describe, expect, it } from 'vitest'
import { dbSelect, type Row } from '../core/db'
import { useSeedDatabase } from '../testing/seed-copy'
import {
  addLaboratoryCatalogue, fillLaboratory, modifyRandomCase, registerRandomCase, seededRandom, testSeed, type SimulatedCase,
} from '../testing/laboratory'
import { billTotals, itemsTotal, paymentSums } from './money'
import { checkDuePaymentForCase, searchCases } from './casesMixin'
import { scaled } from '../testing/limits.mjs'

useSeedDatabase()

const CASES = 200
const seed = testSeed()

interface StoredCase {
  stored: Row
  items: Row[]
  rows: Row[]
  payments: Row[]
  // The due as the case list's statement counts it.
  listedStatus: unknown
}

// Every table of the cases from `after` on, read in a few statements and grouped by case.
async function storedCases(after: number): Promise<Map<number, StoredCase>> {
  const cases = new Map<number, StoredCase>()
  for (const row of await dbSelect('SELECT * FROM case_table WHERE case_id > ?', [after])) {
    cases.set(Number(row.case_id), { stored: row, items: [], rows: [], payments: [], listedStatus: undefined })
  }
  const group = async (key: 'items' | 'rows' | 'payments', query: string) => {
    for (const row of await dbSelect(query, [after])) cases.get(Number(row.case_id))?.[key].push(row)
  }
  await group('items', 'SELECT cl.case_id, r.lab_type, COALESCE(cl.applied_rate, r.rate) AS price FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id > ?')
  await group('rows', 'SELECT case_id, paid, discount FROM case_lab_pay WHERE case_id > ?')
  await group('payments', 'SELECT case_id, pay_type, amount FROM case_pay_history WHERE case_id > ?')
  for (const row of await searchCases({})) {
    const found = cases.get(Number(row.case_id))
    if (found) found.listedStatus = row.status
  }
  return cases
}

// Checks one stored case against the money rules and against what the front desk did.
function reconcile(caseId: number, { stored, items, rows, payments, listedStatus }: StoredCase, simulated?: SimulatedCase): void {
  const where = `case ${caseId} (seed ${seed})`
  const sums = paymentSums(payments as never)
  const paid = rows.reduce((sum, row) => sum + Number(row.paid), 0)
  const discount = rows.reduce((sum, row) => sum + Number(row.discount), 0)
  const cancelled = stored.case_status === 'cancelled'
  expect(rows.length, where).toBe(8)
  expect(sums.income - sums.refund, `${where}: income less refunds is the rows' paid`).toBe(cancelled ? 0 : paid)
  const collected = sums.collection - sums.collection_refund
  expect(collected, `${where}: net collection`).toBeGreaterThanOrEqual(0)
  expect(collected, `${where}: net collection within the charge`).toBeLessThanOrEqual(Number(stored.collection_charges))
  const due = itemsTotal(items as never) - paid - discount
  const bill = billTotals({ itemsTotal: itemsTotal(items as never), discount, collectionCharges: stored.collection_charges, payments: payments as never, rowsPaid: paid, cancelled })
  expect(bill.balance, `${where}: bill balance`).toBe(cancelled ? 0 : due + Number(stored.collection_charges) - collected)
  // The case's one due is the bill's balance: the list shows it and the status follows it.
  expect(listedStatus, `${where}: the list's statement counts the same due`).toBe(cancelled ? 'cancelled' : bill.balance)
  expect(stored.case_status, `${where}: status`).toBe(cancelled ? 'cancelled' : bill.balance > 0 ? 'due' : 'no due')
  if (simulated) {
    const ledger = sums.income + sums.collection - sums.refund - sums.collection_refund
    expect(ledger, `${where}: ledger is what the cashier kept`).toBe(simulated.took - simulated.handedBack)
  }
}

describe('money reconciliation', () => {
  it(`holds for ${CASES} generated cases with random modifications`, async () => {
    console.info(`reconciliation seed ${seed} (set OSTREL_SEED to repeat)`)
    const random = seededRandom(seed)
    const catalogue = await addLaboratoryCatalogue(random)
    const cases: SimulatedCase[] = []
    for (let n = 0; n < CASES; n++) {
      const returning = cases.length > 0 && random.chance(0.2)
      const patient = returning ? Number((await dbSelect('SELECT patient_id FROM case_table WHERE case_id = ?', [random.pick(cases).case_id]))[0].patient_id) : undefined
      cases.push(await registerRandomCase(random, catalogue, patient))
    }
    for (let n = 0; n < CASES; n++) await modifyRandomCase(random, catalogue, random.pick(cases))
    const stored = await storedCases(0)
    for (const simulated of cases) {
      reconcile(simulated.case_id, stored.get(simulated.case_id)!, simulated)
      // The writers' own due read agrees too.
      if (simulated.case_id % 10 === 0) expect(await checkDuePaymentForCase(simulated.case_id)).toBe(stored.get(simulated.case_id)!.listedStatus)
    }
    const kinds = new Set([...stored.values()].flatMap((c) => c.payments.map((p) => p.pay_type)))
    expect([...kinds].sort(), 'the modifications moved money both ways').toEqual(['collection', 'collection_refund', 'income', 'refund'])
  }, scaled(300_000))

  it('holds for a bulk-written database of the same shape', async () => {
    const [{ last }] = await dbSelect('SELECT COALESCE(MAX(case_id), 0) AS last FROM case_table')
    await fillLaboratory({ patients: 300, cases: 900, seed })
    const created = await storedCases(Number(last))
    expect(created.size).toBe(900)
    for (const [caseId, stored] of created) reconcile(caseId, stored)
  }, scaled(300_000))
})
