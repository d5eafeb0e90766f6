// The New Case form's fixed lists and its checks before a save or an update. The money rules
// are the money module's; this holds what the form asks of the picked items and the patient.
import type { Row } from '../core/db'
import { getRateWithoutTest } from '@/catalogue'
import { DEPARTMENTS, isAmountText, rateIdsOf, validatePaymentTotals, wholeAmount, type Department } from './money'
import type { CaseMoneyRecord } from './writers'
import { pricedZero } from './item-picker'
import { NO_ITEMS } from './case-saving'

export { CANCELLED_CASE, NO_ITEMS } from './case-saving'

export const TITLES = ['Mr.', 'Mrs.', 'Smt.', 'Kumari', 'Shri.', 'Miss.', 'Master', 'Mohd.', 'Baby', 'Baby of', 'Ms.', 'Selvi', 'PROF', 'Dr.']
export const SEXES = ['Male', 'Female', 'Other']
export const PAYMENT_MODES = ['cash', 'upi', 'card']
export const DISCOUNT_PAYERS = [
  { value: 'centre', label: 'Centre discount' },
  { value: 'referrer', label: 'Referrer discount' },
]

export const DEPARTMENT_LABELS: Record<Department, string> = {
  lab: 'TEST/PANEL/PACKAGE',
  usg: 'USG',
  xray: 'X-RAY',
  digitalxray: 'DIGITAL X-RAY',
  outsource: 'OUTSOURCE',
  ecg: 'ECG',
  ctscan: 'CT SCAN',
  mri: 'MRI',
}

// The tiles in the order they are shown, which is not the department order.
export const TILES: Array<{ caption: string; department: Department; icon: string }> = [
  { caption: 'Lab', department: 'lab', icon: 'fa-flask' },
  { caption: 'USG', department: 'usg', icon: 'fa-wave-square' },
  { caption: 'Digital X-Ray', department: 'digitalxray', icon: 'fa-desktop' },
  { caption: 'X-RAY', department: 'xray', icon: 'fa-x-ray' },
  { caption: 'OUTSOURCE LAB', department: 'outsource', icon: 'fa-truck-medical' },
  { caption: 'ECG', department: 'ecg', icon: 'fa-heart-pulse' },
  { caption: 'CT SCAN', department: 'ctscan', icon: 'fa-circle-radiation' },
  { caption: 'MRI', department: 'mri', icon: 'fa-magnet' },
]

export const FEMALE_KEYWORDS = [
  'urine pregnancy', 'serum pregnancy', 'pregnancy test', 'lh surge', 'ovulation test', 'progesterone', 'estrogen', 'oestrogen',
  'estradiol', 'oestradiol', 'fsh', 'follicle stimulating', 'luteinizing hormone', 'pap smear', 'cervical', 'uterine', 'ovarian',
  'fallopian', 'amh', 'anti mullerian', 'anti-mullerian', 'antimullerian', 'prolactin', 'menopause',
]
export const MALE_KEYWORDS = [
  'semen analysis', 'semen culture', 'sperm count', 'sperm motility', 'sperm morphology', 'seminal fluid', 'testosterone total',
  'testosterone, total', 'psa', 'prostate specific antigen', 'prostate', 'testicular',
]

export type FormMode = 'new' | 'oldPatient' | 'modify'

// The mode is read once, when the form opens.
export function formMode(store: { addNewCaseOldPatient: boolean; patientId: number; modifyCase: boolean }): FormMode {
  if (store.addNewCaseOldPatient && store.patientId) return 'oldPatient'
  if (store.modifyCase) return 'modify'
  return 'new'
}

export function referrerLabel(row: Row): string {
  const parts = [row.ref_title, row.ref_first_name, row.ref_last_name, row.degree, row.ref_address].map((part) => part ?? '')
  return `ID-${row.referrer_id}, ${parts.join(' ')}`
}

