import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, isReactive, nextTick, reactive, ref, type VNode } from 'vue'
import ElementPlus, { ElDropdownItem, ElDropdownMenu, ElMessage } from 'element-plus'
import {
  amountOf, amountText, dayShortcut, listMoney, moneyText, pageOf, presetRange, presetRangeOf, rollingShortcut, rupeeAmount, rupeeCurrency, twoDigitClockTime, wholeDayBounds,
  type PeriodKey, type PeriodPreset,
} from './list-kit'
import { useListRows } from './list-rows'
import { usePeriodSearch } from './period-search'
import { rowWindow } from './row-window'
import { columnWidths } from './column-widths'
import ListPlainTable from './ListPlainTable.vue'
import ListRowMenu from './ListRowMenu.vue'
import ListShowing from './ListShowing.vue'
import ListEmpty from './ListEmpty.vue'
import ListPeriodButtons from './ListPeriodButtons.vue'
import type { Row } from '../db'
import { logger } from '../services/logger'

const local = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()
const endOf = (y: number, m: number, d: number) => local(y, m, d, 23, 59, 59, 999)

describe('period presets', () => {
  // 15 March 2026, mid-afternoon; 1 March for the first day of a month.
  const cases: Array<[PeriodKey, Date, number]> = [
    ['today', new Date(2026, 2, 15, 15, 30), local(2026, 3, 15)],
    ['week', new Date(2026, 2, 15, 15, 30), local(2026, 3, 8)],
    ['month', new Date(2026, 2, 15, 15, 30), local(2026, 3, 1)],
    ['month', new Date(2026, 2, 1, 0, 0, 1), local(2026, 3, 1)],
    ['30days', new Date(2026, 2, 15, 15, 30), local(2026, 2, 13)],
    ['90days', new Date(2026, 2, 15, 15, 30), local(2025, 12, 15)],
    ['week', new Date(2026, 0, 3, 9), local(2025, 12, 27)],
  ]
  it.each(cases)('%s on %s starts at %s and ends with today', (key, now, start) => {
    expect(presetRange(key, now)).toEqual([start, endOf(now.getFullYear(), now.getMonth() + 1, now.getDate())])
  })
})

describe("a page's own presets as data", () => {
  const PAGE: ReadonlyArray<PeriodPreset> = [
    { key: 'yesterday', label: 'Yesterday', span: 'yesterday' },
    { key: 'rolling', label: 'Last 7 Days', span: { rolling: 7 } },
    { key: 'counted', label: 'This Week', span: { days: 6 } },
    { key: 'month', label: 'This Month', span: 'month' },
    { key: 'all', label: 'All Time' },
  ]
  const now = local(2026, 3, 1, 15, 30)
  it.each([
    ['yesterday, across a month end', 'yesterday', [local(2026, 2, 28), endOf(2026, 2, 28)]],
    ['spans of 24 hours back to now', 'rolling', [local(2026, 2, 22, 15, 30), now]],
    ['calendar days back to the end of today', 'counted', [local(2026, 2, 23), endOf(2026, 3, 1)]],
    ['the month so far', 'month', [local(2026, 3, 1), endOf(2026, 3, 1)]],
    ['no span: no bounds', 'all', null],
    ['a key the page has not', 'other', null],
  ])('%s', (_, key, range) => expect(presetRangeOf(PAGE, key, now)).toEqual(range))
})

describe('two-digit clock times', () => {
  it.each([
    ['just after midnight', local(2026, 3, 1, 0, 5), '12:05 AM'],
    ['a morning', local(2026, 3, 1, 9, 7), '09:07 AM'],
    ['noon', local(2026, 3, 1, 12, 0), '12:00 PM'],
    ['late evening', local(2026, 3, 1, 23, 51), '11:51 PM'],
    ['stored as text', String(local(2026, 3, 1, 14, 7)), '02:07 PM'],
    ['missing', null, ''],
    ['zero', 0, ''],
    ['no number', 'x', ''],
  ])('%s reads %j', (_, value, text) => expect(twoDigitClockTime(value)).toBe(text))
})

