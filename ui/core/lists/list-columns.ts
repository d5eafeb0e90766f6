// A list's columns written one short row each, for either kit table: key, label and width, then
// the marks. A number is the column's own width; `{ min }` is its least, and it shares what the
// fixed columns leave. Marks: 'center' or 'right' (the cell's alignment, left without one), and
// 'fixed' (kept in view at the right edge when the table scrolls sideways).
import type { ListColumn } from './ListPlainTable.vue'

export type ColumnMark = 'center' | 'right' | 'fixed'
export type ColumnRow = readonly [key: string, label: string, width: number | { min: number }, ...marks: ColumnMark[]]

export function listColumns(rows: readonly ColumnRow[]): ListColumn[] {
  return rows.map(([key, label, width, ...marks]) => {
    const aligns = marks.filter((mark) => mark !== 'fixed')
    if (aligns.length > 1) throw new Error(`Column ${key} is aligned twice: ${aligns.join(', ')}`)
    const column: ListColumn = typeof width === 'number' ? { key, label, width } : { key, label, minWidth: width.min }
    if (aligns.length === 1) column.align = aligns[0] as 'center' | 'right'
    if (marks.includes('fixed')) column.fixed = 'right'
    return column
  })
}
