// What the patients area gives the areas above it: the patient and referrer reads and writers,
// the patient and referrer forms, the referrers' business reads, the patient deletion and the
// parts a case deletion shares with it.
export { default as PatientComp } from './PatientComp.vue'
export { default as PatientOverview } from './PatientOverview.vue'
export { default as ReferrerAddNew } from './ReferrerAddNew.vue'
export {
  confirmedRun, deletingOperator, deletionPage, fallbackName, handleDeletePatient, messageOf, NOTE_BOX, WARNING_BOX,
  type PatientDeletionPlace,
} from './deletion-dialogs'
export {
  announceDeletion, billedTotal, CASE_CHILD_TABLES, deleteCaseRows, deletionOperator, displayName, reportDeletionFailure,
  writeDeletionLog, type DeletionOptions,
} from './deletion'
export {
  addNewPatient, checkPatientDeletionInfo, deletePatient, getPatientByCase, getPatientById, patientSearch, type NewPatientRecord,
} from './patientsMixin'
export { ageBadge, storedMobile } from './records'
export {
  getCaseWiseData, getReferrerBusinessCountByLabType, getReferrerBusinessPreview, getReferrerBusinessPreviewAllLabType,
  getReferrerByDate, getReferrerStatementTotals, refCountByLabType, type CaseDepartmentRow, type CaseWiseRow, type StatementTotals,
} from './referrer-business'
export { getAllReferrer, getSingleReferrer, referrerQuerySearch } from './referrersMixin'
