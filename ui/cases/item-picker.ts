// Rules of one department's item picker: its label, the order of laboratory items, the price
// of an item in this case, and the bounds of the paid amount and the discount typed in it.
import type { Row } from '../core/db'
import { leadingAmount, leadingWholeAmount } from '../core/amount'
import { wholeAmount } from './money'

export const SECTION_LABELS: Record<string, string> = {
  lab: 'Lab Investigations',
  usg: 'Usg Investigations',
  xray: 'Xray Investigations',
  digitalxray: 'Digital xray Investigations',
  outsource: 'Outsource',
  ecg: 'ECG Investigations',
  ctscan: 'CT SCAN Investigations',
  mri: 'MRI Investigations',
}

export const normalDepartment = (labType: unknown) => String(labType ?? '').trim().toLowerCase()

export function sectionLabel(labType: unknown): string {
  const department = normalDepartment(labType)
  return SECTION_LABELS[department] ?? `Unknown (${department})`
}

// The picker's own leaders of the lab list; the first matching key wins.
const LEADERS: Array<{ rateid: number; name: (name: string) => boolean }> = [
  { rateid: 340, name: (n) => n.startsWith('cbc (new)') },
  { rateid: 341, name: (n) => n.startsWith('lipid profile (new)') },
  { rateid: 343, name: (n) => n.startsWith('kidney function test (new)') },
  { rateid: 344, name: (n) => n.startsWith('urine routine examination (new)') },
  { rateid: 345, name: (n) => n.startsWith('liver function test (new)') },
  { rateid: 342, name: (n) => n === 'total lipid' },
]

export function pickerKey(item: Row): number {
  const id = Number(item.rateid)
  const name = String(item.rate_test_name ?? '').trim().toLowerCase()
  const found = LEADERS.findIndex((leader) => id === leader.rateid || leader.name(name))
  return found === -1 ? 9999 : found + 1
}

// A second stable sort over the catalogue's order: equal keys keep the order delivered.
export function prioritizeLabInvestigations<R extends Row>(items: R[] | null | undefined): R[] {
  if (!Array.isArray(items)) return []
  return [...items].sort((a, b) => pickerKey(a) - pickerKey(b))
}

const isNumeric = (value: unknown) => value !== null && value !== undefined && value !== '' && Number.isFinite(Number(value))

// A booked item keeps its price snapshot; anything else costs its current price.
export function getEffectiveRate(item: Row, labData: Row[] = []): number {
  const booked = labData.find((row) => String(row.rateid) === String(item.rateid))
  if (booked && isNumeric(booked.applied_rate)) return Number(booked.applied_rate)
  return isNumeric(item.rate) ? Number(item.rate) : 0
}

export function optionLabel(item: Row, labData: Row[] = []): string {
  return `${item.rate_test_name} (Rs. ${getEffectiveRate(item, labData)})`
}

// The section total: picked ids missing from the list add nothing.
export function sectionTotal(picked: string[], items: Row[], labData: Row[] = []): number {
  let total = 0
  for (const id of picked) {
    const item = items.find((row) => String(row.rateid) === String(id))
    if (item) total += getEffectiveRate(item, labData)
  }
  return total
}

// The paid amount as stored: at most total minus discount, at least 0. `clamped` says whether
// the field must show it instead of what was typed.
export function boundPaid(typed: unknown, total: number, discount: unknown): { amount: number; clamped: boolean } {
  const amount = wholeAmount(typed)
  const cap = total - wholeAmount(discount)
  if (amount > cap) return { amount: Math.max(0, cap), clamped: true }
  if (amount < 0) return { amount: 0, clamped: true }
  return { amount, clamped: false }
}

// What a typed discount does: nothing when negative; at most the total; paid becomes the rest.
export function boundDiscount(typed: unknown, total: number): { discount: number; paid: number } | null {
  const read = leadingWholeAmount(typed)
  const d = Number.isNaN(read) ? 0 : read
  if (d < 0) return null
  if (d > total) return { discount: total, paid: 0 }
  return { discount: d, paid: total - d }
}

// An item priced 0 in the list: an empty or missing price counts, an item without the field does not.
export function pricedZero(item: Row | undefined): boolean {
  if (!item || !('rate' in item)) return false
  return item.rate === null || item.rate === '' || Number(item.rate) === 0
}

// The price typed into the zero-price prompt: its leading decimal number, when above 0.
export function promptedRate(text: unknown): number | null {
  const price = leadingAmount(text)
  return price !== null && price > 0 ? price : null
}
