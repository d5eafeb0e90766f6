// What the category page checks and says: search, duplicates, counts, and the delete boxes.
import { escapeHtml } from '../../core/common/escape-html'
import { countText } from '../../core/lists/list-kit'
import type { CategoryRow } from '../categoriesMixin'

type Counted = Partial<Pick<CategoryRow, 'test_count' | 'panel_count'>>

const folded = (name: unknown) => String(name ?? '').trim().toLowerCase()

export function filteredCategories<T extends Pick<CategoryRow, 'catname'>>(rows: T[], search: string): T[] {
  const text = search.trim().toLowerCase()
  return text === '' ? rows : rows.filter((row) => String(row.catname ?? '').toLowerCase().includes(text))
}

export function isDuplicateName(name: string, rows: Array<Pick<CategoryRow, 'catid' | 'catname'>>, editing: { catid?: number } | null): boolean {
  const wanted = folded(name)
  if (wanted === '') return false
  return rows.some((row) => row.catid !== editing?.catid && folded(row.catname) === wanted)
}

// A stored count that is missing or no number counts as 0.
export const countLabel = (count: unknown, one: string, many: string): string => countText(Number(count ?? 0) || 0, one, many)

export const inUse = (row: Counted) => (Number(row.test_count) || 0) > 0 || (Number(row.panel_count) || 0) > 0

export function orderLabel(row: Pick<CategoryRow, 'orderid'>, position: number): string {
  const order = Number(row.orderid)
  return `#${order ? order : position + 1}`
}

export function usageText(tests: number, panels: number): string {
  const parts = []
  if (tests > 0) parts.push(`${tests} test(s)`)
  if (panels > 0) parts.push(`${panels} panel(s)`)
  return parts.join(' and ')
}

export function shownName(row: Pick<CategoryRow, 'catname'>): string {
  return row.catname ? row.catname : 'this category'
}

export function inUseMessage(name: string, tests: number, panels: number): string {
  return (
    `Cannot delete <b>"${escapeHtml(name)}"</b> because it is currently linked to <b>${usageText(tests, panels)}</b>.` +
    '<br><br>Please reassign or delete the associated tests/panels before removing this category.'
  )
}

export function deleteQuestion(name: string): string {
  return `Are you sure you want to delete the category <b>"${escapeHtml(name)}"</b>? This action cannot be undone.`
}
