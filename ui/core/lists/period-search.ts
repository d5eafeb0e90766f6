// A list page's search over a period: the preset or picked range, the busy state, the count of
// finished searches (the page's sign that fresh rows are drawn), the failure toast and the rows
// (list-rows.ts: quick search and paging).
// `slow` is the busy state once a search has run `SLOW_SEARCH_MS`: a loading mask shown on it
// stays away from answers that come sooner, which it would only hold up by its own frames.
import { ref } from 'vue'
import { ElMessage } from 'element-plus'
import type { Row } from '../db'
import { failureText } from '../db/layer'
import { logger } from '../services/logger'
import { presetRange, wholeDayBounds, type PeriodKey } from './list-kit'
import { useListRows, type ListRowsOptions } from './list-rows'

export type PeriodBounds = { fromdate?: number; todate?: number }

export const SLOW_SEARCH_MS = 250

// A list's query in progress (`loading`) and, once it has run SLOW_SEARCH_MS, `slow`; busy
// until the last of overlapping queries ends.
export function useSearchBusy() {
  const loading = ref(false)
  const slow = ref(false)
  let running = 0
  async function during<T>(work: () => Promise<T>): Promise<T> {
    running += 1
    loading.value = true
    const slowTimer = setTimeout(() => (slow.value = true), SLOW_SEARCH_MS)
    try {
      return await work()
    } finally {
      clearTimeout(slowTimer)
      running -= 1
      if (running === 0) {
        loading.value = false
        slow.value = false
      }
    }
  }
  return { loading, slow, during }
}

// A page's own presets: the one shown first and the range each sets (null: no bounds).
export interface PeriodSearchOptions<K extends string, R extends object = Row> extends ListRowsOptions<R> {
  preset?: K
  range?: (key: K) => [number, number] | null
  // A page whose failed search shows nothing: only this console line (the failed statement
  // itself is logged by the statement queue).
  quietFailure?: string
}

// `load` reads the rows of the bounds; `what` names them in the failure lines ("cases"). The
// presets are the kit's five, "This Week" first, unless the page gives its own. `R` is the row
// the load hands over, so the page's column reads are checked.
export function usePeriodSearch<K extends string = PeriodKey, R extends object = Row>(
  load: (bounds: PeriodBounds) => Promise<R[]>,
  what: string,
  options: PeriodSearchOptions<K, R> = {},
) {
  const { preset = 'week' as K, range = presetRange as unknown as (key: K) => [number, number] | null, quietFailure, ...listOptions } = options
  // Rows come only through the search.
  const { load: _rowsLoad, ...list } = useListRows<R>(listOptions)
  const activeDatePreset = ref<K | 'custom'>(preset)
  const value2 = ref<[number, number] | null>(range(preset))
  const { loading, slow, during } = useSearchBusy()
  const searches = ref(0)

  // The search issued last sets the rows; a failed one keeps the rows shown.
  let issued = 0
  async function search(): Promise<void> {
    const mine = ++issued
    list.currentPage.value = 1
    await during(async () => {
      try {
        const { fromdate, todate } = wholeDayBounds(value2.value)
        const found = await load({ fromdate: fromdate ?? undefined, todate: todate ?? undefined })
        if (mine !== issued) return
        list.setRows(found)
        searches.value += 1
      } catch (error) {
        if (quietFailure !== undefined) return console.error(quietFailure, error)
        console.error(`Error searching ${what}:`, error)
        void logger.error(`Error searching ${what}`, failureText(error))
        ElMessage.error(`Failed to load ${what}: ${failureText(error)}`)
      }
    })
  }

  function applyPreset(key: K): void {
    activeDatePreset.value = key
    value2.value = range(key)
    void search()
  }

  return { ...list, activeDatePreset, value2, loading, slow, searches, search, applyPreset }
}
