// The lab cases a report list page holds: the rows kept raw, narrowed by the status pills and
// the quick search, with their counts; and the page's loads, where only the last one started
// writes the page and each finished one is counted for whoever waits on the page. The table's
// loading mask shows only on a slow load (`slow`).
import { computed, ref, watch } from 'vue'
import type { Row } from '../core/db'
import { useListRows } from '../core/lists/list-rows'
import { useSearchBusy } from '../core/lists/period-search'
import { shownRows, statusCounts, type StatusFilter } from './report-lists'

export function useLabCaseList() {
  const statusFilter = ref<StatusFilter>('all')
  const list = useListRows<Row>({ quickFilter: (found, text) => shownRows(found, statusFilter.value, text) })
  const counts = computed(() => statusCounts(list.rows.value))
  const { loading, slow, during } = useSearchBusy()
  const loads = ref(0)
  let issued = 0

  // `read` applies what it read only while `latest()` holds: a later load has not started.
  async function load(read: (latest: () => boolean) => Promise<void>, failure: string): Promise<void> {
    const mine = ++issued
    const latest = () => mine === issued
    try {
      await during(() => read(latest))
    } catch (error) {
      console.error(failure, error)
    } finally {
      if (latest()) loads.value += 1
    }
  }

  watch(statusFilter, () => (list.currentPage.value = 1))
  return { ...list, statusFilter, counts, loading, slow, loads, load }
}

export type LabCaseList = ReturnType<typeof useLabCaseList>