// The alert's text for a failed check: its first listed error, else its first failing field's.
export function getValidationMessage(failure: unknown, fallback: string): string {
  const value = failure as { errors?: Array<{ message?: string }>; message?: string } | Record<string, Array<{ message?: string }>> | null
  if (value && typeof value === 'object') {
    const listed = (value as { errors?: Array<{ message?: string }> }).errors
    if (Array.isArray(listed) && listed[0]?.message) return listed[0].message
    const first = Object.values(value).find((entry) => Array.isArray(entry)) as Array<{ message?: string }> | undefined
    if (first?.[0]?.message) return first[0].message
    if (typeof (value as { message?: unknown }).message === 'string' && (value as { message: string }).message) {
      return (value as { message: string }).message
    }
  }
  return fallback
}

// The first typed amount that is not a whole number, as its message.
export function amountFieldProblem(fields: { inputDiscount: unknown; amountreceived: unknown; collection_charges: unknown }): string | null {
  if (!isAmountText(fields.inputDiscount)) return 'Discount must be a number'
  if (!isAmountText(fields.amountreceived)) return 'Amount received must be a number'
  if (!isAmountText(fields.collection_charges)) return 'Collection charges must be a number'
  return null
}

export const NO_DISCOUNT_TYPE = 'Please select the Discount Type.'

// A discount is always stored with who bears it: statements and shares read it.
export function discountTypeProblem(fields: { inputDiscount: unknown; discountType: unknown }): string | null {
  if (wholeAmount(fields.inputDiscount) <= 0) return null
  return DISCOUNT_PAYERS.some((payer) => payer.value === fields.discountType) ? null : NO_DISCOUNT_TYPE
}

export const hasItems = (record: CaseMoneyRecord) => DEPARTMENTS.some((department) => rateIdsOf(record[`ratelist_${department}`]).length > 0)

export interface ZeroFeeItem {
  label: string
  name: string
}

// Picked items whose current price in their list is 0; an id missing from its list is not judged.
export async function getZeroFeeRateSelections(record: CaseMoneyRecord, load: (department: string) => Promise<Row[]> = getRateWithoutTest): Promise<ZeroFeeItem[]> {
  const found: ZeroFeeItem[] = []
  for (const department of DEPARTMENTS) {
    const ids = [...new Set(rateIdsOf(record[`ratelist_${department}`]))]
    if (ids.length === 0) continue
    const rows = await load(department)
    for (const id of ids) {
      const row = rows.find((item) => Number(item.rateid) === id)
      if (row && pricedZero(row)) found.push({ label: DEPARTMENT_LABELS[department], name: String(row.rate_test_name || `Rate ID ${id}`) })
    }
  }
  return found
}

export function zeroFeeMessage(items: ZeroFeeItem[]): string {
  const lines = items.map((item, n) => `${n + 1}. ${item.label}: ${item.name}`)
  return ['Fee rate is 0 for the following selected items:', '', ...lines, '', 'Please update fee rate before creating the case.'].join('\n')
}

// The sex an item is for: its own, else the one its name suggests; null when open.
export function itemSex(row: Row): 'male' | 'female' | null {
  const own = String(row.for_gender ?? '').toLowerCase()
  if (own !== '' && own !== 'any' && own !== 'both') return own === 'male' || own === 'female' ? own : null
  const name = String(row.rate_test_name ?? '').toLowerCase()
  if (FEMALE_KEYWORDS.some((word) => name.includes(word))) return 'female'
  if (MALE_KEYWORDS.some((word) => name.includes(word))) return 'male'
  return null
}

// Names of the picked items that do not fit the patient's sex (none for no sex or "Other").
export function genderConflicts(sex: unknown, ids: number[], rows: Row[]): string[] {
  const patient = String(sex ?? '').toLowerCase()
  if (patient === '' || patient === 'other') return []
  const names: string[] = []
  for (const id of ids) {
    const row = rows.find((item) => String(item.rateid) === String(id))
    if (!row) continue
    const fits = itemSex(row)
    if ((fits === 'male' && patient === 'female') || (fits === 'female' && patient === 'male')) names.push(String(row.rate_test_name ?? ''))
  }
  return names
}

export async function checkGenderCompatibility(sex: unknown, record: CaseMoneyRecord, load = getRateWithoutTest): Promise<string[]> {
  const patient = String(sex ?? '').toLowerCase()
  if (patient === '' || patient === 'other') return []
  const ids = DEPARTMENTS.flatMap((department) => rateIdsOf(record[`ratelist_${department}`]))
  if (ids.length === 0) return []
  let rows: Row[]
  try {
    rows = (await Promise.all(DEPARTMENTS.map((department) => load(department)))).flat()
  } catch {
    return []
  }
  return genderConflicts(sex, ids, rows)
}

