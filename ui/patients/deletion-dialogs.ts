// Deleting a patient with all its cases, started from several places, and the parts the case
// deletion's flow shares: the confirmation text, the box that runs the deletion and the
// operator. Each flow checks the permission, reads the summary, asks with a confirmation
// naming what goes, deletes and says how it went.
import { ElMessage, ElMessageBox } from 'element-plus'
import { escapeHtml } from '../core/common/escape-html'
import { useStore, type CurrentUser } from '../core/store'
import { checkPatientDeletionInfo, deletePatient } from './patientsMixin'

const BODY = 'font-size:14px;line-height:1.6;color:#2c3e50;'
const BOX = 'margin-top:12px;padding:10px 14px;border-radius:4px;'
export const WARNING_BOX = `${BOX}background:#fef0f0;border-left:4px solid #f56c6c;color:#c45656;`
export const NOTE_BOX = `${BOX}background:#f4f4f5;border-left:4px solid #909399;color:#606266;`
const CLOSING = '<div style="margin-top:12px;font-weight:500;color:#d32f2f;">This action cannot be undone.</div>'

// A confirmation: the question, a box naming what goes, and the closing line.
export const deletionPage = (question: string, boxStyle: string, box: string) =>
  `<div style="${BODY}"><div>${question}</div><div style="${boxStyle}">${box}</div>${CLOSING}</div>`

export function patientDeletionText(id: number, name: string, caseIds: number[]): string {
  const question = `Are you sure you want to permanently delete patient <b>${escapeHtml(name)}</b> (ID: #${Number(id)})?`
  const box =
    caseIds.length > 0
      ? '<b>⚠️ Warning: Cascade Deletion of All Cases</b><br/>This will permanently delete the patient profile ' +
        `<b>AND ALL ${caseIds.length} registered case(s)</b> (Case #${caseIds.map(Number).join(', #')}) ` +
        'including all test results, lab findings, and payment transactions.'
      : '<b>⚠️ Permanent Deletion</b><br/>This patient has no registered cases. The patient profile will be permanently deleted.'
  return deletionPage(question, WARNING_BOX, box)
}

// The operator recorded with a deletion, from the signed-in user.
export function deletingOperator(user: Partial<CurrentUser> | null | undefined, reason: string) {
  return {
    userId: user?.userid ?? 1,
    username: user?.username || user?.full_name || 'Admin',
    role: user?.role || 'admin',
    reason,
  }
}

export const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : '')

// Asks, and on the confirming button runs the deletion while the box stays open: its button
// shows that it works and nothing closes the box (or reaches the page under it) until the
// deletion has ended. Null when the user cancels before; a failure of `run` is thrown.
export async function confirmedRun<T>(html: string, title: string, confirmText: string, run: () => Promise<T>): Promise<{ value: T } | null> {
  let outcome: { value: T } | { failure: unknown } | null = null
  try {
    await ElMessageBox.confirm(html, title, {
      type: 'warning',
      dangerouslyUseHTMLString: true,
      cancelButtonText: 'Cancel',
      confirmButtonText: confirmText,
      confirmButtonClass: 'el-button--danger',
      beforeClose: (action, box, done) => {
        if (box.confirmButtonLoading) return
        if (action !== 'confirm') return done()
        box.confirmButtonLoading = true
        run()
          .then((value) => (outcome = { value }), (failure) => (outcome = { failure }))
          .finally(() => {
            box.confirmButtonLoading = false
            done()
          })
      },
    })
  } catch {
    // A cancel; or a close tried while the deletion ran, which the box then reports as its
    // last action although the deletion went on to its end.
  }
  const ended = outcome as { value: T } | { failure: unknown } | null
  if (ended && 'failure' in ended) throw ended.failure
  return ended
}

export const fallbackName = (first: unknown, last: unknown) => `${first ?? ''} ${last ?? ''}`.trim()

// Where a patient deletion starts decides the reason recorded and which check comes first.
export const PATIENT_DELETION_PLACES = {
  directory: { source: 'Patient Directory', permissionFirst: true },
  globalSearch: { source: 'Global Search', permissionFirst: false },
  profileHeader: { source: 'Patient Profile', permissionFirst: true },
  profileTab: { source: 'Patient Profile tab', permissionFirst: false },
  casesTab: { source: 'Patient Cases tab', permissionFirst: false },
} as const
export type PatientDeletionPlace = keyof typeof PATIENT_DELETION_PLACES

export interface PatientInHand {
  patient_id?: unknown
  first_name?: unknown
  last_name?: unknown
}

// Deletes a patient with all its cases after the confirmation; true once it is gone, so the
// place can run its own follow-up.
export async function handleDeletePatient(place: PatientDeletionPlace, patient: PatientInHand): Promise<boolean> {
  const store = useStore()
  const { source, permissionFirst } = PATIENT_DELETION_PLACES[place]
  const allowed = () => store.isAdmin || store.hasPermission('can_cancel_case')
  const id = Number(patient.patient_id)
  const hasId = patient.patient_id !== null && patient.patient_id !== undefined && patient.patient_id !== '' && id > 0
  const checks: Array<() => boolean> = [
    () => allowed() || (ElMessage.warning('You do not have permission to delete patients.'), false),
    () => hasId || (ElMessage.error('Patient ID not found.'), false),
  ]
  if (!permissionFirst) checks.reverse()
  if (!checks.every((check) => check())) return false
  try {
    const info = await checkPatientDeletionInfo(id)
    if (!info) {
      ElMessage.error(`Patient #${id} details not found.`)
      return false
    }
    const name = info.patient_name || fallbackName(patient.first_name, patient.last_name) || 'Patient'
    const count = info.total_cases
    const user = store.getCurrentUser
    const deleted = await confirmedRun(patientDeletionText(id, name, info.case_ids), 'Delete Patient Confirmation',
      count > 0 ? 'Delete Patient & All Cases' : 'Delete Patient',
      () => deletePatient(id, deletingOperator(user, `Manual deletion from ${source} by ${user?.username || 'Admin'}`)))
    if (!deleted) return false
    ElMessage.success(count > 0 ? `Patient #${id} and ${count} associated case(s) deleted successfully.` : `Patient #${id} deleted successfully.`)
    return true
  } catch (error) {
    ElMessage.error(messageOf(error) || 'Error occurred while deleting patient.')
    return false
  }
}
