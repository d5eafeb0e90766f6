// A list page's search over a period: the preset or picked range, the busy state, the count of
// finished searches (the page's sign that fresh rows are drawn), the failure toast, and the
// found rows held by the list kit (quick search, pages).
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

// A list's query in progress (`loading`) and, once it has run SLOW_SEARCH_MS, `slow`.
export function useSearchBusy() {
  const loading = ref(false)
  const slow = ref(false)
  async function during<T>(work: () => Promise<T>): Promise<T> {
    loading.value = true
    const slowTimer = setTimeout(() => (slow.value = true), SLOW_SEARCH_MS)
    try {
      return await work()
    } finally {
      clearTimeout(slowTimer)
      loading.value = false
      slow.value = false
    }
  }
  return { loading, slow, during }
}

// `load` reads the rows of the bounds; `what` names them in the failure lines ("cases").
export function usePeriodSearch(load: (bounds: PeriodBounds) => Promise<Row[]>, what: string, options: ListRowsOptions<Row> = {}) {
  const list = useListRows<Row>(options)
  const activeDatePreset = ref<PeriodKey | 'custom'>('week')
  const value2 = ref<[number, number] | null>(presetRange('week'))
  const { loading, slow, during } = useSearchBusy()
  const searches = ref(0)

  // The rows of the search that ends last stay; a failed one keeps the rows shown.
  async function search(): Promise<void> {
    list.currentPage.value = 1
    await during(async () => {
      try {
        const { fromdate, todate } = wholeDayBounds(value2.value)
        list.setRows(await load({ fromdate: fromdate ?? undefined, todate: todate ?? undefined }))
        searches.value += 1
      } catch (error) {
        console.error(`Error searching ${what}:`, error)
        void logger.error(`Error searching ${what}`, failureText(error))
        ElMessage.error(`Failed to load ${what}: ${failureText(error)}`)
      }
    })
  }

  function applyPreset(key: PeriodKey): void {
    activeDatePreset.value = key
    value2.value = presetRange(key)
    void search()
  }

  return { ...list, activeDatePreset, value2, loading, slow, searches, search, applyPreset }
}
