// A list or widget's rows from one read: the busy flag, the count of finished loads (the
// page's sign that fresh rows are drawn) and the console line of a failure, which empties it.
// The rows are the kit's (list-rows.ts): a read anew keeps the page shown where it still can.
import { ref } from 'vue'
import type { Row } from '../db'
import { useListRows, type ListRowsOptions } from './list-rows'

export function useLoadedRows<R extends Row = Row>(read: () => Promise<R[]>, failureLine: string, options: ListRowsOptions<R> = {}) {
  const { load: _rowsLoad, ...list } = useListRows<R>(options)
  const loading = ref(false)
  const loads = ref(0)
  // A load that ends after a later one started leaves the later one's rows.
  let latest = 0
  async function reload(): Promise<void> {
    const mine = ++latest
    loading.value = true
    try {
      const fresh = await read()
      if (mine === latest) list.setRows(fresh, { keepPage: true })
    } catch (error) {
      console.error(failureLine, error)
      if (mine === latest) list.setRows([], { keepPage: true })
    } finally {
      if (mine === latest) {
        loading.value = false
        loads.value += 1
      }
    }
  }
  return { ...list, loading, loads, reload }
}
