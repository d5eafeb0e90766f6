// The writing half of the cases method set: a case, its items, its eight money rows, its
// payments and its activity rows, and the small per-case reads that work out its money.
// Each method takes where its statements go: the queue, or an open transaction.
import { dbExecute, dbSelect, type ExecuteResult, type StoredValue, type Transaction } from '../core/db'
import { leadingAmount } from '../core/amount'
import type { CaseItemMoneyRow, CaseMoneyTableRow } from '../core/db/tables'
import { amountOf } from '../core/lists/list-kit'
import { failureText } from '../core/db/layer'
import { DEPARTMENTS, rateIdsOf, wholeAmount, type MoneyEntry, type RateList } from './money'
import { caseDueSql } from '../core/db/case-sums'
import { caseTotalSql, reported } from './queries'

export type Statements = Transaction

// The page's serial queue, one statement at a time.
export const queue: Statements = {
  execute: (query, params) => dbExecute(query, params),
  select: (query, params) => dbSelect(query, params),
}

export interface CaseMoneyRecord {
  payment: MoneyEntry[]
  [list: `ratelist_${string}`]: RateList
}

export type CaseMode = 'new' | 'update'

const nowInSeconds = () => Math.floor(Date.now() / 1000) * 1000
const operatorOf = (...candidates: unknown[]) => {
  for (const candidate of candidates) if (candidate !== undefined && candidate !== null && candidate !== '') return Number(candidate)
  return 1
}

async function addActivity(on: Statements, time: number, userId: number): Promise<number> {
  const result = await on.execute('INSERT INTO activity (act_datetime, userid) VALUES (?, ?)', [time, userId])
  return result.lastInsertId
}

// ---- Writers --------------------------------------------------------------------------------

export interface NewCaseRecord {
  patient_id: number
  refer_id: number | string
  collection_charges: number | string
  created_by_user_id?: number | null
  created_by_username?: string
  created_by_role?: string
}

export function addNewCase(record: NewCaseRecord, on: Statements = queue): Promise<ExecuteResult> {
  return reported('addNewCase', () =>
    on.execute(
      `INSERT INTO case_table (patient_id, referrer_id, collection_charges, case_date, created_by_user_id, created_by_username, created_by_role)
       VALUES (?, ?, ?, ?, ?, ?, ?)`,
      [
        Number(record.patient_id), Number(record.refer_id), Number(record.collection_charges), nowInSeconds(),
        operatorOf(record.created_by_user_id), record.created_by_username ?? '', record.created_by_role || 'admin',
      ],
    ),
  )
}

export interface CaseItemsRecord {
  case_id: number
  caseLabSelectedRates: CaseMoneyRecord
  userId?: number | null
  created_by_user_id?: number | null
}

// The rate ids picked in all eight departments, in department order.
export function selectedRateIds(record: CaseMoneyRecord): number[] {
  return DEPARTMENTS.flatMap((department) => rateIdsOf(record[`ratelist_${department}`]))
}

export function getTemplateContentByRate(rateid: number, on: Statements = queue): Promise<string | null> {
  return reported('getTemplateContentByRate', async () => {
    const rows = await on.select<{ report_content: string | null }>(
      'SELECT t.report_content FROM rate_template rt INNER JOIN template t ON t.template_id = rt.template_id WHERE rt.rateid = ? LIMIT 1',
      [Number(rateid)],
    )
    return rows.length > 0 ? (rows[0].report_content ?? null) : null
  }).catch(() => null)
}

