// A nested test's parameter rows under their group headings, in the order groups first occur.
import type { Row } from '../../core/db'

export interface ParameterGroup {
  heading: string
  rows: Row[]
}

export function groupedParameters(rows: Row[]): ParameterGroup[] {
  const groups = new Map<string, Row[]>()
  for (const row of rows) {
    const heading = String(row.group_by ?? '')
    const list = groups.get(heading) ?? []
    list.push(row)
    groups.set(heading, list)
  }
  return [...groups].map(([heading, list]) => ({ heading, rows: list }))
}

export function entryCountText(count: number): string {
  return `${count} ${count === 1 ? 'entry' : 'entries'}`
}
