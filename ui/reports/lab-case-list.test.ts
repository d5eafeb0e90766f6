// A report list's loads: a load that ends after a later one started writes nothing, and the page
// stays busy until the later one ends; a failed load leaves the shown cases and still ends the busy state.
import { describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import type { Row } from '../core/db'
import { SLOW_SEARCH_MS } from '../core/lists/period-search'
import { useLabCaseList } from './lab-case-list'

const lab = (caseId: number, reported: number | null = null): Row => ({ case_id: caseId, lab_rate_names: 'CBC', report_date: reported })

function deferred<T>() {
  let resolve!: (value: T) => void
  let reject!: (error: unknown) => void
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)))
  return { promise, resolve, reject }
}

describe('the loads of a report list', () => {
  it('keeps the cases of the load started last, busy until that one ends', async () => {
    const list = useLabCaseList()
    const slow = deferred<Row[]>()
    const fast = deferred<Row[]>()
    const read = (source: Promise<Row[]>) => list.load(async (latest) => {
      const found = await source
      if (latest()) list.setRows(found)
    }, 'failed')
    const first = read(slow.promise)
    const second = read(fast.promise)
    slow.resolve([lab(1)])
    await first
    expect([list.loading.value, list.loads.value, list.rows.value.length]).toEqual([true, 0, 0])
    fast.resolve([lab(2, 1), lab(3)])
    await second
    expect(list.loading.value).toBe(false)
    expect(list.rows.value.map((row) => row.case_id)).toEqual([2, 3])
    expect(list.counts.value).toEqual({ total: 2, pending: 1, completed: 1 })
    expect(list.loads.value).toBe(1)
  })

  it('leaves the shown cases after a failed load and ends the busy state', async () => {
    const list = useLabCaseList()
    list.setRows([lab(7)])
    const error = vi.spyOn(console, 'error').mockImplementation(() => {})
    await list.load(async () => {
      throw new Error('disk gone')
    }, 'Error refreshing lab reports:')
    expect(error).toHaveBeenCalledWith('Error refreshing lab reports:', expect.any(Error))
    expect([list.loading.value, list.loads.value, list.rows.value.length]).toEqual([false, 1, 1])
    error.mockRestore()
  })

  // The table's mask: its own frames would hold up a quick answer, so it shows only on a slow one.
  it.each([
    ['a quick load', SLOW_SEARCH_MS - 1, false],
    ['a slow load', SLOW_SEARCH_MS, true],
  ])('masks the table during %s: %s ms, %s', async (_, ms, masked) => {
    vi.useFakeTimers()
    try {
      const list = useLabCaseList()
      const answer = deferred<Row[]>()
      const done = list.load(async () => list.setRows(await answer.promise), 'failed')
      await vi.advanceTimersByTimeAsync(ms)
      expect([list.loading.value, list.slow.value]).toEqual([true, masked])
      answer.resolve([lab(1)])
      await done
      expect([list.loading.value, list.slow.value]).toEqual([false, false])
    } finally {
      vi.useRealTimers()
    }
  })

  it('goes back to the first page when the status filter changes', async () => {
    const list = useLabCaseList()
    list.setRows(Array.from({ length: 60 }, (_, i) => lab(i + 1, i % 2 ? 1 : null)))
    list.currentPage.value = 3
    list.statusFilter.value = 'pending'
    await nextTick()
    expect([list.currentPage.value, list.shown.value.length]).toEqual([1, 30])
  })
})
