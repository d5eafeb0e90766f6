// The slice of a long list a scroll area shows: the rows in view and a few around them, with
// the heights standing in for the rows above and below, so drawing costs what the view holds.
import { computed, ref, type Ref } from 'vue'

export interface RowWindow {
  first: number
  last: number
  before: number
  after: number
}

// Rows of `rowHeight` px seen through `height` px scrolled to `scrollTop`, `overscan` more on
// each side where there are rows (at the top, none above and only `overscan` below).
export function rowWindow(count: number, scrollTop: number, rowHeight: number, height: number, overscan = 6): RowWindow {
  const first = Math.min(Math.max(0, Math.floor(scrollTop / rowHeight) - overscan), Math.max(0, count - 1))
  const last = Math.min(count, Math.ceil((scrollTop + height) / rowHeight) + overscan)
  return { first, last, before: first * rowHeight, after: (count - last) * rowHeight }
}

// A scroll area's window over `rows`: bind `onScroll` to the area's scroll event.
export function useRowWindow<T>(rows: () => readonly T[], rowHeight: () => number, height: () => number, overscan = 6) {
  const scrollTop = ref(0)
  const view = computed(() => rowWindow(rows().length, scrollTop.value, rowHeight(), height(), overscan))
  const shown = computed(() => rows().slice(view.value.first, view.value.last))
  const onScroll = (event: Event) => (scrollTop.value = (event.target as HTMLElement).scrollTop)
  return { view, shown, onScroll, scrollTop: scrollTop as Ref<number> }
}
