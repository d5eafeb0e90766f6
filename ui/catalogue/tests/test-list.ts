// What the test list shows and filters: type labels, fees, serial numbers and confirm texts.
import type { Row } from '../../core/db'
import type { TestLinks } from '../testsMixin'
import { rupeeAmount } from '../../core/lists/list-kit'

export const ALL_CATEGORIES = 'All'
export const ALL_TYPES = 'all'

export const TYPE_OPTIONS = [
  { label: 'All Test Types', value: ALL_TYPES },
  { label: 'Single Parameter', value: 'single-parameter' },
  { label: 'Multi Parameter', value: 'multi-parameter' },
  { label: 'Nested Parameters', value: 'multi-parameter-nested' },
  { label: 'Document / Template', value: 'document' },
]

const TYPE_LABELS: Record<string, string> = {
  'single-parameter': 'Single Param',
  'multi-parameter': 'Multi Param',
  'multi-parameter-nested': 'Nested Params',
  document: 'Document / Template',
}

const TYPE_TAGS: Record<string, string> = {
  'single-parameter': 'primary',
  'multi-parameter': 'success',
  'multi-parameter-nested': 'warning',
  document: 'danger',
}

export function typeLabel(type: unknown): string {
  const text = String(type ?? '')
  if (text === '') return 'Standard'
  return TYPE_LABELS[text.toLowerCase()] ?? text
}

export function typeTag(type: unknown): string {
  return TYPE_TAGS[String(type ?? '').toLowerCase()] ?? 'info'
}

// "₹" and the fee with Indian digit grouping; a zero, empty or unreadable fee is "₹0".
export const formatFee = rupeeAmount

function feeText(fee: unknown): string {
  return fee === null || fee === undefined || fee === '' || Number(fee) === 0 ? '' : String(fee)
}

const lower = (value: unknown) => String(value ?? '').toLowerCase()

export interface TestFilter {
  category: string
  type: string | null | undefined
  search: string
}

export function filterTests(rows: Row[], filter: TestFilter): Row[] {
  let kept = rows
  if (filter.category !== ALL_CATEGORIES) kept = kept.filter((row) => row.catname === filter.category)
  const type = filter.type ?? ''
  if (type !== '' && type !== ALL_TYPES) kept = kept.filter((row) => lower(row.test_type) === type.toLowerCase())
  const search = filter.search.trim().toLowerCase()
  if (search !== '') {
    kept = kept.filter((row) =>
      [row.test_name, row.short_name, row.catname, row.method, row.instrument].some((field) => lower(field).includes(search)) ||
      feeText(row.fee).includes(search),
    )
  }
  return kept
}

export function isFiltered(filter: TestFilter): boolean {
  return filter.search !== '' || filter.category !== ALL_CATEGORIES || (Boolean(filter.type) && filter.type !== ALL_TYPES)
}

export function serialNumber(page: number, size: number, index: number): number {
  return (page - 1) * size + index + 1
}

export function deleteConfirmation(name: string, links: TestLinks): string {
  if (links.rates === 0 && links.panels === 0 && links.packages === 0) {
    return `Are you sure you want to permanently delete test "${name}"?`
  }
  return (
    `Test "${name}" is currently linked to ${links.rates} rate items, ${links.panels} test panels, and ` +
    `${links.packages} test packages. Deleting it will also remove its associated parameters and rate mappings. Do you want to proceed?`
  )
}
