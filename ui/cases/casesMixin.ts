// The cases method set: the case writers and their per-case reads, the two save sequences of
// the New Case form, cancellation, settlement, deletion and the case queries. Each lives in
// its own module; this is the set.
import { acceptPartialPayment, cancelCase } from './cancellation'
import { saveCaseModification, saveCaseRegistration } from './case-saving'
import { checkCaseDeletionInfo, deleteCase } from './deletion'
import { searchPaymentByDate } from './payment-listing'
import {
  activityAll, activityByDate, activityForCase, amountPaidPerDay, getAllCasesByPatientId, getCaseDeletionLogs, getCaseRate,
  getPaymentHistoryById, getSingleCaseDetail, globalSearchCases, labReport, searchCases, searchCasesByPatientId,
  searchCasesTemplates, searchOutsourceCases, searchPaymentStartEndDate,
} from './queries'
import {
  addCaseAmountforLabType, addNewCase, addPayment, addRateToCase, amountPaidPerCase, checkCaseStatus, checkDuePaymentForCase,
  discountPerCase, getCaseDetail, getLabPayDataByCase, getLabTypeCountsByCase, getTemplateContentByRate, getTotalDiscountPerCase,
  totalAmountToBePaidPerCase, totalCollectionPaidPerCase, updateCaseStatus, updateCollectionCharges, updateDiscountPaidBy,
  updatePaymentMode, updateReferrerIdCase, updateReportDate,
} from './writers'

export * from './cancellation'
export * from './case-saving'
export * from './deletion'
export * from './payment-listing'
export * from './queries'
export * from './writers'

export const casesMixin = {
  addNewCase,
  addRateToCase,
  getTemplateContentByRate,
  addCaseAmountforLabType,
  updateReferrerIdCase,
  addPayment,
  updateCaseStatus,
  updateDiscountPaidBy,
  updatePaymentMode,
  updateCollectionCharges,
  updateReportDate,
  checkCaseStatus,
  getCaseDetail,
  getTotalDiscountPerCase,
  getLabPayDataByCase,
  getLabTypeCountsByCase,
  checkDuePaymentForCase,
  totalAmountToBePaidPerCase,
  amountPaidPerCase,
  discountPerCase,
  totalCollectionPaidPerCase,
  saveCaseRegistration,
  saveCaseModification,
  getSingleCaseDetail,
  getCaseRate,
  getPaymentHistoryById,
  activityForCase,
  getAllCasesByPatientId,
  searchCasesByPatientId,
  searchCases,
  globalSearchCases,
  searchOutsourceCases,
  labReport,
  searchCasesTemplates,
  amountPaidPerDay,
  searchPaymentByDate,
  searchPaymentStartEndDate,
  activityAll,
  activityByDate,
  getCaseDeletionLogs,
  cancelCase,
  acceptPartialPayment,
  checkCaseDeletionInfo,
  deleteCase,
}
