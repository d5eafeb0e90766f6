// What a case deletion and a patient deletion share: the per-case cascade, the operator and
// the deletion log, the billed total, and the announcement after the commit.
import type { StoredValue, Transaction } from '../core/db'
import { amountOf } from '../core/lists/list-kit'
import { failureText } from '../core/db/layer'
import { eventBus } from '../core/services/event-bus'
import { logger } from '../core/services/logger'

type Statements = Transaction

// Child rows of a case, deleted by case_id in this order before the case row itself.
export const CASE_CHILD_TABLES = [
  'result', 'result_template', 'case_pay_history', 'case_lab_pay', 'case_lab',
  'activity_discount', 'activity_rate', 'activity_new_case_discount', 'activity_patient',
] as const

// Everything hanging on one case; the parent activity rows stay.
export async function deleteCaseRows(tx: Statements, caseId: number): Promise<void> {
  for (const table of CASE_CHILD_TABLES) {
    try {
      await tx.execute(`DELETE FROM ${table} WHERE case_id = ?`, [caseId])
    } catch (error) {
      console.error(`[DELETION] table ${table} failed for case #${caseId}:`, failureText(error))
      throw error
    }
  }
  await tx.execute('DELETE FROM activity_referrer_case_change WHERE ref_case_id = ?', [caseId])
}

// Title, first and last name joined by blanks, each empty when missing.
export function displayName(title: unknown, first: unknown, last: unknown): string {
  return [title, first, last].map((part) => (part === null || part === undefined ? '' : String(part))).join(' ').trim()
}

export interface DeletionOptions {
  userId?: number | null
  user_id?: number | null
  username?: string | null
  operator_username?: string | null
  role?: string | null
  operator_role?: string | null
  reason?: string | null
}

export interface DeletionOperator {
  id: number
  name: string
  role: string
  reason: string
}

const firstGiven = <T>(...values: Array<T | null | undefined>): T | undefined =>
  values.find((value) => value !== undefined && value !== null && (value as unknown) !== '') as T | undefined

export function deletionOperator(options: DeletionOptions, defaultReason: string): DeletionOperator {
  return {
    id: Number(firstGiven(options.userId, options.user_id) ?? 1),
    name: firstGiven(options.username, options.operator_username) ?? 'System',
    role: firstGiven(options.role, options.operator_role) ?? 'admin',
    reason: firstGiven(options.reason) ?? defaultReason,
  }
}

export interface DeletionLogRow {
  case_id: number
  patient_id: number | null
  patient_name: string
  total_amount: number
  paid_amount: number
  case_date: number | null
  patient_deleted: boolean
  other_cases_count: number
  reason: string
}

export async function writeDeletionLog(tx: Statements, row: DeletionLogRow, by: DeletionOperator, deletedAt: number): Promise<void> {
  await tx.execute(
    `INSERT INTO case_deletion_log (case_id, patient_id, patient_name, total_amount, paid_amount, case_date, patient_deleted,
       other_cases_count, deleted_by_user_id, deleted_by_username, deleted_by_role, deleted_at, reason)
     VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)`,
    [
      row.case_id, row.patient_id, row.patient_name, row.total_amount, row.paid_amount, row.case_date,
      row.patient_deleted ? 1 : 0, row.other_cases_count, by.id, by.name, by.role, deletedAt, row.reason,
    ],
  )
}

// The billed price of the items of the given cases: the price snapshot, else today's price.
export async function billedTotal(on: Pick<Statements, 'select'>, caseIds: number[]): Promise<number> {
  if (caseIds.length === 0) return 0
  try {
    const [row] = await on.select<{ total: StoredValue }>(
      `SELECT SUM(COALESCE(cl.applied_rate, r.rate, 0)) AS total FROM case_lab cl LEFT JOIN rate r ON r.rateid = cl.rateid
       WHERE cl.case_id IN (${caseIds.map(() => '?').join(', ')})`,
      caseIds,
    )
    return amountOf(row?.total)
  } catch {
    return 0
  }
}

// After the commit: the program-log line and the events; neither can undo the deletion.
export async function announceDeletion(line: string, events: Array<[string, unknown?]>): Promise<void> {
  try {
    await logger.info(line)
  } catch (error) {
    console.error('Could not write to logger:', error)
  }
  try {
    for (const [name, payload] of events) eventBus.emit(name, payload)
  } catch (error) {
    console.error('Could not emit deletion events:', error)
  }
}

export async function reportDeletionFailure(line: string, error: unknown): Promise<never> {
  try {
    await logger.error(`${line}: ${failureText(error)}`)
  } catch {
    // The failure itself goes on to the caller.
  }
  throw error
}
