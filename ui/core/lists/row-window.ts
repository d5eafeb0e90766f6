// The slice of a long list a scroll area shows: the rows in view and a few around them, with
// the heights standing in for the rows above and below, so drawing costs what the view holds.
import { computed, ref, watch, type Ref } from 'vue'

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

// In the frame after the one being drawn.
function inTheNextFrame(then: () => void): void {
  if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(then))
  else setTimeout(then)
}

// A scroll area's window over `rows`: bind `onScroll` to the area's scroll event. With
// `viewFirst`, a new list is drawn with the rows in view alone, and the rows around them follow
// in the next frame: what a new list shows first costs only what the view holds.
export function useRowWindow<T>(rows: () => readonly T[], rowHeight: () => number, height: () => number, overscan = 6, viewFirst = false) {
  const scrollTop = ref(0)
  const around = ref(overscan)
  if (viewFirst) {
    let lists = 0
    watch(
      rows,
      () => {
        const list = ++lists
        around.value = 0
        inTheNextFrame(() => {
          if (list === lists) around.value = overscan
        })
      },
      { immediate: true, flush: 'sync' },
    )
  }
  const view = computed(() => rowWindow(rows().length, scrollTop.value, rowHeight(), height(), around.value))
  const shown = computed(() => rows().slice(view.value.first, view.value.last))
  const onScroll = (event: Event) => (scrollTop.value = (event.target as HTMLElement).scrollTop)
  return { view, shown, onScroll, scrollTop: scrollTop as Ref<number> }
}
