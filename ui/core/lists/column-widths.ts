// The widths of a table's columns laid out to fill `available` px, as the kit's paged tables
// lay theirs out: a `width` column exactly its width; the other columns share what those leave
// in proportion to their `minWidth` (80 px for a column given neither), each never below it (the
// table then scrolls sideways). Whole pixels: the first shared column takes the rounding.
export interface SizedColumn {
  width?: number
  minWidth?: number
}

const least = (column: SizedColumn) => column.width ?? column.minWidth ?? 80

export function columnWidths(columns: readonly SizedColumn[], available: number): number[] {
  const widths = columns.map(least)
  const shared = columns.flatMap((column, index) => (column.width === undefined ? [index] : []))
  const left = available - widths.reduce((sum, width) => sum + width, 0)
  if (shared.length === 0 || left <= 0) return widths
  const perPixel = left / shared.reduce((sum, index) => sum + widths[index], 0)
  let given = 0
  for (const index of shared.slice(1)) {
    const extra = Math.floor(widths[index] * perPixel)
    widths[index] += extra
    given += extra
  }
  widths[shared[0]] += left - given
  return widths
}
