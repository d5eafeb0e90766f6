// A list page's rows as the search handed them over: kept raw (no proxies over thousands of
// rows, no per-row copies), narrowed by the page's own quick search, cut into pages by the table.
import { computed, markRaw, ref, shallowRef, watch, type Ref } from 'vue'
import type { RowsSoFar } from '../bridge'
import { pageOf } from './list-kit'

// The frame after the next one: the next is painted by then, and the tasks queued after that
// paint ran first. A hidden page paints none, so a tenth of a second at most.
const painted = () =>
  new Promise<void>((done) => {
    setTimeout(done, 100)
    requestAnimationFrame(() => requestAnimationFrame(() => done()))
  })

export interface ListRowsOptions<T> {
  // The rows a quick search text keeps; blank keeps them all.
  quickFilter?: (rows: T[], text: string) => T[]
  pageSize?: number
}

export function useListRows<T extends object>(options: ListRowsOptions<T> = {}) {
  const rows = shallowRef<T[]>([])
  const quickSearch = ref('')
  const currentPage = ref(1)
  const pageSize = ref(options.pageSize ?? 25)
  // While a long search's rows still come: its first page, already drawn. The count, the pager
  // and the quick search need every row, so they wait for the whole answer (`complete`).
  const firstPage = shallowRef<T[] | null>(null)
  const complete = computed(() => firstPage.value === null)
  // Counts the searches whose first page is drawn (early or with all the rows): the page's sign.
  const firstPages = ref(0)
  const shown = computed(
    () => firstPage.value ?? (options.quickFilter ? options.quickFilter(rows.value, quickSearch.value) : rows.value),
  )
  // The rows the table draws now (for "Showing n of m"), raw like the rows they are cut from.
  const pageRows = computed(() => markRaw(pageOf(shown.value, currentPage.value, pageSize.value)))

  // A new search's rows: replaced whole, never edited; the first page again unless the same
  // list is only read anew (after an edit), then the last page left when a deletion emptied it.
  function setRows(next: T[], { keepPage = false } = {}): void {
    const drawnEarly = firstPage.value !== null
    firstPage.value = null
    rows.value = markRaw(next)
    const pages = Math.max(1, Math.ceil(shown.value.length / pageSize.value))
    currentPage.value = keepPage ? Math.min(currentPage.value, pages) : 1
    if (!drawnEarly) firstPages.value += 1
  }

  // The rows come in the statement's order, so on the first page with no quick search the first
  // page of the rows read so far is the answer's own first page. The rest is read once it is
  // painted.
  const rowsSoFar: RowsSoFar = (sofar) => {
    if (firstPage.value !== null || currentPage.value !== 1 || quickSearch.value.trim() !== '') return
    if (sofar.length < pageSize.value) return
    firstPage.value = markRaw(sofar.slice(0, pageSize.value) as T[])
    firstPages.value += 1
    return painted()
  }

  // A new search: `search` is handed `rowsSoFar` for its select. A failed one leaves the rows
  // shown before it (its early first page goes) and throws. `drawn` runs beside the new rows, so
  // what it changes is drawn with them, not a drawing later.
  async function load(search: (sofar: RowsSoFar) => Promise<T[]>, options: { keepPage?: boolean; drawn?: () => void } = {}): Promise<void> {
    try {
      setRows(await search(options.keepPage ? () => {} : rowsSoFar), options)
      options.drawn?.()
    } finally {
      firstPage.value = null
    }
  }

  watch(quickSearch, () => (currentPage.value = 1))
  return {
    rows: rows as Readonly<Ref<T[]>>, setRows, load, quickSearch, shown, pageRows, currentPage, pageSize, complete, firstPages,
  }
}