export const genderMessage = (sex: unknown, names: string[]) =>
  `The following test(s) are not applicable for ${sex} patients: ${names.join(', ')}`

export const NO_DISCOUNT_RIGHT = 'You are not allowed to give a discount.'
export const NO_MODIFY_RIGHT = 'You are not allowed to modify cases.'
export const ZERO_FEES = 'Please update fee rates that are currently 0.'
export const NEGATIVE_BALANCE = 'Lab case fee paid must be greater than or equal to 0.'

// What the checks of Save and Update read: the form's values as they stand, and the facts that
// need a read (the fields' own rules, the rate lists, the stored sex), asked for only when their
// check is reached.
export interface CaseCheckForm {
  payment: { inputDiscount: unknown; amountreceived: unknown; collection_charges: unknown; discountType: unknown }
  canDiscount: boolean
  total: number
  advance: number
  record: CaseMoneyRecord
}

export interface SaveCheckForm extends CaseCheckForm {
  balance: number
}

export interface UpdateCheckForm extends CaseCheckForm {
  canModify: boolean
  // The case's discount as loaded: without the right to discount it must stay.
  storedDiscount: number
}

export interface CaseCheckFacts {
  fields(): Promise<string | null>
  zeroFees(): Promise<ZeroFeeItem[]>
  patientSex(): Promise<unknown>
  sexConflicts(sex: unknown): Promise<string[]>
}

type Check<F> = (form: F, facts: CaseCheckFacts) => string | null | Promise<string | null>

const fields: Check<CaseCheckForm> = (_form, facts) => facts.fields()
const amounts: Check<CaseCheckForm> = (form) => amountFieldProblem(form.payment)
const zeroFees: Check<CaseCheckForm> = async (_form, facts) => ((await facts.zeroFees()).length > 0 ? ZERO_FEES : null)
const paymentTotals: Check<CaseCheckForm> = (form) =>
  validatePaymentTotals({ total: form.total, discount: form.payment.inputDiscount, advance: form.advance, amountReceived: form.payment.amountreceived })
const discountType: Check<CaseCheckForm> = (form) => discountTypeProblem(form.payment)
const items: Check<CaseCheckForm> = (form) => (hasItems(form.record) ? null : NO_ITEMS)
const sex: Check<CaseCheckForm> = async (_form, facts) => {
  const patientSex = await facts.patientSex()
  const names = await facts.sexConflicts(patientSex)
  return names.length > 0 ? genderMessage(patientSex, names) : null
}

const SAVE_CHECKS: Array<Check<SaveCheckForm>> = [
  fields,
  amounts,
  (form) => (!form.canDiscount && wholeAmount(form.payment.inputDiscount) > 0 ? NO_DISCOUNT_RIGHT : null),
  zeroFees,
  paymentTotals,
  discountType,
  items,
  (form) => (form.balance < 0 ? NEGATIVE_BALANCE : null),
  sex,
]

const UPDATE_CHECKS: Array<Check<UpdateCheckForm>> = [
  (form) => (form.canModify ? null : NO_MODIFY_RIGHT),
  fields,
  amounts,
  (form) => (!form.canDiscount && wholeAmount(form.payment.inputDiscount) !== form.storedDiscount ? NO_DISCOUNT_RIGHT : null),
  zeroFees,
  paymentTotals,
  discountType,
  items,
  sex,
]

async function firstProblem<F>(checks: Array<Check<F>>, form: F, facts: CaseCheckFacts): Promise<string | null> {
  for (const check of checks) {
    const problem = await check(form, facts)
    if (problem) return problem
  }
  return null
}

// The message of the first check of Save that fails, or null when the case may be saved.
export const saveProblem = (form: SaveCheckForm, facts: CaseCheckFacts) => firstProblem(SAVE_CHECKS, form, facts)

// The message of the first check of Update that fails, or null when the case may be updated.
export const updateProblem = (form: UpdateCheckForm, facts: CaseCheckFacts) => firstProblem(UPDATE_CHECKS, form, facts)
