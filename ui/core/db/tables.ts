// The stored tables' rows as a read hands them over (see resources/schema), for the row types of
// the reads that join them. Keys are numbers; money, times and ages are stored values (an old
// row may hold text, and a sum or a left join may be null), read through the amount readers.
import type { StoredValue } from './layer'

// The columns of a read that a helper uses: only those, each may be missing, so a row of any
// read that has them (or a test's few columns) will do, and a misspelt column does not compile.
export type Columns<R, K extends keyof R> = Partial<Pick<R, K>>

export type CaseTableRow = {
  case_id: number
  patient_id: number | null
  referrer_id: number | null
  collection_charges: StoredValue
  case_date: StoredValue
  case_status: string | null
  discount_type: string | null
  payment_mode: string | null
  created_by_user_id: number | null
  created_by_username: string | null
  created_by_role: string | null
  report_date: StoredValue
}

export type PatientTableRow = {
  patient_id: number
  title: string | null
  first_name: string | null
  last_name: string | null
  sex: string | null
  years: StoredValue
  months: StoredValue
  days: StoredValue
  mobile: StoredValue
  email: string | null
  address: string | null
  aadharno: StoredValue
  registered_on: StoredValue
}

export type ReferrerTableRow = {
  referrer_id: number
  ref_title: string | null
  ref_first_name: string | null
  ref_last_name: string | null
  degree: string | null
  ref_mobile: StoredValue
  ref_email: string | null
  ref_address: string | null
  active: number | null
  reg_date: StoredValue
}

// An item of a case, its price taken at booking (null for items booked before prices were kept).
export type CaseItemTableRow = {
  case_id: number
  rateid: number
  applied_rate: StoredValue
}

export type RateTableRow = {
  rateid: number
  rate_test_name: string | null
  rate: StoredValue
  for_gender: string | null
  share_amount: StoredValue
  test_booking_allowed: string | null
  lab_type: string | null
  lab_id: number | null
}

// A case with its patient, referrer, one item and the item's rate (c.*, p.*, ref.*, cl.*, r.*).
export type CaseItemDetailRow = CaseTableRow & PatientTableRow & ReferrerTableRow & CaseItemTableRow & RateTableRow

export type CaseMoneyTableRow = {
  case_id: number
  lab_type: string | null
  paid: StoredValue
  discount: StoredValue
}

// A case with one item and one of its money rows (c.*, cl.*, m.*).
export type CaseItemMoneyRow = CaseTableRow & CaseItemTableRow & CaseMoneyTableRow

export type PaymentTableRow = {
  cphid: number
  case_id: number
  pay_date_time: StoredValue
  pay_type: string | null
  amount: StoredValue
  mode: string | null
  user_id: number | null
  received_by: string | null
}

// A case's money columns of caseSumsSql (core/db/case-sums): the three sums, each empty without
// rows, and what was received for the items and the charge.
export type CaseSums = {
  total: StoredValue
  paid: StoredValue
  discount: StoredValue
  received: StoredValue
  collected: StoredValue
}

// ---- The catalogue ----------------------------------------------------------------------------

export type TestTableRow = {
  testid: number
  test_name: string | null
  short_name: string | null
  test_type: string | null
  orderid: number | null
  catid: number | null
  method: string | null
  instrument: string | null
  interpretation: string | null
  notes: string | null
  fee: StoredValue
  comments: string | null
  bold: number | null
  display_test_name_in_report: number | null
}

export type PanelTableRow = {
  panel_id: number
  panel_name: string | null
  catid: number | null
  interpretation: string | null
  hide_test_details: number | null
  orderid: number | null
}

export type PackageTableRow = { package_id: number; package_name: string | null }
export type CategoryTableRow = { catid: number; orderid: number | null; catname: string }
export type UnitTableRow = { unitid: number; unitname: string }

// A test with its category (tests.*, categories.*): `orderid` is the category's, named last.
export type TestWithCategoryRow = TestTableRow & CategoryTableRow

// A reference range of a parameter.
export type NumericRangeRow = {
  numeric_range_id: number
  paramid: number
  gender: string | null
  min_age: StoredValue
  max_age: StoredValue
  min_age_unit: string | null
  max_age_unit: string | null
  lower_value: StoredValue
  upper_value: StoredValue
  in_words: string | null
  show_in_words: number | null
  default_result: string | null
}

export type ParameterTableRow = {
  paramid: number
  testid: number
  orderid: number | null
  parm_name: string | null
  unitid: number | null
  input_type: string | null
  group_by: string | null
  default_result: string | null
  optional: number | null
  removed: number | null
}

// A test with one of its parameters and the parameter's unit (tests.*, parameters.*, unitname).
export type TestWithParameterRow = TestTableRow & ParameterTableRow & { unitname: string | null }

// ---- The template library ----------------------------------------------------------------------

// The signature of a template department's reports (labtype usg or xray).
export type SignatureTableRow = {
  signno: number
  signedby: string | null
  signaturetext: string | null
  signatureimageid: number | null
  labtype: string | null
}

// The signing doctors of the laboratory reports (row sdno 1).
export type SignDoctorTableRow = {
  sdno: number | null
  doc_name_1: string | null
  doc_degree_1: string | null
  doc_name_2: string | null
  doc_degree_2: string | null
}

export type TemplateTableRow = {
  template_id: number
  name: string | null
  report_title: string | null
  template_type: string | null
  sex: string | null
  min_age: StoredValue
  max_age: StoredValue
  report_content: string | null
}
