// The package list's sex groups, filters and cell texts.
import type { Row } from '../../core/db'

export type GenderFilter = 'All' | 'Any' | 'Male' | 'Female'

const sexOf = (row: Row) => String(row.for_gender ?? '').toLowerCase()

export function isUniversal(row: Row): boolean {
  return ['any', 'both', ''].includes(sexOf(row))
}

export function isGenderSpecific(row: Row): boolean {
  return ['male', 'female'].includes(sexOf(row))
}

export function inGenderFilter(row: Row, filter: GenderFilter): boolean {
  if (filter === 'All') return true
  if (filter === 'Any') return isUniversal(row)
  return sexOf(row) === filter.toLowerCase()
}

export function filterPackages<R extends Row>(rows: R[], filter: GenderFilter, search: string): R[] {
  const text = search.trim().toLowerCase()
  return rows
    .filter((row) => inGenderFilter(row, filter))
    .filter((row) => {
      if (!text) return true
      const fields = [row.package_name, row.panel_names, row.test_names, row.for_gender, row.rate]
      return fields.some((value) => String(value ?? '').toLowerCase().includes(text))
    })
}

// "A, B,,C" reads A, B, C: names split at commas, trimmed, empty pieces dropped.
export function parseItems(names: unknown): string[] {
  return String(names ?? '')
    .split(',')
    .map((name) => name.trim())
    .filter((name) => name !== '')
}

export function genderClass(value: unknown): string {
  const sex = String(value ?? '').toLowerCase()
  return sex === 'male' ? 'male' : sex === 'female' ? 'female' : 'any'
}