describe('whole-day bounds', () => {
  it.each([
    ['a picked range', [local(2026, 3, 1, 10), local(2026, 3, 3, 0)], { fromdate: local(2026, 3, 1), todate: endOf(2026, 3, 3) }],
    ['one day', [local(2026, 3, 3), local(2026, 3, 3)], { fromdate: local(2026, 3, 3), todate: endOf(2026, 3, 3) }],
    ['a cleared range', null, { fromdate: null, todate: null }],
    ['an empty range', [], { fromdate: null, todate: null }],
  ])('%s', (_, range, bounds) => expect(wholeDayBounds(range as number[] | null)).toEqual(bounds))

  // Spans of 24 hours back from the moment it is picked, whatever the calendar day.
  it.each([
    [0, [local(2026, 3, 15, 15, 30), local(2026, 3, 15, 15, 30)]],
    [7, [local(2026, 3, 8, 15, 30), local(2026, 3, 15, 15, 30)]],
  ])('a shortcut %s days back', (days, range) => {
    vi.useFakeTimers({ now: local(2026, 3, 15, 15, 30) })
    try {
      expect(rollingShortcut('Back', days).value()).toEqual(range)
    } finally {
      vi.useRealTimers()
    }
  })

  // A one-day picker's shortcut is read when picked: a page left open past midnight picks the new day.
  it.each([
    [0, local(2026, 3, 16, 0, 10)],
    [1, local(2026, 3, 15, 0, 10)],
    [7, local(2026, 3, 9, 0, 10)],
  ])('a day shortcut %s days back', (days, moment) => {
    vi.useFakeTimers({ now: local(2026, 3, 15, 23, 50) })
    try {
      const shortcut = dayShortcut('Back', days)
      vi.setSystemTime(local(2026, 3, 16, 0, 10))
      expect(shortcut.value()).toEqual(new Date(moment))
    } finally {
      vi.useRealTimers()
    }
  })
})

describe('money and pages', () => {
  // The list pages' one display: the centre's symbol, Indian grouping, whole rupees unless
  // there are paise.
  it.each([
    ['whole rupees', '₹', 1500, '₹ 1,500'],
    ['paise get two decimals', '₹', 1500.5, '₹ 1,500.50'],
    ['a lakh', '₹', 123456, '₹ 1,23,456'],
    ['crores', '₹', 12345678.25, '₹ 1,23,45,678.25'],
    ['float noise is no paise', '₹', 0.1 + 0.2 + 99.7, '₹ 100'],
    ['less than a paisa is no paise', '₹', 99.999, '₹ 100'],
    ['negative', '₹', -2500.75, '₹ -2,500.75'],
    ['a stored grouped text', '₹', '1,50,000', '₹ 1,50,000'],
    ['missing', '₹', null, '₹ 0'],
    ['empty', '₹', '', '₹ 0'],
    ['no number', '₹', 'Rs. 500', '₹ 0'],
    ['another symbol', 'Rs', 2000, 'Rs 2,000'],
    ['a symbol of letters', 'LKR', 2000.4, 'LKR 2,000.40'],
    ['no symbol', '', 2000, '2,000'],
  ])('%s: %s %j reads %s', (_, symbol, value, text) => {
    expect(moneyText(symbol, value)).toBe(text)
    expect(listMoney('money', symbol)(value)).toBe(text)
  })

  it.each([
    [123456.5, '₹ 1,23,456.5'],
    [0, '₹ 0'],
    [null, '₹ 0'],
    ['', '₹ 0'],
    ['abc', '₹ 0'],
    [-250, '₹ -250'],
  ])('%s reads %s', (value, text) => expect(moneyText('₹', value, 'grouped')).toBe(text))

  // Stored money as the cells, sums and figures read it: grouped text whole, nothing lost to 0.
  it.each([
    [1250, 1250, '1,250', '1,250.00'],
    ['1,250', 1250, '1,250', '1,250.00'],
    ['1,50,000.5', 150000.5, '1,50,000.5', '1,50,000.50'],
    ['  -2,500 ', -2500, '-2,500', '-2,500.00'],
    ['99.999', 99.999, '99.999', '100.00'],
    [null, 0, '0', '0.00'],
    [undefined, 0, '0', '0.00'],
    ['', 0, '0', '0.00'],
    ['Rs. 500', 0, '0', '0.00'],
    [Number.NaN, 0, '0', '0.00'],
    [Number.POSITIVE_INFINITY, 0, '0', '0.00'],
  ])('stored %j is %s, shown %s and %s', (value, amount, grouped, twoDecimals) => {
    expect([amountOf(value), amountText(value, 'grouped'), amountText(value, 'twoDecimals'), rupeeAmount(value)]).toEqual([amount, grouped, twoDecimals, `₹${grouped}`])
  })

  it('writes rupee currency with two decimals whatever the symbol; what is no number shows a dash', () => {
    expect([1234567.5, -250, '12.345', 'x', null, ''].map(rupeeCurrency)).toEqual(['₹12,34,567.50', '-₹250.00', '₹12.35', '—', '—', '—'])
  })

  it.each([
    [19.599999999999994, '19.6'],
    [0.1 + 0.2, '0.3'],
    [1400, '1400'],
    [150000.5, '150000.5'],
    ['1,250', '1250'],
    [-0.001, '0'],
    [-250.456, '-250.46'],
    [null, '0'],
    ['abc', '0'],
  ])('plain amount %j reads %s', (value, text) => expect(amountText(value, 'plain')).toBe(text))

  it('cuts a page of rows', () => {
    const rows = Array.from({ length: 26 }, (_, i) => i)
    expect(pageOf(rows, 1, 25)).toHaveLength(25)
    expect(pageOf(rows, 2, 25)).toEqual([25])
  })
})

