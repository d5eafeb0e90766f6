// The patient form's rules: its two field groups, the age fields as whole numbers, filling
// from a stored row and the record it saves.
import type { FormItemRule } from 'element-plus'
import type { CurrentUser } from '../core/store'
import type { PatientEdit } from './patientsMixin'

export const PATIENT_TITLES = [
  'Mr.', 'Mrs.', 'Smt.', 'Kumari', 'Shri.', 'Miss.', 'Master', 'Mohd.', 'Baby', 'Baby of', 'Ms.', 'Selvi', 'PROF', 'Dr.',
] as const
export const PATIENT_SEXES = ['Male', 'Female', 'Other'] as const

export const SAVED = 'Patient updated successfully.'
export const NOT_SAVED = 'Failed to update patient details.'
export const NO_EDIT_PERMISSION = 'You do not have permission to edit patients.'

type Value = string | number | null | undefined

export interface PatientFormGroup1 {
  title: Value
  first_name: Value
  last_name: Value
  sex: Value
  aadharno: Value
}

export interface PatientFormGroup2 {
  years: Value
  months: Value
  days: Value
  mobile: Value
  email: Value
  address: Value
}

export const GROUP1_FIELDS = ['title', 'first_name', 'last_name', 'sex', 'aadharno'] as const
export const GROUP2_FIELDS = ['years', 'months', 'days', 'mobile', 'email', 'address'] as const

export const emptyGroup1 = (): PatientFormGroup1 => ({ title: '', first_name: '', last_name: '', sex: '', aadharno: '' })
export const emptyGroup2 = (): PatientFormGroup2 => ({ years: '', months: '', days: '', mobile: '', email: '', address: '' })

const isEmpty = (value: unknown) => value === null || value === undefined || value === ''

// A typed age part: leading digits not followed by more of a number become that number
// ("12abc" is 12); anything else ("abc", "-1", "2.5") stays as typed, for the check to refuse.
export function readAgePart(text: Value): Value {
  if (typeof text !== 'string') return text
  const leading = /^(\d+)(?![\d.,])/.exec(text)
  return leading ? Number(leading[1]) : text
}

export const isWholeNumber = (value: unknown) =>
  typeof value === 'number' ? Number.isInteger(value) && value >= 0 : typeof value === 'string' && /^\d+$/.test(value)

const wholeNumber = (label: string): FormItemRule => ({
  validator: (_rule, value, done) => (isEmpty(value) || isWholeNumber(value) ? done() : done(new Error(`${label} must be a whole number, 0 or more`))),
  trigger: 'blur',
})

const required = (message: string, trigger: string): FormItemRule => ({
  validator: (_rule, value, done) => (isEmpty(value) ? done(new Error(message)) : done()),
  trigger,
})

export const group1Rules: Record<string, FormItemRule[]> = {
  first_name: [required('First name is required', 'blur')],
  sex: [required('Sex is required', 'change')],
}

export const group2Rules: Record<string, FormItemRule[]> = {
  years: [required('Age in years is required', 'blur'), wholeNumber('Years')],
  months: [wholeNumber('Months')],
  days: [wholeNumber('Days')],
}

export interface FilledForm {
  group1: PatientFormGroup1
  group2: PatientFormGroup2
  patient_id: number
  showAadhaar: boolean
  showEmail: boolean
  showAddress: boolean
}

// The form from a stored row: missing and null columns stay empty, every other value (0
// included) is shown as stored; optional sections open where they hold a value.
export function fillFrom(record: Record<string, unknown> | null | undefined): FilledForm {
  const group1 = emptyGroup1()
  const group2 = emptyGroup2()
  const take = (value: unknown): Value => (isEmpty(value) ? '' : (value as Value))
  if (record) {
    for (const field of GROUP1_FIELDS) group1[field] = take(record[field])
    for (const field of GROUP2_FIELDS) group2[field] = take(record[field])
  }
  return {
    group1,
    group2,
    patient_id: record && !isEmpty(record.patient_id) ? Number(record.patient_id) : 0,
    showAadhaar: !isEmpty(group1.aadharno),
    showEmail: !isEmpty(group2.email),
    showAddress: !isEmpty(group2.address),
  }
}

const ageNumber = (value: Value) => (isEmpty(value) ? 0 : Number(value))

// The record "Update" saves; the case id only when the form was opened through a case. The
// operator is the signed-in user (1 when none), so the name-change log names who changed it.
export function recordToSave(form: FilledForm, caseId: number | null, user: Pick<CurrentUser, 'userid'> | null): PatientEdit {
  const { group1, group2 } = form
  const text = (value: Value) => (isEmpty(value) ? '' : String(value))
  return {
    patient_id: form.patient_id,
    title: text(group1.title),
    first_name: text(group1.first_name),
    last_name: text(group1.last_name),
    sex: text(group1.sex),
    years: ageNumber(group2.years),
    months: ageNumber(group2.months),
    days: ageNumber(group2.days),
    mobile: text(group2.mobile),
    email: text(group2.email),
    address: text(group2.address),
    aadharno: text(group1.aadharno),
    case_id: caseId,
    userId: user?.userid ?? 1,
  }
}

export type LoadMode = 'caseid' | 'patientid' | string | undefined
