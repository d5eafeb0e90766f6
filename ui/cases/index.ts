// What the cases area gives the areas above it: the case records' reads (one case, the report
// and template lists, the dues, the activity log, the business reads), the money rules, the
// due acceptance, the per-case money reads and the ways to open a case.
export {
  CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal, GetTotalIncome,
  incomeSplitPerDay, searchCasesByDate, searchPayments, type CaseOfDayRow, type DepartmentFiguresRow, type PeriodFiguresRow,
} from './business-queries'
export { acceptDue, DueChangedError } from './cancellation'
export { askThenSettle, type AcceptDueQuestion, type Settled } from './accept-due-question'
export { loadBill, type BillView } from './bill/bill'
export { openCaseBill, openCaseModification, startNewCase } from './case-routes'
export { patientDetails, patientName } from './lists/case-lists'
export { billTotals, caseDue, departmentRowDue, isOutgoing, itemsTotal, OUTGOING_PAY_TYPES, roundMoney } from './money'
export { searchPaymentByDate, type PaymentListRow } from './payment-listing'
export {
  activityAll, activityByDate, amountPaidPerDay, getAllCasesByPatientId, getCaseDeletionLogs, getSingleCaseDetail, INVESTIGATION_SEPARATOR, labReport,
  owingTotals, searchCases, searchCasesByPatientId, searchCasesTemplates, searchPaymentStartEndDate, type ActivityRow, type DueCaseRow,
  type LabReportCaseRow, type LabReportFilter, type TemplateCaseFilter,
} from './queries'
export { amountPaidPerCase, checkDuePaymentForCase, discountPerCase, getTemplateContentByRate, totalAmountToBePaidPerCase, updateReportDate } from './writers'
