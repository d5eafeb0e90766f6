// Deleting a case: the summary the confirmation dialogs show, and the case deletion itself
// (with its patient when that patient has no other case), in one transaction: a statement
// that fails leaves every row as it was.
import { dbTransaction, type StoredValue } from '../core/db'
import { amountOf } from '../core/lists/list-kit'
import { failureText } from '../core/db/layer'
import {
  announceDeletion, billedTotal, deleteCaseRows, deletionOperator, displayName, reportDeletionFailure, writeDeletionLog,
  type DeletionOptions,
} from '@/patients'
import { queue, type Statements } from './writers'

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
    const [row] = await on.select<{
      case_id: number; patient_id: number | null; case_date: number | null; referrer_id: number
      patient_title: string | null; patient_first_name: string | null; patient_last_name: string | null; patient_sex: string | null
      patient_years: number | null; patient_months: number | null; patient_days: number | null; patient_mobile: string | null
      total_paid: StoredValue
    }>(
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
      const [count] = await on.select<{ n: number }>('SELECT COUNT(*) AS n FROM case_table WHERE patient_id = ? AND case_id != ?', [row.patient_id, id])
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
      total_paid: amountOf(row.total_paid),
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
