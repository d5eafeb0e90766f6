// The bill of one case: its view model, loaded step by step, and the rules of what it shows
// and prints. The money comes from the money rules; this file only arranges it.
import { getCentre } from '../../core/centre/centre'
import { currencySymbol } from '../../core/services/browser-storage'
import { convertTimeStampToDate } from '../../core/common/common'
import { getPatientByCase, storedMobile } from '@/patients'
import { DEPARTMENTS, billTotals, wholeAmount, type BillTotals } from '../money'
import { getCaseRate, getPaymentHistoryById, getSingleCaseDetail } from '../queries'
import { amountPaidPerCase, checkCaseStatus, discountPerCase, totalAmountToBePaidPerCase } from '../writers'

export const DEFAULT_BILL_MARGIN = 7

// A centre flag is on for 1, true, "1" and "true" only.
export function flagOn(value: unknown): boolean {
  return value === 1 || value === true || value === '1' || value === 'true'
}

export function storedMargin(value: unknown): number {
  return value === null || value === undefined || value === '' || !Number.isFinite(Number(value)) ? DEFAULT_BILL_MARGIN : Number(value)
}

export interface BillSettings {
  showCashierSignature: boolean
  showCentreName: boolean
  showAddress1: boolean
  showAddress2: boolean
  showPhone: boolean
  showLogo: boolean
  billMargin: number
  billFooterText: string
}

export function billSettingsOf(centre: Record<string, unknown>): BillSettings {
  return {
    showCashierSignature: flagOn(centre.show_cashier_print),
    showCentreName: flagOn(centre.show_centre_name),
    showAddress1: flagOn(centre.show_address_1),
    showAddress2: flagOn(centre.show_address_2),
    showPhone: flagOn(centre.show_phone_number),
    showLogo: flagOn(centre.show_logo),
    billMargin: storedMargin(centre.bill_margin),
    billFooterText: typeof centre.bill_footer_text === 'string' ? centre.bill_footer_text : '',
  }
}

// The bill's own print style; it travels inside the printed card into the print frame.
export function billPrintCss(margin: number): string {
  const narrow = Math.max(0, margin - 5)
  return `@media print {
  @page { size: auto; margin: ${margin}mm; }
  html, body { margin: 0; background: #fff !important; -webkit-print-color-adjust: exact; print-color-adjust: exact; }
  body { font: 12px sans-serif; }
  #printMe { box-shadow: none !important; border: 0 !important; margin: 0 !important; }
  #printMe .no-print, #printMe .logo-actions, #printMe .logo-box.is-empty { display: none !important; }
  #printMe .case-barcode svg { height: 28px; width: auto; }
}
@media print and (max-width: 120mm) {
  @page { margin: ${narrow}mm; }
  body { padding: 2mm; }
  #printMe, #printMe * { font-size: 9.5px !important; line-height: 1.15 !important; }
  #printMe td, #printMe th { padding: 1.5px 3px !important; }
  #printMe .bill-summary { width: 100% !important; }
  #printMe .case-barcode svg { height: 18px; }
  #printMe .cashier-box { margin-top: 12px !important; }
  #printMe .bill-footer { margin-top: 6px !important; }
}`
}

export const joinName = (...parts: unknown[]) =>
  parts.filter((part) => part !== null && part !== undefined && String(part).trim() !== '').map(String).join(' ')

export function ageSex(row: { years?: unknown; months?: unknown; days?: unknown; sex?: unknown }): string {
  const parts: string[] = []
  for (const [value, word] of [[row.years, 'years'], [row.months, 'months'], [row.days, 'days']] as const) {
    if (Number(value) > 0) parts.push(`${Number(value)} ${word}`)
  }
  return `${parts.join(' ')} / ${row.sex ?? ''}`
}

export interface BillItem {
  number: number
  name: string
  price: number
}

// Items in the department order, numbered across departments.
export function numberedItems(perDepartment: Array<Array<Record<string, unknown>>>): BillItem[] {
  const items: BillItem[] = []
  for (const rows of perDepartment) {
    for (const row of rows) {
      const snapshot = row.applied_rate
      const price = typeof snapshot === 'number' ? snapshot : typeof row.rate === 'number' ? row.rate : 0
      items.push({ number: items.length + 1, name: String(row.rate_test_name ?? ''), price })
    }
  }
  return items
}

export interface BillHeader {
  regno: number | string
  patient_name: string
  age_sex: string
  mobile: string
  address: string
  referred_by: string
  case_date: string
  patient_id: number | null
}