describe('the rows of a list page', () => {
  const byName = (rows: Array<{ name: string }>, text: string) => rows.filter((row) => row.name.includes(text))
  const named = (count: number) => Array.from({ length: count }, (_, n) => ({ name: n % 2 ? `odd ${n}` : `even ${n}` }))

  it('keeps the handed rows raw: the drawn page reads them without proxies', () => {
    const list = useListRows({ quickFilter: byName })
    const rows = named(60)
    list.setRows(rows)
    expect(isReactive(list.rows.value)).toBe(false)
    expect(list.shown.value[0]).toBe(rows[0])
    // Even a deep-reactive holder reaches the very rows, not wrappers over them.
    expect(reactive({ rows: list.rows.value }).rows[3]).toBe(rows[3])
    expect(reactive({ rows: list.pageRows.value }).rows[3]).toBe(rows[3])
  })

  it('goes back to the first page for new rows and for a quick search, not for the same list read anew', async () => {
    const list = useListRows({ quickFilter: byName, pageSize: 25 })
    list.setRows(named(60))
    list.currentPage.value = 3
    expect(list.pageRows.value.map((row) => row.name)).toEqual(Array.from({ length: 10 }, (_, n) => named(60)[50 + n].name))
    list.setRows(named(60), { keepPage: true })
    expect(list.currentPage.value).toBe(3)
    // The only row of the last page deleted: the page before, not an empty one without a pager.
    list.setRows(named(50), { keepPage: true })
    expect([list.currentPage.value, list.pageRows.value.length]).toEqual([2, 25])
    list.setRows(named(60), { keepPage: true })
    list.currentPage.value = 3
    list.quickSearch.value = 'odd'
    await nextTick()
    expect(list.currentPage.value).toBe(1)
    expect(list.shown.value).toHaveLength(30)
    list.currentPage.value = 2
    list.setRows(named(4))
    expect([list.currentPage.value, list.shown.value.map((row) => row.name)]).toEqual([1, ['odd 1', 'odd 3']])
  })

  // A search whose rows come in parts, as the transports hand them: the same growing array.
  function inParts(all: Array<{ name: string }>, sizes: number[]) {
    let told: ((rows: readonly unknown[]) => void) | undefined
    let finish!: (rows: Array<{ name: string }>) => void
    let fail!: (error: unknown) => void
    const sofar: Array<{ name: string }> = []
    const search = (rowsSoFar: (rows: readonly unknown[]) => void) => {
      told = rowsSoFar
      return new Promise<Array<{ name: string }>>((resolve, reject) => ((finish = resolve), (fail = reject)))
    }
    const part = (n: number) => {
      sofar.push(...all.slice(sofar.length, sofar.length + sizes[n]))
      told!(sofar)
    }
    return { search, part, done: () => finish(all), fail: (error: unknown) => fail(error) }
  }
  const names = (list: { pageRows: { value: Array<{ name: string }> } }) => list.pageRows.value.map((row) => row.name)

  it('draws the first page once the rows read so far fill it; the count waits for every row', async () => {
    const list = useListRows({ quickFilter: byName, pageSize: 25 })
    list.setRows(named(3))
    const all = named(80)
    const search = inParts(all, [10, 20, 30])
    const loading = list.load(search.search)
    search.part(0)
    expect([list.firstPages.value, list.complete.value, names(list)]).toEqual([1, true, ['even 0', 'odd 1', 'even 2']])
    search.part(1)
    expect([list.firstPages.value, list.complete.value, list.shown.value.length]).toEqual([2, false, 25])
    expect(names(list)).toEqual(all.slice(0, 25).map((row) => row.name))
    // A quick search typed meanwhile waits for the whole answer.
    list.quickSearch.value = 'odd'
    search.part(2)
    expect([list.firstPages.value, names(list)]).toEqual([2, all.slice(0, 25).map((row) => row.name)])
    search.done()
    await loading
    expect([list.firstPages.value, list.complete.value, list.shown.value.length]).toEqual([2, true, 40])
  })

  it.each([
    ['a quick search is typed', (list: ReturnType<typeof useListRows>) => void (list.quickSearch.value = 'odd'), {}],
    ['the same list is read anew', () => {}, { keepPage: true }],
  ])('draws no early page when %s', async (_, before, options) => {
    const list = useListRows({ quickFilter: byName, pageSize: 25 })
    before(list as ReturnType<typeof useListRows>)
    const search = inParts(named(80), [60])
    const loading = list.load(search.search, options)
    search.part(0)
    expect([list.firstPages.value, list.complete.value]).toEqual([0, true])
    search.done()
    await loading
    expect(list.firstPages.value).toBe(1)
  })

  it('after a failed search shows the rows from before it again, not its early page', async () => {
    const list = useListRows({ quickFilter: byName, pageSize: 25 })
    list.setRows(named(3))
    const search = inParts(named(80).reverse(), [30])
    const loading = list.load(search.search)
    search.part(0)
    expect(names(list)[0]).toBe('odd 79')
    search.fail('the answer was cut off')
    await expect(loading).rejects.toBe('the answer was cut off')
    expect([list.complete.value, names(list)]).toEqual([true, ['even 0', 'odd 1', 'even 2']])
  })
})

