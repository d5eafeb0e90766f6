// What the business area gives the test kit: the page reads it measures. No program area sits
// above the business pages.
export { analysisPresetRange, ledgerPresetRange, referrerPeriods } from './business'
export { loadActivities } from './activities/activity-log'
export { DUE_WIDGET_PAGE, dueCasesAfter, loadKpiMetrics } from './dashboard/dashboard'
export { dueRange, loadDues, loadDuesPage, loadDueTotals } from './dues/dues'
