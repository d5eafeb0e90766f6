// A list page's rows as the search handed them over: kept raw (no proxies over thousands of
// rows, no per-row copies), narrowed by the page's own quick search, cut into pages by the table.
import { computed, markRaw, ref, shallowRef, watch, type Ref } from 'vue'
import { pageOf } from './list-kit'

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
  const shown = computed(() => (options.quickFilter ? options.quickFilter(rows.value, quickSearch.value) : rows.value))
  // The rows the table draws now (for "Showing n of m").
  const pageRows = computed(() => pageOf(shown.value, currentPage.value, pageSize.value))

  // A new search's rows: replaced whole, never edited; the first page again unless the same
  // list is only read anew (after an edit), then the last page left when a deletion emptied it.
  function setRows(next: T[], { keepPage = false } = {}): void {
    rows.value = markRaw(next)
    const pages = Math.max(1, Math.ceil(shown.value.length / pageSize.value))
    currentPage.value = keepPage ? Math.min(currentPage.value, pages) : 1
  }

  watch(quickSearch, () => (currentPage.value = 1))
  return { rows: rows as Readonly<Ref<T[]>>, setRows, quickSearch, shown, pageRows, currentPage, pageSize }
}
