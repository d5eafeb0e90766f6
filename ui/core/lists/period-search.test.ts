import { afterEach, describe, expect, it, vi } from 'vitest'
import { nextTick } from 'vue'
import { ElMessage } from 'element-plus'
import type { Row } from '../db'
import { dayEnd, dayStart } from './list-kit'
import { usePeriodSearch, type PeriodBounds } from './period-search'
import type { PeriodKey } from './list-kit'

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

describe('a period search read a page at a time', () => {
  // A list of `count` rows "r1".."rN"; every page read and the whole read are logged.
  function pagedList(count: number) {
    const all = Array.from({ length: count }, (_, i) => ({ name: `r${i + 1}` }))
    const reads: string[] = []
    const pending: Array<() => void> = []
    const later = <T>(what: string, value: T) => {
      reads.push(what)
      return new Promise<T>((answer) => pending.push(() => answer(value)))
    }
    const search = usePeriodSearch<PeriodKey, Row, { count: number; due: number }>(
      () => later('whole', all),
      'things',
      {
        pageSize: 2,
        quickFilter: byName,
        paged: {
          page: (_, last, limit) => {
            const from = last === null ? 0 : all.findIndex((row) => row.name === last.name) + 1
            return later(`${last?.name ?? 'first'}+${limit}`, all.slice(from, from + limit))
          },
          totals: () => later('totals', { count: all.length, due: 7 }),
        },
      },
    )
    // Answers every read asked so far, and the ones they lead to.
    const answerAll = async () => {
      for (let round = 0; round < 5; round++) {
        while (pending.length > 0) pending.shift()!()
        await flushPromises()
      }
    }
    return { search, reads, pending, answerAll }
  }
  const flushPromises = async () => {
    for (let i = 0; i < 5; i++) await nextTick()
  }
  const names = (rows: readonly Row[]) => rows.map((row) => row.name)

  it('reads the first page and the totals, then reads on as the pager turns, a jump in one read', async () => {
    const { search, reads, answerAll } = pagedList(9)
    void search.search()
    await answerAll()
    expect(reads).toEqual(['first+2', 'totals'])
    expect([names(search.pageRows.value), search.total.value, search.totals.value]).toEqual([['r1', 'r2'], 9, { count: 9, due: 7 }])
    search.currentPage.value = 4
    await answerAll()
    expect(reads.slice(2)).toEqual(['r2+6'])
    expect([names(search.pageRows.value), search.currentPage.value]).toEqual([['r7', 'r8'], 4])
    // Back to a page held: no read.
    search.currentPage.value = 2
    await answerAll()
    expect([reads.length, names(search.pageRows.value)]).toEqual([3, ['r3', 'r4']])
    // The last page is short: read once; the list has ended, so turning again reads nothing.
    search.currentPage.value = 5
    await answerAll()
    search.currentPage.value = 4
    search.currentPage.value = 5
    await answerAll()
    expect([reads.slice(3), names(search.pageRows.value)]).toEqual([['r8+2'], ['r9']])
  })

  it('answers a typed search from the period whole, once however many letters come while it is read', async () => {
    const { search, reads, answerAll } = pagedList(30)
    void search.search()
    await answerAll()
    search.quickSearch.value = 'r2'
    await nextTick()
    search.quickSearch.value = 'r25'
    await answerAll()
    expect(reads).toEqual(['first+2', 'totals', 'whole', 'totals'])
    expect([names(search.shown.value), search.total.value, search.totals.value?.count]).toEqual([['r25'], 1, 30])
    // Cleared, the whole list is held: it is paged from what is held, with no read.
    search.quickSearch.value = ''
    await nextTick()
    search.currentPage.value = 3
    await answerAll()
    expect([reads.length, names(search.pageRows.value), search.total.value]).toEqual([4, ['r5', 'r6'], 30])
  })

  it('drops a page read that a new search overtook', async () => {
    const { search, reads, pending, answerAll } = pagedList(9)
    void search.search()
    await answerAll()
    search.currentPage.value = 3
    await flushPromises()
    void search.search()
    // The new search is answered first, the page read after it.
    const [pageRead, ...searchReads] = pending.splice(0)
    for (const answer of searchReads) answer()
    await flushPromises()
    pageRead!()
    await answerAll()
    expect(reads).toEqual(['first+2', 'totals', 'r2+4', 'first+2', 'totals'])
    expect([names(search.rows.value), search.currentPage.value]).toEqual([['r1', 'r2'], 1])
  })
})
