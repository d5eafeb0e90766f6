// The referrer form's fields and the two readings of a stored `active` value: the list's
// badge counts more values as active than the form's tick does.
import type { Row } from '../core/db'
import type { ReferrerEntry } from './referrersMixin'

export const REFERRER_TITLES = ['Dr.', 'Mr.', 'Mrs.', 'Miss.'] as const
export const ADDRESS_LIMIT = 100

export interface ReferrerFormModel {
  title: string
  first_name: string
  last_name: string
  degree: string
  mobile: string
  email: string
  address: string
  activeOption: boolean
}

export const emptyReferrerForm = (): ReferrerFormModel => ({
  title: 'Dr.', first_name: '', last_name: '', degree: '', mobile: '', email: '', address: '', activeOption: true,
})

export const referrerRules = {
  first_name: [{ required: true, message: 'Please input first name', trigger: 'blur' }],
}

// The list's badge: no value, "", true, 1 or a trimmed "true", "yes", "1", "active".
export function isDoctorActive(value: unknown): boolean {
  if (value === null || value === undefined || value === '' || value === true || value === 1) return true
  if (typeof value === 'string') return ['true', 'yes', '1', 'active'].includes(value.trim().toLowerCase())
  return false
}

// The form's tick: true, 1, or "true", "1", "yes" in any letter case but untrimmed.
export function toBoolean(value: unknown): boolean {
  if (value === true || value === 1) return true
  return typeof value === 'string' && ['true', '1', 'yes'].includes(value.toLowerCase())
}

const text = (value: unknown) => (value === null || value === undefined ? '' : String(value))

export function formOf(row: Row): ReferrerFormModel {
  return {
    title: text(row.ref_title) || 'Dr.',
    first_name: text(row.ref_first_name),
    last_name: text(row.ref_last_name),
    degree: text(row.degree),
    mobile: text(row.ref_mobile),
    email: text(row.ref_email),
    address: text(row.ref_address),
    activeOption: toBoolean(row.active),
  }
}

export function entryOf(form: ReferrerFormModel): ReferrerEntry {
  return {
    title: form.title, first_name: form.first_name, last_name: form.last_name, degree: form.degree,
    mobile: form.mobile, email: form.email, address: form.address, active: form.activeOption,
  }
}
