// The panel list's derived values: categories present, filters, figures and cell texts.
import type { PanelEntry } from './panelsMixin'

export interface ListedPanel extends PanelEntry {
  testsList: string[]
  rate?: number | string | null
}

export const ALL_CATEGORIES = 'All'

const categoryOf = (entry: ListedPanel) => String(entry.category ?? '').trim()

export function uniqueCategories(entries: ListedPanel[]): string[] {
  return [...new Set(entries.map(categoryOf).filter((name) => name !== ''))]
}

export function categoryCount(entries: ListedPanel[], category: string): number {
  return entries.filter((entry) => categoryOf(entry) === category).length
}

export function averageTestsPerPanel(entries: ListedPanel[]): string {
  if (entries.length === 0) return '0'
  const total = entries.reduce((sum, entry) => sum + entry.testsList.length, 0)
  return (total / entries.length).toFixed(1)
}

export function filterPanels(entries: ListedPanel[], category: string, search: string): ListedPanel[] {
  const text = search.trim().toLowerCase()
  return entries
    .filter((entry) => category === ALL_CATEGORIES || categoryOf(entry) === category)
    .filter((entry) => {
      if (!text) return true
      const haystack = [entry.panel_name, entry.category, entry.rate_name, `${entry.testsList.join(' ')} ${entry.tests}`]
      return haystack.some((value) => String(value ?? '').toLowerCase().includes(text))
    })
}

export function orderLabel(entry: PanelEntry): string {
  return `#${Number(entry.orderid) ? entry.orderid : entry.panel_id}`
}

