// Deleting a case from the case list: the confirmation that tells whether the patient goes
// too (names escaped), the deletion with the signed-in operator, and its toasts.
import { ElMessage, ElMessageBox } from 'element-plus'
import type { Row } from '../../core/db'
import { escapeHtml } from '../../core/common/escape-html'
import { failureText } from '../../core/db/layer'
import { checkCaseDeletionInfo, deleteCase, type CaseDeletionInfo } from '../deletion'

export interface ConfirmedDeletion {
  caseId: number
  name: string
}

const box = (background: string, border: string, color: string, inner: string) =>
  `<div style="background:${background};border-left:4px solid ${border};color:${color};padding:10px 12px;margin:10px 0;border-radius:4px">${inner}</div>`

export function deletionQuestion(caseId: number, name: string, info: Pick<CaseDeletionInfo, 'will_delete_patient' | 'other_cases_count'>): string {
  const who = `<b>Case #${caseId}</b> for <b>${escapeHtml(name)}</b>?`
  const middle = info.will_delete_patient
    ? `<p>Are you sure you want to permanently delete ${who}</p>` +
      box('#fef0f0', '#f56c6c', '#c45656',
        '<b>⚠️ Warning: Only Case for this Patient</b><br>This is the only case registered for this patient. Deleting this case will ' +
          '<b>also permanently delete the patient profile</b> and all associated billing, payment, and test records.')
    : `<p>Are you sure you want to delete ${who}</p>` +
      box('#f4f4f5', '#909399', '#606266',
        `<b>ℹ️ Patient Profile Kept</b><br>This patient has <b>${escapeHtml(info.other_cases_count)} other case(s)</b>. ` +
          'The patient record will remain in the directory; only this specific case and its test records will be deleted.')
  return `<div style="font-size:14px;line-height:1.6">${middle}<p style="color:#d32f2f;font-weight:500">This action cannot be undone.</p></div>`
}

// Asks; answers the case and the name shown, or null when the case is gone or the user cancels.
export async function confirmCaseDeletion(row: Row): Promise<ConfirmedDeletion | null> {
  const caseId = Number(row.case_id)
  let info: CaseDeletionInfo | null
  try {
    info = await checkCaseDeletionInfo(caseId)
  } catch (error) {
    console.error('Error deleting case:', error)
    ElMessage.error(failureText(error) || 'Failed to delete case.')
    return null
  }
  if (!info) {
    ElMessage.error(`Case #${caseId} details not found.`)
    return null
  }
  const name = info.patient_name || `${row.first_name ?? ''} ${row.last_name ?? ''}`.trim() || 'Patient'
  try {
    await ElMessageBox.confirm(deletionQuestion(caseId, name, info), 'Delete Case Confirmation', {
      type: 'warning',
      dangerouslyUseHTMLString: true,
      confirmButtonText: info.will_delete_patient ? 'Delete Case & Patient' : 'Delete Case',
      confirmButtonClass: 'el-button--danger',
      cancelButtonText: 'Cancel',
    })
  } catch {
    return null
  }
  return { caseId, name }
}

interface Operator {
  userid?: number | null
  username?: string | null
  full_name?: string | null
  role?: string | null
}

// Deletes the confirmed case; true when it is gone.
export async function deleteListedCase({ caseId, name }: ConfirmedDeletion, user: Operator): Promise<boolean> {
  try {
    const result = await deleteCase(caseId, {
      userId: Number(user.userid) || 1,
      username: user.username || user.full_name || 'Admin',
      role: user.role || 'admin',
      reason: 'Manual deletion from Cases directory',
    })
    ElMessage.success(
      result.patient_deleted
        ? `Case #${caseId} and patient "${name}" deleted successfully.`
        : `Case #${caseId} deleted successfully. Patient profile was preserved.`,
    )
    return true
  } catch (error) {
    console.error('Error deleting case:', error)
    ElMessage.error(failureText(error) || 'Failed to delete case.')
    return false
  }
}