// Brings the case's items in line with the selection; an update logs what was added and
// removed, a new case logs its discount once its money rows exist.
export function addRateToCase(record: CaseItemsRecord, mode: CaseMode, operatorId?: number | null, on: Statements = queue): Promise<void> {
  return reported('addRateToCase', async () => {
    const time = Date.now()
    const operator = operatorOf(operatorId, record.userId, record.created_by_user_id)
    const caseId = Number(record.case_id)
    const selected = selectedRateIds(record.caseLabSelectedRates)
    const stored = (await on.select<{ rateid: number }>('SELECT rateid FROM case_lab WHERE case_id = ?', [caseId])).map((row) => Number(row.rateid))
    const added = selected.filter((id) => !stored.includes(id))
    const removed = stored.filter((id) => !selected.includes(id))
    if (mode === 'update' && (added.length > 0 || removed.length > 0)) {
      const actid = await addActivity(on, time, operator)
      await on.execute('INSERT INTO activity_rate (case_id, rate_ids_added, rate_ids_removed, actid) VALUES (?, ?, ?, ?)', [
        caseId, added.join(','), removed.join(','), actid,
      ])
    }
    // Issued together, not each awaited: in a transaction they leave in one call or two.
    await Promise.all(removed.flatMap((id) => [
      on.execute('DELETE FROM case_lab WHERE case_id = ? AND rateid = ?', [caseId, id]),
      on.execute('DELETE FROM result_template WHERE case_id = ? AND rateid = ?', [caseId, id]),
    ]))
    const inserted = Promise.all(added.map((id) =>
      on.execute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, (SELECT rate FROM rate WHERE rateid = ?))', [caseId, id, id]),
    ))
    inserted.catch(() => {}) // met below, after the template reads that leave with it
    const contents = await Promise.all(added.map((id) => getTemplateContentByRate(id, on)))
    await inserted
    await Promise.all(added.map((id, i) =>
      on.execute('INSERT INTO result_template (case_id, rateid, result_template) VALUES (?, ?, ?)', [caseId, id, contents[i] ?? '']),
    ))
    if (mode === 'new') {
      const [row] = await on.select<{ total: StoredValue }>('SELECT SUM(discount) AS total FROM case_lab_pay WHERE case_id = ?', [caseId])
      const discount = amountOf(row?.total)
      if (discount > 0) {
        const actid = await addActivity(on, time, operator)
        await on.execute('INSERT INTO activity_new_case_discount (new_case_discount, case_id, actid) VALUES (?, ?, ?)', [discount, caseId, actid])
      }
    }
  })
}

// Rewrites the eight money rows from the entries; an update logs a changed total discount.
export function addCaseAmountforLabType(record: CaseItemsRecord, mode: CaseMode, operatorId?: number | null, on: Statements = queue): Promise<void> {
  return reported('addCaseAmountforLabType', async () => {
    const caseId = Number(record.case_id)
    const entries = record.caseLabSelectedRates.payment
    const newDiscount = entries.reduce((sum, entry) => (Number(entry.discount) > 0 ? sum + Number(entry.discount) : sum), 0)
    if (mode === 'update') {
      const rows = await on.select<{ totaldis: StoredValue }>('SELECT SUM(discount) AS totaldis FROM case_lab_pay WHERE case_id = ? GROUP BY case_id', [caseId])
      if (rows.length === 0) throw new Error(`Case ${caseId} has no money rows`)
      const old = rows[0].totaldis
      if (old === null || old === undefined || amountOf(old) !== newDiscount) {
        const actid = await addActivity(on, nowInSeconds(), operatorOf(operatorId, record.userId, record.created_by_user_id))
        await on.execute('INSERT INTO activity_discount (case_id, discount_old, discount_new, actid) VALUES (?, ?, ?, ?)', [
          caseId, old === null || old === undefined ? '' : String(old), newDiscount, actid,
        ])
      }
      await on.execute('DELETE FROM case_lab_pay WHERE case_id = ?', [caseId])
    }
    // Issued together, not each awaited: in a transaction they leave in one call.
    await Promise.all(entries.map((entry) =>
      on.execute('INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [
        caseId, String(entry.labtype), Number(entry.paid) || 0, Number(entry.discount) || 0,
      ]),
    ))
  })
}

// Stores a changed referrer of the case and logs the change.
export function updateReferrerIdCase(
  record: { case_id: number; refer_id: number | string; userId?: number | null },
  operatorId?: number | null,
  on: Statements = queue,
): Promise<void> {
  return reported('updateReferrerIdCase', async () => {
    const caseId = Number(record.case_id)
    const [stored] = await on.select<{ referrer_id: number | null }>('SELECT * FROM case_table WHERE case_id = ?', [caseId])
    if (!stored) throw new Error(`No case found with case_id: ${caseId}`)
    if (parseInt(String(stored.referrer_id), 10) === parseInt(String(record.refer_id), 10)) return
    const actid = await addActivity(on, nowInSeconds(), operatorOf(operatorId, record.userId))
    await on.execute('INSERT INTO activity_referrer_case_change (actid, ref_case_id, old_referrer_id, new_referrer_id) VALUES (?, ?, ?, ?)', [
      actid, caseId, stored.referrer_id, Number(record.refer_id),
    ])
    await on.execute('UPDATE case_table SET referrer_id = ? WHERE case_id = ?', [Number(record.refer_id), caseId])
  })
}

