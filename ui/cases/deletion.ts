// Deleting cases: the per-case cascade that both a case deletion and a patient deletion run,
// the summary the confirmation dialogs show, and the case deletion itself. Each deletion runs
// in one transaction: a statement that fails leaves every row as it was.
import { dbTransaction, type Row } from '../core/db'
import { failureText } from '../core/db/layer'
import { eventBus } from '../core/services/event-bus'
import { logger } from '../core/services/logger'
import { queue, type Statements } from './writers'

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
    const [row] = await on.select(
      `SELECT SUM(COALESCE(cl.applied_rate, r.rate, 0)) AS total FROM case_lab cl LEFT JOIN rate r ON r.rateid = cl.rateid
       WHERE cl.case_id IN (${caseIds.map(() => '?').join(', ')})`,
      caseIds,
    )
    return Number(row?.total ?? 0) || 0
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

export interface CaseDeletionInfo {
  case_id: number
  patient_id: number | null
  patient_name: string
  patient_sex: string | null
  patient_years: number | null
  patient_mobile: string | null
  case_date: number | null
  total_paid: number
  total_amount: number
  other_cases_count: number
  will_delete_patient: boolean
}

export async function checkCaseDeletionInfo(caseId: number | string, on: Statements = queue): Promise<CaseDeletionInfo | null> {
  try {
    const id = Number(caseId)
    const [row]: Row[] = await on.select(
      `SELECT c.case_id, c.patient_id, c.case_date, c.referrer_id, p.title AS patient_title, p.first_name AS patient_first_name,
         p.last_name AS patient_last_name, p.sex AS patient_sex, p.years AS patient_years, p.months AS patient_months,
         p.days AS patient_days, p.mobile AS patient_mobile,
         COALESCE((SELECT SUM(paid) FROM case_lab_pay WHERE case_id = c.case_id), 0) AS total_paid
       FROM case_table c LEFT JOIN patient p ON p.patient_id = c.patient_id WHERE c.case_id = ?`,
      [id],
    )
    if (!row) return null
    let otherCases = 0
    if (row.patient_id !== null && row.patient_id !== undefined) {
      const [count] = await on.select('SELECT COUNT(*) AS n FROM case_table WHERE patient_id = ? AND case_id != ?', [row.patient_id, id])
      otherCases = Number(count?.n ?? 0)
    }
    return {
      case_id: row.case_id,
      patient_id: row.patient_id ?? null,
      patient_name: displayName(row.patient_title, row.patient_first_name, row.patient_last_name),
      patient_sex: row.patient_sex ?? null,
      patient_years: row.patient_years ?? null,
      patient_mobile: row.patient_mobile ?? null,
      case_date: row.case_date ?? null,
      total_paid: Number(row.total_paid) || 0,
      total_amount: await billedTotal(on, [id]),
      other_cases_count: otherCases,
      will_delete_patient: otherCases === 0,
    }
  } catch (error) {
    console.error('[Cases] checkCaseDeletionInfo failed:', failureText(error))
    throw error
  }
}

export interface CaseDeletionResult {
  success: true
  case_id: number
  patient_id: number | null
  patient_name: string
  patient_deleted: boolean
  other_cases_count: number
}

// Deletes a case with everything on it, and its patient when that patient has no other case.
export async function deleteCase(caseId: number | string, options: DeletionOptions = {}): Promise<CaseDeletionResult> {
  const id = Number(caseId)
  const by = deletionOperator(options, 'Manual case deletion')
  const deletedAt = Date.now()
  let info: CaseDeletionInfo
  let patientDeleted = false
  try {
    ;({ info, patientDeleted } = await dbTransaction(async (tx) => {
      const found = await checkCaseDeletionInfo(id, tx)
      if (!found) throw new Error(`Case #${caseId} not found.`)
      await deleteCaseRows(tx, id)
      await tx.execute('DELETE FROM case_table WHERE case_id = ?', [id])
      const withPatient = found.patient_id !== null && found.will_delete_patient
      if (withPatient) {
        await tx.execute('DELETE FROM activity_patient WHERE patient_id = ?', [found.patient_id])
        await tx.execute('DELETE FROM patient WHERE patient_id = ?', [found.patient_id])
      }
      await writeDeletionLog(tx, {
        case_id: id, patient_id: found.patient_id, patient_name: found.patient_name, total_amount: found.total_amount,
        paid_amount: found.total_paid, case_date: found.case_date, patient_deleted: withPatient,
        other_cases_count: found.other_cases_count, reason: by.reason,
      }, by, deletedAt)
      return { info: found, patientDeleted: withPatient }
    }))
  } catch (error) {
    return reportDeletionFailure(`[CASE_DELETION_ERROR] Failed to delete case #${caseId}`, error)
  }
  const fate = patientDeleted ? 'YES (had no other cases)' : `NO (retained, ${info.other_cases_count} other cases remain)`
  await announceDeletion(
    `[CASE_DELETION] Case #${id} deleted by user '${by.name}' (Role: ${by.role}, ID: ${by.id}). ` +
      `Patient: '${info.patient_name}' (ID: ${info.patient_id ?? ''}). Patient record deleted: ${fate}. ` +
      `Financials: Total = ₹${info.total_amount}, Paid = ₹${info.total_paid}. Reason: ${by.reason}`,
    [
      ['payment-updated'],
      ['case-deleted', { case_id: id, patient_id: info.patient_id, patient_deleted: patientDeleted, other_cases_count: info.other_cases_count }],
    ],
  )
  return {
    success: true, case_id: id, patient_id: info.patient_id, patient_name: info.patient_name,
    patient_deleted: patientDeleted, other_cases_count: info.other_cases_count,
  }
}
