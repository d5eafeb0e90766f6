// A list or widget's rows from one read: the busy flag, the count of finished loads (the
// page's sign that fresh rows are drawn) and the console line of a failure, which empties it.
import { ref, shallowRef } from 'vue'
import type { Row } from '../db'

export function useLoadedRows(read: () => Promise<Row[]>, failureLine: string) {
  // Rows are replaced whole, never edited: no deep proxies over thousands of them.
  const rows = shallowRef<Row[]>([])
  const loading = ref(false)
  const loads = ref(0)
  // A load that ends after a later one started leaves the later one's rows.
  let latest = 0
  async function reload(): Promise<void> {
    const mine = ++latest
    loading.value = true
    try {
      const fresh = await read()
      if (mine === latest) rows.value = fresh
    } catch (error) {
      console.error(failureLine, error)
      if (mine === latest) rows.value = []
    } finally {
      if (mine === latest) {
        loading.value = false
        loads.value += 1
      }
    }
  }
  return { rows, loading, loads, reload }
}
