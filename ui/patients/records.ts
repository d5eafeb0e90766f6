// Small rules shared by the patient and referrer services.
import { LIKE_ESCAPE, likePattern } from '../core/db/like'
import { dateText } from '../core/dates'

export const isGiven = (value: unknown) => value !== undefined && value !== null && value !== ''

// A missing name and an empty one are the same name; otherwise names compare exactly.
export const sameName = (a: unknown, b: unknown) => (isGiven(a) ? String(a) : '') === (isGiven(b) ? String(b) : '')

// A stored mobile number as shown: a patient saved without one holds 0, which shows nothing.
export function storedMobile(value: unknown): string {
  const shown = isGiven(value) ? String(value).trim() : ''
  return /^0*$/.test(shown) ? '' : shown
}

export const nowInSeconds = () => Math.floor(Date.now() / 1000) * 1000

// "DD/MM/YYYY" of a stored instant in local time; '' for none (0, empty or not a number).
export const dayText = (instant: unknown): string => dateText(instant, 'day')

export type Filter = [value: unknown, column: string, kind: 'id' | 'text' | 'prefix' | 'from' | 'to']

const CONDITION = { id: '= ?', text: '= ?', prefix: `LIKE ? ${LIKE_ESCAPE}`, from: '>= ?', to: '<= ?' } as const

// The WHERE clause of the filters that are present, joined by AND in the order given.
export function whereOf(filters: Filter[], present: (value: unknown) => boolean = isGiven): { where: string; params: unknown[] } {
  const used = filters.filter(([value]) => present(value))
  const params = used.map(([value, , kind]) =>
    kind === 'prefix' ? likePattern(value, { suffix: '%' }) : kind === 'text' ? String(value) : Number(value))
  const where = used.length > 0 ? ` WHERE ${used.map(([, column, kind]) => `${column} ${CONDITION[kind]}`).join(' AND ')}` : ''
  return { where, params }
}

const isSet = (value: unknown) => value !== null && value !== undefined && value !== '' && Number(value) !== 0

// "MALE / 35 Y": the sex, then the first non-zero of years, months and days.
export function ageBadge(row: { sex?: unknown; years?: unknown; months?: unknown; days?: unknown }): string {
  const parts: string[] = []
  if (row.sex) parts.push(String(row.sex).toUpperCase())
  const age = (
    [
      [row.years, 'Y'],
      [row.months, 'M'],
      [row.days, 'D'],
    ] as const
  ).find(([value]) => isSet(value))
  if (age) parts.push(`${age[0]} ${age[1]}`)
  return parts.join(' / ')
}