describe('a search over a period', () => {
  const cases = (count: number, from = 0) => Array.from({ length: count }, (_, n) => ({ case_id: from + n, name: n % 3 ? `case ${n}` : `due ${n}` }))

  it('hands its rows to the list: quick search and pages on them, the first page again for each search, the rows kept when one fails', async () => {
    const answers: Array<Row[] | Error> = [cases(60), cases(40, 100), new Error('database is locked')]
    const bounds: unknown[] = []
    const period = usePeriodSearch(
      async (range) => {
        bounds.push(range)
        const answer = answers.shift()!
        if (answer instanceof Error) throw answer
        return answer
      },
      'cases',
      { quickFilter: (rows, text) => rows.filter((row) => String(row.name).includes(text)) },
    )
    const told = vi.spyOn(ElMessage, 'error').mockImplementation(() => ({ close() {} }) as ReturnType<typeof ElMessage.error>)
    const logged = vi.spyOn(logger, 'error').mockResolvedValue(undefined)
    vi.spyOn(console, 'error').mockImplementation(() => {})
    try {
      await period.search()
      expect(isReactive(period.rows.value)).toBe(false)
      expect([period.searches.value, period.shown.value.length, period.pageRows.value.length]).toEqual([1, 60, 25])
      period.quickSearch.value = 'due'
      await nextTick()
      expect(period.shown.value.map((row) => row.case_id)).toEqual(cases(60).filter((row) => row.name.startsWith('due')).map((row) => row.case_id))
      period.quickSearch.value = ''
      period.currentPage.value = 3
      await period.search()
      expect([period.currentPage.value, period.pageRows.value[0].case_id, period.searches.value]).toEqual([1, 100, 2])
      await period.search()
      expect([period.shown.value.length, period.searches.value, period.loading.value]).toEqual([40, 2, false])
      expect(told).toHaveBeenCalledWith('Failed to load cases: database is locked')
      expect(logged).toHaveBeenCalledTimes(1)
      expect(bounds).toHaveLength(3)
    } finally {
      vi.restoreAllMocks()
    }
  })
})

