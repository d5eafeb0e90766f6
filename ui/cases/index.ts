// What the cases area gives the areas above it: the case records' reads (one case, the report
// and template lists, the dues, the activity log, the business reads), the money rules, the
// due acceptance, the per-case money reads and the ways to open a case; and the case writers
// the test kit books through.
export {
  CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal, GetTotalIncome,
  incomeSplitPerDay, searchCasesByDate, searchPayments, type CaseOfDayRow, type DepartmentFiguresRow, type PeriodFiguresRow,
} from './business-queries'
export { acceptDue, cancelCase, DueChangedError } from './cancellation'
export { askThenSettle, type AcceptDueQuestion, type Settled } from './accept-due-question'
export { loadBill, type BillView } from './bill/bill'
export { openCaseBill, openCaseModification, startNewCase } from './case-routes'
export { patientDetails, patientName } from './lists/case-lists'
export {
  billTotals, caseDue, caseTotal, DEPARTMENTS, departmentRowDue, isOutgoing, itemsTotal, OUTGOING_PAY_TYPES, roundMoney, spreadDiscount, statusForDue,
  validatePaymentTotals, type MoneyEntry,
} from './money'
export { searchPaymentByDate, type PaymentListRow } from './payment-listing'
export {
  activityAll, activityByDate, amountPaidPerDay, getAllCasesByPatientId, getCaseDeletionLogs, getSingleCaseDetail, globalSearchCases, INVESTIGATION_SEPARATOR,
  labReport, countedDueCases, listedCaseStatus, countedOwingTotals, owingTotals, owingTotalsOfAllTime, searchCases, searchOutsourceCases, searchCasesByPatientId, searchCasesTemplates, searchPaymentStartEndDate, type ActivityRow, type DueCaseRow, type DueCursor, type OwingTotals,
  type LabReportCaseRow, type LabReportFilter, type TemplateCaseFilter,
} from './queries'
export { saveCaseModification, saveCaseRegistration, type Operator } from './case-saving'
export {
  addCaseAmountforLabType, addNewCase, addPayment, addRateToCase, amountPaidPerCase, checkDuePaymentForCase, discountPerCase, getTemplateContentByRate,
  totalAmountToBePaidPerCase, updateCaseStatus, updateDiscountPaidBy, updatePaymentMode, updateReportDate, type CaseMoneyRecord, type PaymentRecord,
} from './writers'
