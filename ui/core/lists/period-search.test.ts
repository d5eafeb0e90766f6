import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { ElMessage } from 'element-plus'
import type { Row } from '../db'
import { dayEnd, dayStart } from './list-kit'
import { usePeriodSearch, type PeriodBounds } from './period-search'

vi.mock('../services/logger', () => ({ logger: { error: vi.fn(async () => {}) } }))

// Searches answered by hand, in any order.
function answeredByHand() {
  const asked: Array<{ bounds: PeriodBounds; answer: (rows: Row[]) => void; fail: (error: unknown) => void }> = []
  const load = (bounds: PeriodBounds) => new Promise<Row[]>((answer, fail) => asked.push({ bounds, answer, fail }))
  return { asked, load }
}
const named = (...names: string[]) => names.map((name) => ({ name }))
const byName = (rows: Row[], text: string) => rows.filter((row) => String(row.name).includes(text))

afterEach(() => vi.restoreAllMocks())

describe('a period search with the page\'s own presets', () => {
  const noon = (day: number) => new Date(2026, 2, day, 12).getTime()
  type Key = 'fortnight' | 'ever'
  const range = (key: Key): [number, number] | null => (key === 'ever' ? null : [noon(1), noon(14)])

  it('starts on the page\'s preset and sends its range widened to whole days, or no bounds', async () => {
    const { asked, load } = answeredByHand()
    const search = usePeriodSearch<Key>(load, 'things', { preset: 'fortnight', range })
    expect([search.activeDatePreset.value, search.value2.value]).toEqual(['fortnight', [noon(1), noon(14)]])
    void search.search()
    search.applyPreset('ever')
    expect(asked.map((call) => call.bounds)).toEqual([
      { fromdate: dayStart(noon(1)), todate: dayEnd(noon(14)) },
      { fromdate: undefined, todate: undefined },
    ])
    expect([search.activeDatePreset.value, search.value2.value]).toEqual(['ever', null])
  })

  it('keeps the rows of the search issued last and stays busy until it ends', async () => {
    const { asked, load } = answeredByHand()
    const search = usePeriodSearch<Key>(load, 'things', { preset: 'fortnight', range, quickFilter: byName })
    const first = search.search()
    const second = search.search()
    asked[1].answer(named('new one', 'new two'))
    await second
    expect([search.loading.value, search.searches.value]).toEqual([true, 1])
    asked[0].answer(named('old'))
    await first
    expect([search.loading.value, search.searches.value, search.rows.value]).toEqual([false, 1, named('new one', 'new two')])
    search.quickSearch.value = 'two'
    await nextTick()
    expect(search.shown.value).toEqual(named('new two'))
  })

  it('after a failed search keeps the rows shown and says why', async () => {
    const toast = vi.spyOn(ElMessage, 'error').mockImplementation(() => ({ close: () => {} }) as ReturnType<typeof ElMessage.error>)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    const { asked, load } = answeredByHand()
    const search = usePeriodSearch<Key>(load, 'things', { preset: 'fortnight', range, pageSize: 1 })
    const shown = search.search()
    asked[0].answer(named('a', 'b'))
    await shown
    search.currentPage.value = 2
    const failing = search.search()
    expect(search.currentPage.value).toBe(1)
    asked[1].fail(new Error('disk full'))
    await failing
    expect([search.rows.value, search.searches.value, search.loading.value]).toEqual([named('a', 'b'), 1, false])
    expect(toast).toHaveBeenCalledWith('Failed to load things: disk full')
  })

  it('with a quiet failure writes only its console line', async () => {
    const toast = vi.spyOn(ElMessage, 'error')
    const consoleError = vi.spyOn(console, 'error').mockImplementation(() => {})
    const { asked, load } = answeredByHand()
    const search = usePeriodSearch<Key>(load, 'things', { preset: 'fortnight', range, quietFailure: 'Error fetching things:' })
    const failing = search.search()
    const failure = new Error('disk full')
    asked[0].fail(failure)
    await failing
    expect(consoleError.mock.calls).toEqual([['Error fetching things:', failure]])
    expect([toast.mock.calls.length, search.loading.value, search.searches.value]).toEqual([0, false, 0])
  })
})