describe('the rows a long list draws', () => {
  // 1,000 rows of 40 px through 400 px, six rows either side.
  it.each([
    ['at the top', 1000, 0, { first: 0, last: 16, before: 0, after: 984 * 40 }],
    ['half a row down: eleven rows in view', 1000, 20, { first: 0, last: 17, before: 0, after: 983 * 40 }],
    ['in the middle', 1000, 20_000, { first: 494, last: 516, before: 494 * 40, after: 484 * 40 }],
    ['at the bottom', 1000, 1000 * 40 - 400, { first: 984, last: 1000, before: 984 * 40, after: 0 }],
    ['scrolled past the end', 1000, 90_000, { first: 999, last: 1000, before: 999 * 40, after: 0 }],
    ['a list shorter than the view', 5, 0, { first: 0, last: 5, before: 0, after: 0 }],
    ['no rows', 0, 0, { first: 0, last: 0, before: 0, after: 0 }],
  ])('%s', (_name, count, scrollTop, expected) => {
    expect(rowWindow(count, scrollTop, 40, 400)).toEqual(expected)
  })

  // Without a row key the rows are drawn by position: a new list of rows reuses the drawn rows
  // and must show the new rows' fields, not the old ones', whatever the window.
  it('draws the rows of a new list in rows kept by position', async () => {
    const list = (prefix: string, length: number) => Array.from({ length }, (_, i) => ({ id: i + 1, name: `${prefix} ${i + 1}` }))
    const rows = ref(list('Old', 1000))
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(defineComponent(() => () => h(ListPlainTable, { columns: [{ key: 'name', label: 'NAME' }], rows: rows.value, emptyText: 'None', rowHeight: 40, height: 400 })))
    app.mount(element)
    const drawn = () => [...element.querySelectorAll('.list-table-row')].map((row) => row.textContent?.trim())
    try {
      const area = element.querySelector<HTMLElement>('[data-test=table-scroll]')!
      area.scrollTop = 20_000
      area.dispatchEvent(new Event('scroll'))
      await nextTick()
      expect(drawn()).toEqual(list('Old', 1000).slice(494, 516).map((row) => row.name))
      rows.value = list('New', 600)
      await nextTick()
      expect(drawn()).toEqual(list('New', 600).slice(494, 516).map((row) => row.name))
      rows.value = list('Next', 30)
      area.scrollTop = 0
      area.dispatchEvent(new Event('scroll'))
      await nextTick()
      expect(drawn()).toEqual(list('Next', 30).slice(0, 16).map((row) => row.name))
    } finally {
      app.unmount()
      element.remove()
    }
  })

  it('draws a window of a plain table, every row reachable by scrolling', async () => {
    const rows = Array.from({ length: 1000 }, (_, i) => ({ id: i + 1, name: `Row ${i + 1}` }))
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(ListPlainTable, { columns: [{ key: 'name', label: 'NAME' }], rows, emptyText: 'None', rowKey: 'id', rowHeight: 40, height: 400 })
    app.mount(element)
    const drawn = () => [...element.querySelectorAll('.list-table-row')].map((row) => row.textContent?.trim())
    try {
      expect(drawn()).toEqual(rows.slice(0, 16).map((row) => row.name))
      const area = element.querySelector<HTMLElement>('[data-test=table-scroll]')!
      expect(area.dataset.rows).toBe('1000')
      area.scrollTop = 1000 * 40 - 400
      area.dispatchEvent(new Event('scroll'))
      await nextTick()
      expect(drawn()).toEqual(rows.slice(984).map((row) => row.name))
      // The spacers stand in for every row not drawn, so the scroll height stays the whole list's.
      const spacers = [...element.querySelectorAll<HTMLElement>('.list-table-spacer')].map((row) => parseInt(row.style.height, 10))
      expect(spacers).toEqual([984 * 40])
      expect(element.querySelectorAll('.list-table-row.striped')[0]?.textContent?.trim()).toBe('Row 986')
    } finally {
      app.unmount()
      element.remove()
    }
  })
})

describe('a new list drawn view first', () => {
  // 1,000 rows of 40 px through 400 px: ten rows in view, six more below once drawn. A new list
  // (or a scroll) while the rows around are pending still shows the rows of its own view.
  it('draws the rows in view, then the rows around them a frame later', async () => {
    const list = (prefix: string) => Array.from({ length: 1000 }, (_, i) => ({ id: i + 1, name: `${prefix} ${i + 1}` }))
    const rows = ref(list('Old'))
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(defineComponent(() => () => h(ListPlainTable, { columns: [{ key: 'name', label: 'NAME' }], rows: rows.value, emptyText: 'None', rowHeight: 40, height: 400, viewFirst: true })))
    app.mount(element)
    const drawn = () => [...element.querySelectorAll('.list-table-row')].map((row) => row.textContent?.trim())
    const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))))
    try {
      expect(drawn()).toEqual(list('Old').slice(0, 10).map((row) => row.name))
      await frames()
      await nextTick()
      expect(drawn()).toEqual(list('Old').slice(0, 16).map((row) => row.name))
      rows.value = list('New')
      await nextTick()
      expect(drawn()).toEqual(list('New').slice(0, 10).map((row) => row.name))
      const area = element.querySelector<HTMLElement>('[data-test=table-scroll]')!
      area.scrollTop = 20_000
      area.dispatchEvent(new Event('scroll'))
      await nextTick()
      expect(drawn()).toEqual(list('New').slice(500, 510).map((row) => row.name))
      await frames()
      await nextTick()
      expect(drawn()).toEqual(list('New').slice(494, 516).map((row) => row.name))
    } finally {
      app.unmount()
      element.remove()
    }
  })
})