export interface PaymentRecord {
  case_id: number
  pay_date_time?: number
  pay_type: 'income' | 'refund' | 'collection' | 'collection_refund'
  amount: number
  mode: string
  user_id?: number | null
  userId?: number | null
  received_by?: string
  username?: string
}

export function addPayment(record: PaymentRecord, on: Statements = queue): Promise<ExecuteResult> {
  return reported('addPayment', () =>
    on.execute(
      'INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by) VALUES (?, ?, ?, ?, ?, ?, ?)',
      [
        Number(record.case_id), record.pay_date_time ?? Date.now(), record.pay_type, Number(record.amount), record.mode,
        operatorOf(record.user_id, record.userId), record.received_by || record.username || '',
      ],
    ),
  )
}

export const cancelledCaseText = (caseId: number | string) => `Case #${caseId} is cancelled.`

// No write replaces "cancelled": a case cancelled meanwhile refuses the status, and inside a
// transaction the refusal undoes the rest of the writer.
export function updateCaseStatus(caseId: number, status: 'due' | 'no due' | 'cancelled', on: Statements = queue) {
  return reported('updateCaseStatus', async () => {
    const id = Number(caseId)
    const result = await on.execute("UPDATE case_table SET case_status = ? WHERE case_id = ? AND case_status IS NOT 'cancelled'", [status, id])
    if (result.rowsAffected === 0) {
      const [row] = await on.select('SELECT case_status FROM case_table WHERE case_id = ?', [id])
      if (!row) throw new Error(`No case found with case_id: ${caseId}`)
      if (status !== 'cancelled') throw new Error(cancelledCaseText(id))
    }
    return { success: true, affectedRows: result.rowsAffected }
  })
}

// The payer is stored only while the case has a discount.
export function updateDiscountPaidBy(payer: string, caseId: number, on: Statements = queue): Promise<void> {
  return reported('updateDiscountPaidBy', async () => {
    const [row] = await on.select<{ total: StoredValue }>('SELECT SUM(discount) AS total FROM case_lab_pay WHERE case_id = ?', [Number(caseId)])
    if (amountOf(row?.total) > 0) await on.execute('UPDATE case_table SET discount_type = ? WHERE case_id = ?', [payer, Number(caseId)])
  })
}

export function updatePaymentMode(mode: string, caseId: number, on: Statements = queue): Promise<ExecuteResult> {
  return reported('updatePaymentMode', () => on.execute('UPDATE case_table SET payment_mode = ? WHERE case_id = ?', [mode, Number(caseId)]))
}

export function updateCollectionCharges(caseId: number, amount: number | string, on: Statements = queue): Promise<ExecuteResult> {
  return reported('updateCollectionCharges', () =>
    on.execute('UPDATE case_table SET collection_charges = ? WHERE case_id = ?', [Number(amount), Number(caseId)]),
  )
}

// Part of a Final: a failure passes on, so the results written with it are undone too.
export function updateReportDate(caseId: number, time: number, on: Statements = queue): Promise<void> {
  return reported('updateReportDate', async () => {
    const result = await on.execute('UPDATE case_table SET report_date = ? WHERE case_id = ?', [Number(time), Number(caseId)])
    if (result.rowsAffected === 0) throw new Error(`No case found with case_id: ${caseId}`)
  })
}

// ---- Per-case reads ---------------------------------------------------------------------------

export function checkCaseStatus(caseId: number, on: Statements = queue): Promise<string | null> {
  return reported('checkCaseStatus', async () => {
    const [row] = await on.select<{ case_status: string | null }>('SELECT * FROM case_table WHERE case_id = ?', [Number(caseId)])
    return row ? (row.case_status ?? null) : null
  })
}