export interface BillView {
  centreName: string
  centreAddressOne: string
  centreAddressTwo: string
  centrePhone: string
  currencySymbol: string
  settings: BillSettings
  isCancelled: boolean
  header: BillHeader | null
  items: BillItem[]
  totals: BillTotals | null
}

export function emptyBill(): BillView {
  return {
    centreName: '', centreAddressOne: '', centreAddressTwo: '', centrePhone: '', currencySymbol: currencySymbol(),
    settings: { showCashierSignature: false, showCentreName: true, showAddress1: false, showAddress2: false, showPhone: false,
      showLogo: true, billMargin: DEFAULT_BILL_MARGIN, billFooterText: '' },
    isCancelled: false, header: null, items: [], totals: null,
  }
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value))

export interface BillSteps {
  caseInHand: () => Promise<number>
  status: (status: string) => void
  patient: (patientId: number) => void
  logo: () => Promise<void>
  // Each step's result as soon as it is known: a failing step leaves the earlier ones shown.
  show: (view: BillView) => void
}

// The loading steps in order; a failing statement stops the load where it is.
export async function loadBill(steps: BillSteps): Promise<number> {
  const view = emptyBill()
  const centre = await getCentre()
  Object.assign(view, {
    centreName: text(centre.centre_name), centreAddressOne: text(centre.centre_address_one),
    centreAddressTwo: text(centre.centre_address_two), centrePhone: text(centre.centre_phone),
    currencySymbol: text(centre.centre_currency) || currencySymbol(), settings: billSettingsOf(centre),
  })
  steps.show({ ...view })
  const caseId = await steps.caseInHand()
  if (!caseId) return 0
  const status = await checkCaseStatus(caseId)
  view.isCancelled = status === 'cancelled'
  steps.status(view.isCancelled ? 'cancelled' : '')
  const [patient] = await getPatientByCase(caseId)
  const [detail] = await getSingleCaseDetail(caseId, '')
  const charges = wholeAmount(detail?.collection_charges)
  await steps.logo()
  if (patient) {
    view.header = {
      regno: patient.case_id,
      referred_by: joinName(patient.ref_first_name, patient.ref_last_name),
      patient_name: joinName(patient.patient_first_name, patient.patient_last_name),
      case_date: convertTimeStampToDate(patient.case_date),
      address: text(patient.patient_address),
      mobile: storedMobile(patient.patient_mobile),
      age_sex: ageSex(patient),
      patient_id: patient.patient_id ?? null,
    }
    steps.patient(Number(patient.patient_id))
  }
  steps.show({ ...view })
  const perDepartment = []
  for (const department of DEPARTMENTS) perDepartment.push(await getCaseRate(caseId, department))
  view.items = numberedItems(perDepartment)
  const total = Number(await totalAmountToBePaidPerCase(caseId)) || 0
  const discount = Number(await discountPerCase(caseId)) || 0
  const rowsPaid = await amountPaidPerCase(caseId)
  const payments = await getPaymentHistoryById(caseId)
  view.totals = billTotals({ itemsTotal: total, discount, collectionCharges: charges, payments, rowsPaid, cancelled: view.isCancelled })
  steps.show({ ...view })
  return caseId
}

export interface ToolbarState {
  modifyDisabled: boolean
  refundCancel: boolean
  deleteCase: boolean
  enterResults: boolean
  enterResultsDisabled: boolean
  acceptDue: boolean
  printSettings: boolean
}

// Which controls the toolbar offers; each handler asks again when it starts.
export function toolbarState(input: {
  isAdmin: boolean
  has: (flag: string) => boolean
  isCancelled: boolean
  balance: number
  hasLabItem: boolean
}): ToolbarState {
  const may = (flag: string) => input.isAdmin || input.has(flag)
  return {
    modifyDisabled: input.isCancelled || !may('can_modify_case'),
    refundCancel: !input.isCancelled && (may('can_issue_refund') || may('can_cancel_case')),
    deleteCase: may('can_cancel_case'),
    enterResults: !input.isCancelled,
    enterResultsDisabled: !input.hasLabItem,
    acceptDue: !input.isCancelled && input.balance > 0 && may('can_accept_dues'),
    printSettings: may('can_manage_centre'),
  }
}

// The collection refund typed at a cancellation: digits only.
export const REFUND_INPUT_PATTERN = /^\d+$/
