// Ending or settling a case: the cancellation with its refunds and the settlement of every
// department's due in one cash payment. Each runs in one transaction, so a failure part-way
// leaves the case as it was.
import { dbTransaction, type StoredValue } from '../core/db'
import { amountOf } from '../core/lists/list-kit'
import { settingsStore } from '../core/services/settings-store'
import { caseItemsReceivedSql, casePaidSql } from '../core/db/case-sums'
import { cancelCollectionRefund, creditUnheld, settlement, statusForDue, wholeAmount } from './money'
import { reported } from './queries'
import { addPayment, checkDuePaymentForCase, updateCaseStatus, type Statements } from './writers'

export const COLLECTION_REFUND_POLICY_KEY = 'collectionRefundPolicyOnCancel'

export interface CancelOptions {
  collectionRefundMode?: string | null
  collectionRefundAmount?: unknown
  collectionRefundPayMode?: string | null
  userId?: number | null
  user_id?: number | null
  received_by?: string | null
  username?: string | null
}

const given = (value: unknown) => value !== undefined && value !== null && value !== ''

type CaseStatusRow = { case_status: string | null; collection_charges: StoredValue }

async function caseStatusRow(tx: Statements, caseId: number): Promise<CaseStatusRow> {
  const [row] = await tx.select<CaseStatusRow>('SELECT case_status, collection_charges FROM case_table WHERE case_id = ?', [caseId])
  if (!row) throw new Error(`Case #${caseId} not found.`)
  return row
}

// The case's collection payments and their refunds, whole amounts.
async function collectionSums(tx: Statements, caseId: number): Promise<{ collections: number; collectionRefunds: number }> {
  const [row] = await tx.select<{ collections: StoredValue; refunds: StoredValue }>(
    `SELECT COALESCE(SUM(CASE WHEN pay_type = 'collection' THEN amount END), 0) AS collections,
       COALESCE(SUM(CASE WHEN pay_type = 'collection_refund' THEN amount END), 0) AS refunds
     FROM case_pay_history WHERE case_id = ?`,
    [caseId],
  )
  return { collections: wholeAmount(row?.collections), collectionRefunds: wholeAmount(row?.refunds) }
}

// Marks the case cancelled, refunds what its money rows hold and the collection as the mode
// says, then zeroes its money rows. Items, results and charges stay.
export function cancelCase(caseId: number | string, options: CancelOptions = {}): Promise<void> {
  const id = Number(caseId)
  return reported('cancelCase', async () => {
    const setting = given(options.collectionRefundMode) ? null : await settingsStore.get<string>(COLLECTION_REFUND_POLICY_KEY)
    const now = Date.now()
    const operator = {
      user_id: Number(given(options.userId) ? options.userId : given(options.user_id) ? options.user_id : 1),
      received_by: String((given(options.received_by) ? options.received_by : options.username) ?? ''),
    }
    await dbTransaction(async (tx) => {
      const stored = await caseStatusRow(tx, id)
      if (stored.case_status === 'cancelled') throw new Error(`Case #${id} is already cancelled.`)
      await tx.execute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id = ?", [id])
      const [sum] = await tx.select<{ paid: StoredValue }>('SELECT SUM(paid) AS paid FROM case_lab_pay WHERE case_id = ?', [id])
      const paid = amountOf(sum?.paid)
      // A refund of nothing would only clutter the payment list.
      if (paid > 0) {
        await addPayment({ case_id: id, pay_date_time: now, pay_type: 'refund', amount: paid, mode: 'cash', ...operator }, tx)
      }
      const collectionRefund = cancelCollectionRefund({
        mode: options.collectionRefundMode,
        setting,
        manualAmount: options.collectionRefundAmount,
        ...(await collectionSums(tx, id)),
      })
      if (collectionRefund > 0) {
        await addPayment({
          case_id: id, pay_date_time: now, pay_type: 'collection_refund', amount: collectionRefund,
          mode: options.collectionRefundPayMode || 'cash', ...operator,
        }, tx)
      }
      await tx.execute('UPDATE case_lab_pay SET paid = 0, discount = 0 WHERE case_id = ?', [id])
    })
  })
}

// Settles what the case still owes, the due the bill shows: each department's due (overpaid
// departments giving up their excess first) as one cash income, and the charge not yet
// collected as a collection payment. A department with items but no money row gets its row,
// holding what was received for it, so that money counts once. Returns the items' dues less
// what was overpaid (may be 0 or negative).
export function acceptPartialPayment(caseId: number | string, userId: number | null = 1, receivedBy: string | null = ''): Promise<number> {
  return reported('acceptPartialPayment', () =>
    dbTransaction(async (tx) => (await settleInside(tx, Number(caseId), null, userId, receivedBy)).itemsDue))
}