export function getCaseDetail(caseId: number, on: Statements = queue): Promise<CaseItemMoneyRow[]> {
  return reported('getCaseDetail', () =>
    on.select<CaseItemMoneyRow>(
      `SELECT * FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN case_lab_pay m ON m.case_id = c.case_id WHERE c.case_id = ?`,
      [Number(caseId)],
    ),
  )
}

export function getTotalDiscountPerCase(caseId: number, on: Statements = queue): Promise<Array<{ totaldis: StoredValue }>> {
  return reported('getTotalDiscountPerCase', () =>
    on.select<{ totaldis: StoredValue }>('SELECT SUM(discount) AS totaldis FROM case_lab_pay WHERE case_id = ? GROUP BY case_id', [Number(caseId)]),
  )
}

export function getLabPayDataByCase(caseId: number, department: string, on: Statements = queue): Promise<CaseMoneyTableRow[]> {
  return reported('getLabPayDataByCase', () =>
    on.select<CaseMoneyTableRow>('SELECT * FROM case_lab_pay WHERE case_id = ? AND lab_type = ?', [Number(caseId), department]),
  )
}

export function getLabTypeCountsByCase(caseId: number, on: Statements = queue): Promise<Array<{ lab_type: string | null; count: number }>> {
  return reported('getLabTypeCountsByCase', () =>
    on.select<{ lab_type: string | null; count: number }>(
      'SELECT r.lab_type, COUNT(*) AS count FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = ? GROUP BY r.lab_type',
      [Number(caseId)],
    ),
  )
}

// The case total as the due counts it (whole amounts per department); null without items.
export function totalAmountToBePaidPerCase(caseId: number, on: Statements = queue): Promise<number | null> {
  return sumOr0('totalAmountToBePaidPerCase', `SELECT ${caseTotalSql('?')} AS sum_rate`, caseId, on)
}

const PAID_SQL = 'SELECT SUM(paid) AS sum_paid FROM case_lab_pay WHERE case_id = ?'
// Net collection: "collection" payments minus "collection_refund" payments.
const COLLECTED_SQL = `SELECT COALESCE(SUM(CASE WHEN pay_type = 'collection' THEN amount END), 0) - COALESCE(SUM(CASE WHEN pay_type = 'collection_refund' THEN amount END), 0) AS total_collection
     FROM case_pay_history WHERE case_id = ?`

// For writers: a failed read fails (and so aborts the writer's transaction).
export const paidOfCase = (caseId: number, on: Statements) => caseSum(PAID_SQL, caseId, on)
export const collectedOfCase = (caseId: number, on: Statements) => caseSum(COLLECTED_SQL, caseId, on)

// For figures a page shows: a failed read shows as 0.
export function amountPaidPerCase(caseId: number, on: Statements = queue): Promise<number | null> {
  return sumOr0('amountPaidPerCase', PAID_SQL, caseId, on)
}

export function discountPerCase(caseId: number, on: Statements = queue): Promise<number | null> {
  return sumOr0('discountPerCase', 'SELECT SUM(discount) AS sum_discount FROM case_lab_pay WHERE case_id = ?', caseId, on)
}

export function totalCollectionPaidPerCase(caseId: number, on: Statements = queue): Promise<number> {
  return sumOr0('totalCollectionPaidPerCase', COLLECTED_SQL, caseId, on) as Promise<number>
}

// One sum of one case: its value, null when empty.
async function caseSum(query: string, caseId: number, on: Statements): Promise<number | null> {
  const [row] = await on.select(query, [Number(caseId)])
  return leadingAmount(row ? Object.values(row)[0] : null)
}

// The same, 0 when the read fails.
async function sumOr0(name: string, query: string, caseId: number, on: Statements): Promise<number | null> {
  try {
    return await caseSum(query, caseId, on)
  } catch (error) {
    console.error(`[Cases] ${name} failed:`, failureText(error))
    return 0
  }
}

// The case's due, the bill's balance (its collection charge not yet collected included); may be
// negative, 0 for a cancelled case or none.
export function checkDuePaymentForCase(caseId: number, on: Statements = queue): Promise<number> {
  return reported('checkDuePaymentForCase', async () => {
    const [row] = await on.select<{ due: StoredValue }>(`SELECT ${caseDueSql('?')} AS due`, [Number(caseId)])
    return wholeAmount(row?.due)
  })
}
