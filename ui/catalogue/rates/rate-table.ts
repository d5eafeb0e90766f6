// The rate table's own rules: search, its page size, the package contents text and the percentage box.
import type { Row } from '../../core/db'

export const RATE_PAGE_SIZE = 25

export function matchesSearch(row: Row, query: string): boolean {
  if (!query) return true
  const text = query.toLowerCase()
  return [row.rate_test_name, row.included_tests].some((value) => String(value ?? '').toLowerCase().includes(text))
}

// Three lines: the test names, the panel names and the counts (the plural words stand also for 1).
export function packageContents(pack: Row): string {
  const tests = pack.test_names ?? ''
  const panels = pack.panel_names ?? ''
  return `Tests: ${tests}\nPanels: ${panels}\n${pack.test_count ?? 0} tests, ${pack.panel_count ?? 0} panels`
}

export type PercentageCheck = { value: string; warning?: string }

// Out-of-range numbers are pulled back to the edge; text that is no number is left alone.
export function checkPercentage(value: string): PercentageCheck {
  if (String(value).trim() === '') return { value }
  const n = Number(value)
  if (Number.isNaN(n)) return { value }
  if (n < 0) return { value: '0', warning: 'Percentage cannot be negative' }
  if (n > 100) return { value: '100', warning: 'Percentage cannot exceed 100' }
  return { value }
}