export interface AcceptedDue {
  remainingDue: number
  status: 'due' | 'no due'
}

// The due a page named is no longer the case's (a payment from another window, a list drawn
// before a change): nothing is booked.
export class DueChangedError extends Error {
  constructor(readonly caseId: number, readonly named: number, readonly due: number) {
    super(`The due of Case #${caseId} has changed from ${named} to ${due}. Nothing was booked; check the case again.`)
    this.name = 'DueChangedError'
  }
}

// Accepting a due from any page: the page names the due it showed; the settlement books that
// amount or, when the case's due is another by now, refuses. The settlement, the due left and
// the status run in one transaction, so a failure part-way leaves the case as it was.
export function acceptDue(caseId: number | string, named: number, userId: number | null = 1, receivedBy: string | null = ''): Promise<AcceptedDue> {
  const id = Number(caseId)
  return reported('acceptDue', () =>
    dbTransaction(async (tx) => {
      await settleInside(tx, id, named, userId, receivedBy)
      const remainingDue = await checkDuePaymentForCase(id, tx)
      const status = statusForDue(remainingDue)
      await updateCaseStatus(id, status, tx)
      return { remainingDue, status }
    }),
  )
}

async function settleInside(
  tx: Statements, id: number, named: number | null, userId: number | null, receivedBy: string | null,
): Promise<{ itemsDue: number; booked: number }> {
  const stored = await caseStatusRow(tx, id)
  if (stored.case_status === 'cancelled') throw new Error(`Case #${id} is cancelled.`)
  const due = await checkDuePaymentForCase(id, tx)
  if (named !== null && due !== named) throw new DueChangedError(id, named, due)
  const now = Date.now()
  const operator = { user_id: given(userId) ? Number(userId) : 1, received_by: receivedBy ?? '' }
  const prices = new Map<string, number>()
  const priced = await tx.select<{ department: string | null; price: StoredValue }>(
    `SELECT lower(r.lab_type) AS department, SUM(COALESCE(cl.applied_rate, r.rate)) AS price
     FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid
     WHERE c.case_id = ? GROUP BY lower(r.lab_type)`,
    [id],
  )
  for (const row of priced) prices.set(String(row.department ?? ''), amountOf(row.price))
  // One money row per department settles it: the first stored one.
  const seen = new Set<string>()
  const rows = (await tx.select<{ row_id: number | null; lab_type: string | null; paid: StoredValue; discount: StoredValue }>(
    'SELECT rowid AS row_id, lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [id]))
    .filter((row) => {
      const department = String(row.lab_type ?? '').toLowerCase()
      if (seen.has(department)) return false
      seen.add(department)
      return true
    })
  for (const department of prices.keys()) {
    if (!seen.has(department)) rows.push({ row_id: null, lab_type: department, paid: 0, discount: 0 })
  }
  // What the payments brought in for the items beyond what the rows hold belongs to the rows.
  const [held] = await tx.select<{ paid: StoredValue; received: StoredValue }>(
    `SELECT COALESCE(CAST(${casePaidSql('?')} AS INTEGER), 0) AS paid, ${caseItemsReceivedSql('?')} AS received`, [id, id, id])
  const unheld = wholeAmount(held?.received) - wholeAmount(held?.paid)
  const settled = settlement(creditUnheld(rows.map((row) => ({
    lab_type: String(row.lab_type ?? ''),
    price: prices.get(String(row.lab_type ?? '').toLowerCase()) ?? 0,
    paid: row.paid ?? 0,
    discount: row.discount ?? 0,
  })), unheld))
  // The charge part is what the due holds beyond the items' part (the uncollected charge, less
  // what the items were overpaid).
  const collection = Math.max(0, due - settled.income)
  if (named !== null && settled.income + collection !== named) {
    throw new Error(`Case #${id} cannot be settled for ${named}: its items owe ${settled.income} and its collection charge is over-collected.`)
  }
  for (const [i, row] of rows.entries()) {
    if (row.row_id === null) {
      await tx.execute('INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, 0)', [id, row.lab_type, settled.paid[i]])
    } else if (settled.paid[i] !== amountOf(row.paid)) {
      await tx.execute('UPDATE case_lab_pay SET paid = ? WHERE rowid = ?', [settled.paid[i], row.row_id])
    }
  }
  if (settled.income > 0) {
    await addPayment({ case_id: id, pay_date_time: now, pay_type: 'income', amount: settled.income, mode: 'cash', ...operator }, tx)
  }
  if (collection > 0) {
    await addPayment({ case_id: id, pay_date_time: now, pay_type: 'collection', amount: collection, mode: 'cash', ...operator }, tx)
  }
  return { itemsDue: settled.total, booked: settled.income + collection }
}
