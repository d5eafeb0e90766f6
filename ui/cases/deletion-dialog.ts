// Deleting one case from the patient's cases tab or the bill: the permission, the summary, the
// confirmation naming whether the patient goes too, the deletion and its toast.
import { ElMessage } from 'element-plus'
import { escapeHtml } from '../core/common/escape-html'
import { useStore } from '../core/store'
import { confirmedRun, deletingOperator, deletionPage, fallbackName, messageOf, NOTE_BOX, WARNING_BOX } from '@/patients'
import { checkCaseDeletionInfo, deleteCase, type CaseDeletionResult } from './deletion'

export function caseDeletionText(caseId: number, name: string, willDeletePatient: boolean, otherCases: number): string {
  const what = `<b>Case #${Number(caseId)}</b> for <b>${escapeHtml(name)}</b>?`
  return willDeletePatient
    ? deletionPage(
        `Are you sure you want to permanently delete ${what}`,
        WARNING_BOX,
        '<b>⚠️ Warning: Only Case for this Patient</b><br/>This is the only case registered for this patient. Deleting this case will ' +
          '<b>also permanently delete the patient profile</b> and all associated billing, payment, and test records.',
      )
    : deletionPage(
        `Are you sure you want to delete ${what}`,
        NOTE_BOX,
        `<b>ℹ️ Patient Profile Kept</b><br/>This patient has <b>${Number(otherCases)} other case(s)</b>. ` +
          'The patient record will remain in the directory; only this specific case and its test records will be deleted.',
      )
}

// Deletes one case after the confirmation (its patient too when it was the only case); the
// result once done, null when refused, cancelled or failed.
export async function handleDeleteCase(
  caseId: number,
  reason: string,
  fallback: { first_name?: unknown; last_name?: unknown } = {},
): Promise<CaseDeletionResult | null> {
  const store = useStore()
  if (!store.isAdmin && !store.hasPermission('can_cancel_case')) {
    ElMessage.warning('You do not have permission to delete cases.')
    return null
  }
  try {
    const info = await checkCaseDeletionInfo(caseId)
    if (!info) {
      ElMessage.error(`Case #${caseId} details not found.`)
      return null
    }
    const name = info.patient_name || fallbackName(fallback.first_name, fallback.last_name) || 'Patient'
    const deleted = await confirmedRun(caseDeletionText(caseId, name, info.will_delete_patient, info.other_cases_count), 'Delete Case Confirmation',
      info.will_delete_patient ? 'Delete Case & Patient' : 'Delete Case',
      () => deleteCase(caseId, deletingOperator(store.getCurrentUser, reason)))
    if (!deleted) return null
    const result = deleted.value
    ElMessage.success(
      result.patient_deleted
        ? `Case #${caseId} and patient "${name}" deleted successfully.`
        : `Case #${caseId} deleted successfully. Patient profile was preserved.`,
    )
    return result
  } catch (error) {
    console.error('Case deletion failed:', error)
    ElMessage.error(messageOf(error) || 'Failed to delete case.')
    return null
  }
}
