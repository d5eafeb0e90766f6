import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { SLOW_SEARCH_MS } from './period-search'
import { useLoadedRows, usePagedRows } from './widget-rows'

// A read that answers when told to.
function heldRead<T>() {
  let answer: (value: T) => void = () => {}
  const read = () => new Promise<T>((resolve) => (answer = resolve))
  return { read, answer: (value: T) => answer(value) }
}

describe("a widget's busy state", () => {
  beforeEach(() => {
    vi.useFakeTimers()
  })
  afterEach(() => {
    vi.useRealTimers()
  })

  const widgets = [
    [
      'rows from one read',
      () => {
        const held = heldRead<Array<{ id: number }>>()
        const rows = useLoadedRows(held.read, 'failed:')
        return { ...rows, answer: () => held.answer([{ id: 1 }]) }
      },
    ],
    [
      'rows read a page at a time',
      () => {
        const held = heldRead<Array<{ id: number }>>()
        const rows = usePagedRows(held.read, async () => 1, 50, 'failed:')
        return { ...rows, answer: () => held.answer([{ id: 1 }]) }
      },
    ],
  ] as const

  // Its loading mask is drawn only for a slow read: a quick answer would wait on its frames.
  it.each(widgets)('with %s is slow only once a read has run the slow mark, until it ends', async (_, make) => {
    const quick = make()
    const first = quick.reload()
    expect([quick.loading.value, quick.slow.value]).toEqual([true, false])
    await vi.advanceTimersByTimeAsync(SLOW_SEARCH_MS - 1)
    quick.answer()
    await first
    expect([quick.loading.value, quick.slow.value, quick.loads.value]).toEqual([false, false, 1])
    await vi.advanceTimersByTimeAsync(SLOW_SEARCH_MS)
    expect(quick.slow.value).toBe(false)

    const slowOne = make()
    const second = slowOne.reload()
    await vi.advanceTimersByTimeAsync(SLOW_SEARCH_MS)
    expect([slowOne.loading.value, slowOne.slow.value]).toEqual([true, true])
    slowOne.answer()
    await second
    expect([slowOne.loading.value, slowOne.slow.value]).toEqual([false, false])
  })
})