describe('columns laid out to the table width', () => {
  // The case list's ten columns: two share what eight fixed ones (739 px) leave.
  const cases = [{ width: 70 }, { width: 100 }, { minWidth: 115 }, { minWidth: 100 }, { width: 80 }, { width: 80 }, { width: 95 }, { width: 120 }, { width: 100 }, { width: 94 }]
  it.each([
    ['shared in proportion to the least widths, whole pixels', cases, 1275, [70, 100, 287, 249, 80, 80, 95, 120, 100, 94]],
    ['narrower than the least widths: each at its least', cases, 900, [70, 100, 115, 100, 80, 80, 95, 120, 100, 94]],
    ['no width measured yet', cases, 0, [70, 100, 115, 100, 80, 80, 95, 120, 100, 94]],
    ['a column given neither counts 80 px', [{ width: 100 }, {}, { minWidth: 240 }], 500, [100, 100, 300]],
    ['fixed columns only keep their widths', [{ width: 100 }, { width: 50 }], 500, [100, 50]],
  ])('%s', (_name, columns, available, expected) => {
    const widths = columnWidths(columns, available)
    expect(widths).toEqual(expected)
    if (available > 954) expect(widths.reduce((sum, width) => sum + width, 0)).toBe(available)
  })

  // A pager's page (no height): every row drawn whatever the row height, no spacer, no scroll limit.
  it('draws every row of a page when the table has no height', () => {
    const rows = Array.from({ length: 25 }, (_, i) => ({ id: i + 1, name: `Row ${i + 1}` }))
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(ListPlainTable, { columns: [{ key: 'name', label: 'NAME', minWidth: 100 }], rows, emptyText: 'None', rowKey: 'id', height: null, fill: true })
    app.mount(element)
    try {
      expect([...element.querySelectorAll('.list-table-row')].map((row) => row.textContent?.trim())).toEqual(rows.map((row) => row.name))
      expect(element.querySelectorAll('.list-table-spacer')).toHaveLength(0)
      expect(element.querySelector<HTMLElement>('[data-test=table-scroll]')!.style.maxHeight).toBe('')
      expect(element.querySelector<HTMLElement>('.list-table col')!.style.width).toBe('100px')
    } finally {
      app.unmount()
      element.remove()
    }
  })
})

describe('a pager\'s page drawn view first', () => {
  // A page of 25 rows of 100 px, its table 300 px down a window 1,000 px tall: the rows down to
  // the window's bottom first (7 by the rows' height), every row of the page a frame later, and
  // again for the next page.
  it('draws the rows between its top and the window\'s bottom, then the whole page', async () => {
    const page = (first: number) => Array.from({ length: 25 }, (_, i) => ({ id: first + i, name: `Row ${first + i}` }))
    const rows = ref(page(1))
    const element = document.createElement('div')
    document.body.appendChild(element)
    const height = vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(1000)
    const top = vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 300 } as DOMRect)
    const app = createApp(defineComponent(() => () => h(ListPlainTable, { columns: [{ key: 'name', label: 'NAME' }], rows: rows.value, emptyText: 'None', rowKey: 'id', rowHeight: 100, height: null, viewFirst: true })))
    app.mount(element)
    const drawn = () => [...element.querySelectorAll('.list-table-row')].map((row) => row.textContent?.trim())
    const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))))
    try {
      await frames()
      await nextTick()
      expect(drawn()).toEqual(page(1).map((row) => row.name))
      rows.value = page(26)
      await nextTick()
      expect(drawn()).toEqual(page(26).slice(0, 7).map((row) => row.name))
      // The rows not drawn yet keep their place below, so the pager does not move meanwhile.
      expect(parseInt(element.querySelector<HTMLElement>('.list-table-spacer')!.style.height, 10)).toBe(18 * 100)
      await frames()
      await nextTick()
      expect(drawn()).toEqual(page(26).map((row) => row.name))
      expect(element.querySelectorAll('.list-table-spacer')).toHaveLength(0)
    } finally {
      app.unmount()
      element.remove()
      height.mockRestore()
      top.mockRestore()
    }
  })
})

