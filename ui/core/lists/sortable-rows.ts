// Drag-and-drop rows with SortableJS over a list that Vue draws: the drop is undone in the
// DOM and handed to the caller as (from, to), who moves the row in the data instead.
/// <reference path="./sortablejs.d.ts" />
import Sortable from 'sortablejs'

export type RowMove = (from: number, to: number) => void

export function sortableRows(list: HTMLElement, handle: string, onMove: RowMove): Sortable {
  return Sortable.create(list, {
    handle,
    animation: 150,
    // Pointer events rather than the browser's own drag and drop, which web views handle unevenly.
    forceFallback: true,
    onEnd: ({ oldIndex, newIndex, item, from }) => {
      if (oldIndex === undefined || newIndex === undefined || oldIndex === newIndex) return
      item.remove()
      from.insertBefore(item, from.children[oldIndex] ?? null)
      onMove(oldIndex, newIndex)
    },
  })
}

export function moved<T>(rows: T[], from: number, to: number): T[] {
  const copy = [...rows]
  const [row] = copy.splice(from, 1)
  copy.splice(to, 0, row)
  return copy
}

// The whole list after a drop on its drawn page (a page of it, or the rows a filter kept): the
// moved row goes next to the row it was dropped on, below it when it went down and above it
// when it went up, so the drawn page reads as `moved(page, from, to)`; every other row keeps
// its place.
export function movedWithin<T>(all: readonly T[], page: readonly T[], from: number, to: number): T[] {
  const row = page[from]
  const rest = all.filter((other) => other !== row)
  rest.splice(rest.indexOf(page[to]) + (to > from ? 1 : 0), 0, row)
  return rest
}
