// A list page's search over a period: the preset or picked range, the busy state, the count of
// finished searches (the page's sign that fresh rows are drawn), the failure toast and the rows
// (list-rows.ts: quick search and paging).
// `slow` is the busy state once a search has run `SLOW_SEARCH_MS`: a loading mask shown on it
// stays away from answers that come sooner, which it would only hold up by its own frames.
import { computed, ref, shallowRef, watch } from 'vue'
import { ElMessage } from 'element-plus'
import type { Row } from '../db'
import { failureText } from '../db/layer'
import { logger } from '../services/logger'
import { presetRange, wholeDayBounds, type PeriodKey } from './list-kit'
import { useListRows, type ListRowsOptions } from './list-rows'

export type PeriodBounds = { fromdate?: number; todate?: number }

export const SLOW_SEARCH_MS = 250

// The mark of a read that runs long: `slow` once SLOW_SEARCH_MS have passed since the last
// `start`, until `end`.
export function useSlowMark() {
  const slow = ref(false)
  let timer: ReturnType<typeof setTimeout> | undefined
  const start = () => {
    clearTimeout(timer)
    timer = setTimeout(() => (slow.value = true), SLOW_SEARCH_MS)
  }
  const end = () => {
    clearTimeout(timer)
    slow.value = false
  }
  return { slow, start, end }
}

// A list's query in progress (`loading`) and, once it has run SLOW_SEARCH_MS, `slow`; busy
// until the last of overlapping queries ends.
export function useSearchBusy() {
  const loading = ref(false)
  const { slow, start, end } = useSlowMark()
  let running = 0
  async function during<T>(work: () => Promise<T>): Promise<T> {
    running += 1
    loading.value = true
    start()
    try {
      return await work()
    } finally {
      running -= 1
      if (running === 0) {
        loading.value = false
        end()
      }
    }
  }
  return { loading, slow, during }
}

// A long list read a page at a time while the quick search is blank: `page` answers the `limit`
// rows after `last` (null: from the first) in the list's order, `totals` the whole list's count
// and whatever else the page shows of it. A quick search reads the period whole (`load`).
export interface PagedReads<R, S extends { count: number }> {
  page: (bounds: PeriodBounds, last: R | null, limit: number) => Promise<R[]>
  totals: (bounds: PeriodBounds) => Promise<S>
}

// A page's own presets: the one shown first and the range each sets (null: no bounds).
export interface PeriodSearchOptions<K extends string, R extends object = Row, S extends { count: number } = { count: number }> extends ListRowsOptions<R> {
  preset?: K
  range?: (key: K) => [number, number] | null
  // A page whose failed search shows nothing: only this console line (the failed statement
  // itself is logged by the statement queue).
  quietFailure?: string
  paged?: PagedReads<R, S>
}

// `load` reads the rows of the bounds; `what` names them in the failure lines ("cases"). The
// presets are the kit's five, "This Week" first, unless the page gives its own. `R` is the row
// the load hands over, so the page's column reads are checked. `total` is the count the pager
// and the page show: of the rows the quick search keeps, or of the whole list while it is read
// a page at a time (the pager's pages are read as they are turned to).
export function usePeriodSearch<K extends string = PeriodKey, R extends object = Row, S extends { count: number } = { count: number }>(
  load: (bounds: PeriodBounds) => Promise<R[]>,
  what: string,
  options: PeriodSearchOptions<K, R, S> = {},
) {
  const { preset = 'week' as K, range = presetRange as unknown as (key: K) => [number, number] | null, quietFailure, paged, ...listOptions } = options
  // Rows come only through the search.
  const { load: _rowsLoad, ...list } = useListRows<R>(listOptions)
  const activeDatePreset = ref<K | 'custom'>(preset)
  const value2 = ref<[number, number] | null>(range(preset))
  const { loading, slow, during } = useSearchBusy()
  const searches = ref(0)
  const totals = shallowRef<S | null>(null)
  // The rows held are a first part of the list (read on from the last of them until `ended`),
  // not the period whole; `readBounds` are the bounds they were read for.
  const byPage = ref(false)
  let ended = true
  let readBounds: PeriodBounds = {}
  const total = computed(() => (byPage.value ? (totals.value?.count ?? 0) : list.shown.value.length))

  function failed(error: unknown): void {
    if (quietFailure !== undefined) return console.error(quietFailure, error)
    console.error(`Error searching ${what}:`, error)
    void logger.error(`Error searching ${what}`, failureText(error))
    ElMessage.error(`Failed to load ${what}: ${failureText(error)}`)
  }

  // The search issued last sets the rows; a failed one keeps the rows shown.
  let issued = 0
  // A search reading the period whole is on its way: the next letters typed wait for it.
  let askedWhole = false
  async function search(): Promise<void> {
    const mine = ++issued
    list.currentPage.value = 1
    const pageByPage = paged !== undefined && list.quickSearch.value.trim() === ''
    askedWhole = !pageByPage
    await during(async () => {
      try {
        const { fromdate, todate } = wholeDayBounds(value2.value)
        const bounds = { fromdate: fromdate ?? undefined, todate: todate ?? undefined }
        const limit = list.pageSize.value
        const [found, sums] = await Promise.all([pageByPage ? paged.page(bounds, null, limit) : load(bounds), paged?.totals(bounds) ?? null])
        if (mine !== issued) return
        readBounds = bounds
        byPage.value = pageByPage
        ended = !pageByPage || found.length < limit
        totals.value = sums
        list.setRows(found)
        searches.value += 1
      } catch (error) {
        failed(error)
      } finally {
        if (mine === issued) askedWhole = false
      }
    })
  }

  // The page turned to lies beyond the rows held: read on from the last of them up to its end
  // (a jump reads the pages between in the same statement). One such read at a time.
  async function readOn(): Promise<void> {
    const held = list.rows.value
    const wanted = list.currentPage.value * list.pageSize.value - held.length
    if (paged === undefined || !byPage.value || ended || wanted <= 0) return
    const mine = issued
    await during(async () => {
      try {
        const next = await paged.page(readBounds, held.at(-1) ?? null, wanted)
        if (mine !== issued || list.rows.value !== held) return
        ended = next.length < wanted
        list.setRows([...held, ...next], { keepPage: true })
      } catch (error) {
        failed(error)
      }
    })
  }
  let reading = Promise.resolve()
  if (paged !== undefined) {
    watch([list.currentPage, list.pageSize], () => (reading = reading.then(readOn)))
    // A search typed over a list held in part is answered from the period whole.
    watch(list.quickSearch, (text) => {
      if (byPage.value && !askedWhole && text.trim() !== '') void search()
    })
  }

  function applyPreset(key: K): void {
    activeDatePreset.value = key
    value2.value = range(key)
    void search()
  }

  return { ...list, activeDatePreset, value2, loading, slow, searches, search, applyPreset, totals, total }
}