describe('the one row menu of a list', () => {
  // Two rows, one with a due: the menu's items follow the row it was opened on.
  const rows = [
    { case_id: 7, due: 0 },
    { case_id: 8, due: 50 },
  ]
  let chosen: Array<[string, unknown]> = []
  let element: HTMLElement
  let app: ReturnType<typeof createApp>

  const List = defineComponent(() => {
    const menu = ref<InstanceType<typeof ListRowMenu>>()
    return () =>
      h('div', [
        h('h2', { 'data-test': 'outside' }, 'Cases'),
        ...rows.map((row) =>
          h('button', {
            'data-test': `trigger-${row.case_id}`,
            onClick: (event: Event) => menu.value!.openFor(event, row),
            onMouseenter: (event: Event) => menu.value!.hint(event),
            onMouseleave: () => menu.value!.hint(null),
          }, '…'),
        ),
        // Another button of the row sharing the tip with words of its own.
        ...rows.map((row) =>
          h('button', {
            'data-test': `bill-${row.case_id}`,
            onMouseenter: (event: Event) => menu.value!.hint(event, `Bill of #${row.case_id}`),
            onMouseleave: () => menu.value!.hint(null),
          }, 'Bill'),
        ),
        h(
          ListRowMenu,
          { ref: menu, tip: 'Case actions', onCommand: (command: string, row: Row) => chosen.push([command, row.case_id]) },
          {
            default: ({ row }: { row: Row }) =>
              h(ElDropdownMenu, () => [
                h(ElDropdownItem, { command: 'modify' }, () => `Modify #${row.case_id}`),
                row.due ? h(ElDropdownItem, { command: 'accept' }, () => 'Accept Due Payment') : null,
              ]),
          },
        ),
      ])
  })

  const items = () => [...document.querySelectorAll('.el-dropdown-menu__item')].map((item) => item.textContent?.trim())
  const trigger = (id: number) => element.querySelector<HTMLElement>(`[data-test=trigger-${id}]`)!
  // Opened: its row's items are drawn and the menu holds the focus (the keyboard works on it).
  async function opened(id: number, expected: string[]) {
    trigger(id).click()
    await vi.waitFor(() => {
      expect(items()).toEqual(expected)
      expect(document.activeElement?.closest('.el-dropdown-menu')).not.toBeNull()
    })
  }
  const closed = () => vi.waitFor(() => expect(items()).toEqual([]))

  beforeEach(() => {
    chosen = []
    element = document.createElement('div')
    document.body.appendChild(element)
    app = createApp(List).use(ElementPlus)
    app.mount(element)
  })
  afterEach(() => {
    app.unmount()
    element.remove()
  })

  it('draws no menu with the rows; opens on the clicked row and hands the chosen item that row', async () => {
    expect(items()).toEqual([])
    await opened(8, ['Modify #8', 'Accept Due Payment'])
    document.querySelectorAll<HTMLElement>('.el-dropdown-menu__item')[1].click()
    await closed()
    await opened(7, ['Modify #7'])
    document.querySelector<HTMLElement>('.el-dropdown-menu__item')!.click()
    await closed()
    expect(chosen).toEqual([
      ['accept', 8],
      ['modify', 7],
    ])
  })

  it.each([
    ['Escape', () => document.activeElement!.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', code: 'Escape', bubbles: true }))],
    ['a click outside', () => {
      const outside = element.querySelector<HTMLElement>('[data-test=outside]')!
      outside.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
      outside.click()
    }],
    ['a second click on its trigger', () => trigger(7).click()],
  ])('closes on %s without a choice, and opens again on the same row', async (_, close) => {
    await opened(7, ['Modify #7'])
    close()
    await closed()
    await opened(7, ['Modify #7'])
    expect(chosen).toEqual([])
  })

  it('moves to another row opened while it is open', async () => {
    await opened(7, ['Modify #7'])
    trigger(8).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true }))
    await opened(8, ['Modify #8', 'Accept Due Payment'])
    document.querySelector<HTMLElement>('.el-dropdown-menu__item')!.click()
    await closed()
    expect(chosen).toEqual([['modify', 8]])
  })
  it('shows its one tip for the hovered trigger and hides it when the pointer leaves', async () => {
    const tips = () => [...document.querySelectorAll<HTMLElement>('.el-popper')].filter((tip) => tip.textContent === 'Case actions' && tip.style.display !== 'none')
    trigger(8).dispatchEvent(new MouseEvent('mouseenter'))
    await vi.waitFor(() => expect(tips()).toHaveLength(1))
    expect(trigger(8).getAttribute('aria-describedby')).toBe(tips()[0].id)
    trigger(8).dispatchEvent(new MouseEvent('mouseleave'))
    await vi.waitFor(() => expect(tips()).toHaveLength(0))
  })

  it('shares the one tip with a button that names its own words, each hover with its own', async () => {
    const shown = () =>
      [...document.querySelectorAll<HTMLElement>('.el-popper')].filter((tip) => tip.style.display !== 'none').map((tip) => tip.textContent)
    const hovers: Array<[string, string]> = [
      ['bill-7', 'Bill of #7'],
      ['trigger-7', 'Case actions'],
      ['bill-8', 'Bill of #8'],
    ]
    for (const [button, words] of hovers) {
      const hovered = element.querySelector<HTMLElement>(`[data-test=${button}]`)!
      hovered.dispatchEvent(new MouseEvent('mouseenter'))
      await vi.waitFor(() => expect(shown()).toEqual([words]))
      expect(hovered.getAttribute('aria-describedby')).toBe(document.querySelector('.el-popper')!.id)
      hovered.dispatchEvent(new MouseEvent('mouseleave'))
    }
    await vi.waitFor(() => expect(shown()).toEqual([]))
  })
})

