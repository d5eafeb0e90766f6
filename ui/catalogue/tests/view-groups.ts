// A nested test's parameter rows under their group headings, in the order groups first occur.
import type { Row } from '../../core/db'

export interface ParameterGroup<R extends Row = Row> {
  heading: string
  rows: R[]
}

export function groupedParameters<R extends Row>(rows: R[]): ParameterGroup<R>[] {
  const groups = new Map<string, R[]>()
  for (const row of rows) {
    const heading = String(row.group_by ?? '')
    const list = groups.get(heading) ?? []
    list.push(row)
    groups.set(heading, list)
  }
  return [...groups].map(([heading, list]) => ({ heading, rows: list }))
}
