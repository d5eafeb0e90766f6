// A list or widget's rows from one read: the busy flag, the count of finished loads (the
// page's sign that fresh rows are drawn) and the console line of a failure, which empties it.
// The rows are the kit's (list-rows.ts): a read anew keeps the page shown where it still can.
// `slow` is the busy flag once a read has run the kit's slow mark, for a loading mask that a quick
// answer never waits on.
import { markRaw, ref, shallowRef, type Ref } from 'vue'
import type { Row } from '../db'
import { useListRows, type ListRowsOptions } from './list-rows'
import { useSlowMark } from './period-search'

export function useLoadedRows<R extends Row = Row>(read: () => Promise<R[]>, failureLine: string, options: ListRowsOptions<R> = {}) {
  const { load: _rowsLoad, ...list } = useListRows<R>(options)
  const loading = ref(false)
  const loads = ref(0)
  const { slow, start, end } = useSlowMark()
  // A load that ends after a later one started leaves the later one's rows.
  let latest = 0
  async function reload(): Promise<void> {
    const mine = ++latest
    loading.value = true
    start()
    try {
      const fresh = await read()
      if (mine === latest) list.setRows(fresh, { keepPage: true })
    } catch (error) {
      console.error(failureLine, error)
      if (mine === latest) list.setRows([], { keepPage: true })
    } finally {
      if (mine === latest) {
        loading.value = false
        end()
        loads.value += 1
      }
    }
  }
  return { ...list, loading, slow, loads, reload }
}

// A widget's rows read a page at a time: `page(last)` answers the rows after the last one held
// (null: the first page), in the list's order, `pageSize` of them unless the list ends there;
// `count` reads how many there are in all, for the badge. `reload` reads the first page and the
// count anew; `more` the next page (the row window asks for it as its end comes into view).
export function usePagedRows<R extends Row = Row>(page: (last: R | null) => Promise<R[]>, count: () => Promise<number>, pageSize: number, failureLine: string) {
  const rows = shallowRef<R[]>([])
  const total = ref(0)
  const loading = ref(false)
  const loads = ref(0)
  const { slow, start, end } = useSlowMark()
  let ended = true
  let latest = 0
  let reading: Promise<void> | null = null

  async function reload(): Promise<void> {
    const mine = ++latest
    loading.value = true
    start()
    try {
      const [first, all] = await Promise.all([page(null), count()])
      if (mine !== latest) return
      rows.value = markRaw(first)
      total.value = all
      ended = first.length < pageSize
    } catch (error) {
      console.error(failureLine, error)
      if (mine === latest) {
        rows.value = markRaw([])
        total.value = 0
        ended = true
      }
    } finally {
      if (mine === latest) {
        loading.value = false
        end()
        loads.value += 1
      }
    }
  }

  function more(): Promise<void> {
    if (ended || loading.value) return Promise.resolve()
    reading ??= (async () => {
      const mine = latest
      const held = rows.value
      try {
        const next = await page(held.at(-1) ?? null)
        if (mine !== latest) return
        rows.value = markRaw([...held, ...next])
        ended = next.length < pageSize
      } catch (error) {
        console.error(failureLine, error)
      }
    })().finally(() => (reading = null))
    return reading
  }

  return { rows: rows as Readonly<Ref<R[]>>, total: total as Readonly<Ref<number>>, loading, slow, loads, reload, more }
}