describe('the parts a list page is drawn with', () => {
  async function drawn(render: () => ReturnType<typeof h>) {
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(defineComponent(() => render)).use(ElementPlus)
    app.mount(element)
    await nextTick()
    return { element, done: () => (app.unmount(), element.remove()) }
  }

  it('counts the rows of the drawn page, the last one and a quick search\'s', async () => {
    const list = useListRows({ quickFilter: (rows: Array<{ name: string }>, text: string) => rows.filter((row) => row.name.includes(text)), pageSize: 25 })
    list.setRows(Array.from({ length: 60 }, (_, n) => ({ name: n < 12 ? `blue ${n}` : `red ${n}` })))
    const { element, done } = await drawn(() => h(ListShowing, { drawn: list.pageRows.value.length, total: list.shown.value.length, what: 'due cases' }))
    const text = async () => (await nextTick(), element.textContent)
    try {
      expect(await text()).toBe('Showing 25 of 60 due cases')
      list.currentPage.value = 3
      expect(await text()).toBe('Showing 10 of 60 due cases')
      list.quickSearch.value = 'blue'
      expect(await text()).toBe('Showing 12 of 12 due cases')
    } finally {
      done()
    }
  })

  it.each([
    ['with no way out', {}, 0],
    ['with a way out', { default: () => h('button', 'Reset') }, 1],
    // A page's way out that draws nothing this time (its button hidden) leaves the room empty.
    ['with a way out that draws nothing', { default: () => [] }, 1],
  ])('leaves room under an empty message only %s', async (_, slots, rooms) => {
    const { element, done } = await drawn(() => h(ListEmpty, { message: 'Nothing here' }, slots))
    try {
      expect([element.querySelector('.el-empty__description')?.textContent, element.querySelectorAll('.el-empty__bottom').length]).toEqual(['Nothing here', rooms])
    } finally {
      done()
    }
  })

  // The component instances drawn under a mounted tree, its root included.
  const instancesUnder = (vnode: VNode | null | undefined): number => {
    if (!vnode) return 0
    if (vnode.component) return 1 + instancesUnder(vnode.component.subTree)
    return Array.isArray(vnode.children) ? vnode.children.reduce<number>((sum, child) => sum + instancesUnder(child as VNode), 0) : 0
  }

  it('marks its period buttons with the data attribute the page names, the active one primary', async () => {
    const presets = [{ key: 'Today', label: 'Today' }, { key: 'Yesterday', label: 'Yesterday' }]
    const picked: string[] = []
    const { element, done } = await drawn(() => h(ListPeriodButtons, { active: 'Yesterday', presets, mark: 'preset', round: true, onPick: (key: string) => picked.push(key) }))
    try {
      const buttons = [...element.querySelectorAll('button')]
      expect(buttons.map((button) => [button.dataset.preset, button.dataset.period, button.className, button.textContent?.trim()])).toEqual([
        ['Today', undefined, 'el-button el-button--default el-button--small is-round', 'Today'],
        ['Yesterday', undefined, 'el-button el-button--primary el-button--small is-round active', 'Yesterday'],
      ])
      buttons[0].click()
      expect(picked).toEqual(['Today'])
      // Drawn on every list page and the dashboard: the buttons are its own markup, no
      // component instance each.
      expect(instancesUnder((element as unknown as { _vnode: VNode })._vnode)).toBe(2)
    } finally {
      done()
    }
  })
})
