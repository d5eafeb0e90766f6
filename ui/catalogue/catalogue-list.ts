// The state of the catalogue's panel and package lists: the rows as read, a filter beside the
// quick search, the load with its busy flag, and the editor's dialog. The page hands its reads
// and its filter as data; `CatalogueList.vue` draws it.
import { computed, ref, watch, type ComputedRef, type Ref } from 'vue'
import { useListRows } from '../core/lists/list-rows'

// What a page's frame says: its headings, hints, empty texts and the dialog's titles.
export interface CatalogueListTexts {
  title: string
  subtitle: string
  filterTitle: string
  filterHint: string
  searchPlaceholder: string
  tableTitle: string
  emptyText: string
  noneText: string
  createText: string
  addTitle: string
  editTitle: string
}

export interface CatalogueListOptions<T, F extends string> {
  // The filter pill that keeps every row, chosen at start and by Reset Filters.
  allFilter: F
  // The rows a filter and a search text keep.
  narrow: (rows: T[], filter: F, text: string) => T[]
  read: () => Promise<T[] | null | undefined>
  // The console line of a failed read; the rows shown before stay.
  readFailed: string
}

export interface CatalogueListState<T extends object, F extends string = string> {
  rows: Readonly<Ref<T[]>>
  shown: ComputedRef<T[]>
  pageRows: ComputedRef<T[]>
  filter: Ref<F>
  search: Ref<string>
  currentPage: Ref<number>
  pageSize: Ref<number>
  loading: Ref<boolean>
  // A search or a filter narrows the rows: the empty state offers to reset them.
  filtering: ComputedRef<boolean>
  editorOpen: Ref<boolean>
  // The row in the editor; null while adding.
  editing: Ref<T | null>
  reload: () => Promise<void>
  reset: () => void
  openEditor: (row: T | null) => void
  editorClosed: () => Promise<void>
}

export function useCatalogueList<T extends object, F extends string>(options: CatalogueListOptions<T, F>): CatalogueListState<T, F> {
  const filter = ref(options.allFilter) as Ref<F>
  const { rows, setRows, quickSearch: search, shown, pageRows, currentPage, pageSize } = useListRows<T>({
    quickFilter: (all, text) => options.narrow(all, filter.value, text),
  })
  const loading = ref(false)
  const editorOpen = ref(false)
  const editing = ref(null) as Ref<T | null>
  const filtering = computed(() => search.value !== '' || filter.value !== options.allFilter)

  watch(filter, () => (currentPage.value = 1))

  // A load after an edit or a delete stays on the page it was on.
  async function reload(): Promise<void> {
    loading.value = true
    try {
      setRows((await options.read()) ?? [], { keepPage: true })
    } catch (error) {
      console.error(options.readFailed, error)
    } finally {
      loading.value = false
    }
  }

  function reset(): void {
    search.value = ''
    filter.value = options.allFilter
    currentPage.value = 1
  }

  function openEditor(row: T | null): void {
    editing.value = row
    editorOpen.value = true
  }

  // Every way out of the dialog (saved, Cancel, its close button, Escape) ends here.
  async function editorClosed(): Promise<void> {
    editing.value = null
    await reload()
  }

  return {
    rows, shown, pageRows, filter, search, currentPage, pageSize, loading, filtering, editorOpen, editing,
    reload, reset, openEditor, editorClosed,
  }
}
