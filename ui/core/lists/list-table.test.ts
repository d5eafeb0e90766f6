// The kit's one table: a page of the rows with the pager, or every row with none; the empty
// state alone when asked; and a drop on the drawn page moving the row in the whole list.
import { afterEach, describe, expect, it } from 'vitest'
import { createApp, h, isProxy, nextTick, type Component } from 'vue'
import ElementPlus, { ElTableColumn } from 'element-plus'
import ListTable from './ListTable.vue'
import { moved, movedWithin } from './sortable-rows'
import { listColumns } from './list-columns'

describe('a drop on the drawn page, in the whole list', () => {
  const all = ['a', 'x', 'b', 'c', 'y', 'd']
  // The drawn page: a filter kept a, b, c, d (x and y are hidden).
  const page = ['a', 'b', 'c', 'd']
  it.each([
    ['first row down to the third', 0, 2, ['x', 'b', 'c', 'a', 'y', 'd']],
    ['last row up to the top', 3, 0, ['d', 'a', 'x', 'b', 'c', 'y']],
    ['a row down past a hidden one', 2, 3, ['a', 'x', 'b', 'y', 'd', 'c']],
    ['a row up by one', 1, 0, ['b', 'a', 'x', 'c', 'y', 'd']],
  ])('%s', (_, from, to, expected) => {
    const whole = movedWithin(all, page, from, to)
    expect(whole).toEqual(expected)
    // The page drawn again from the new list reads as the drop left it.
    expect(whole.filter((row) => page.includes(row))).toEqual(moved(page, from, to))
  })

  it('moves within a later page of an unfiltered list and leaves the other pages alone', () => {
    const rows = Array.from({ length: 9 }, (_, i) => i)
    const second = rows.slice(3, 6)
    expect(movedWithin(rows, second, 0, 2)).toEqual([0, 1, 2, 4, 5, 3, 6, 7, 8])
  })
})

describe('the list table', () => {
  let element: HTMLElement | null = null
  let app: ReturnType<typeof createApp> | null = null
  afterEach(() => {
    app?.unmount()
    element?.remove()
  })

  async function drawn(props: Record<string, unknown>) {
    element = document.body.appendChild(document.createElement('div'))
    app = createApp(() =>
      h(ListTable as Component, props, {
        default: () => h(ElTableColumn, { prop: 'name', label: 'Name' }),
        empty: () => h('p', { 'data-test': 'none' }, 'Nothing here'),
      }),
    )
    app.use(ElementPlus).mount(element)
    await nextTick()
    await nextTick()
    const table = element.querySelector<HTMLElement>('.el-table')!
    return {
      names: [...element.querySelectorAll('.el-table__body .cell')].map((cell) => cell.textContent),
      pager: element.querySelector('[data-test=pager]') !== null,
      tableShown: table.style.display !== 'none',
      emptyShown: element.querySelector('[data-test=none]') !== null,
    }
  }
  const rows = ['Ann', 'Bob', 'Cy'].map((name) => ({ name }))

  it('draws a page of the rows with the pager, or every row without one when no page size is bound', async () => {
    expect(await drawn({ rows, page: 2, size: 2 })).toMatchObject({ names: ['Cy'], pager: true })
    app!.unmount()
    element!.remove()
    expect(await drawn({ rows })).toMatchObject({ names: ['Ann', 'Bob', 'Cy'], pager: false })
  })

  it.each([
    ['hidden when asked', { hideWhenEmpty: true }, false, true],
    ['kept otherwise', {}, true, true],
    ['kept while loading', { hideWhenEmpty: true, loading: true }, true, false],
  ])('with no row the table is %s', async (_, options, tableShown, emptyShown) => {
    expect(await drawn({ rows: [], ...options })).toMatchObject({ tableShown, emptyShown })
  })

  // el-table keeps its data in a ref: rows not marked raw come back as deep proxies, every field
  // of every cell read through one, and watched deeply at each search.
  it('hands each cell the row `draw` made, not a proxy of it', async () => {
    element = document.body.appendChild(document.createElement('div'))
    const seen: Array<{ shown: string }> = []
    app = createApp(() =>
      h(ListTable as Component, { rows, page: 1, size: 2, draw: (row: { name: string }) => ({ shown: row.name.toUpperCase() }) }, {
        default: () => h(ElTableColumn, { label: 'Name' }, { default: ({ row }: { row: { shown: string } }) => (seen.push(row), row.shown) }),
      }),
    )
    app.use(ElementPlus).mount(element)
    await nextTick()
    await nextTick()
    expect([...element.querySelectorAll('.el-table__body .cell')].map((cell) => cell.textContent)).toEqual(['ANN', 'BOB'])
    expect(seen.length).toBeGreaterThan(0)
    expect(seen.filter(isProxy)).toEqual([])
  })

  // The paged table takes the same column rows as the plain one: a slot where the column has one,
  // else the row's own value, each cell under its header in the rows' order.
  it('draws its columns from column rows, each cell its slot or the row value', async () => {
    element = document.body.appendChild(document.createElement('div'))
    const columns = listColumns([['name', 'Name', 120], ['age', 'Age', { min: 60 }, 'right', 'fixed']])
    const people = [{ name: 'Ann', age: 30 }, { name: 'Bob', age: 41 }]
    app = createApp(() =>
      h(ListTable as Component, { rows: people, columns }, {
        'cell-name': ({ row, index }: { row: { name: string }; index: number }) => `${index + 1}. ${row.name}`,
      }),
    )
    app.use(ElementPlus).mount(element)
    await nextTick()
    await nextTick()
    const heads = [...element.querySelectorAll('.el-table__header-wrapper th')].map((cell) => cell.textContent?.trim())
    const rowTexts = [...element.querySelectorAll('.el-table__body-wrapper .el-table__row')].map((row) => [...row.querySelectorAll('.cell')].map((cell) => cell.textContent?.trim()))
    expect(heads).toEqual(['Name', 'Age'])
    expect(rowTexts).toEqual([['1. Ann', '30'], ['2. Bob', '41']])
    expect(element.querySelector('.el-table__body-wrapper td:nth-child(2)')!.classList.contains('is-right')).toBe(true)
    expect(element.querySelector('.el-table__header col[name]')?.getAttribute('width')).toBe('120')
  })

  // Element Plus calls a column's cell template once with a made-up row to look for nested
  // columns, and keeps what a forwarded slot draws then in its hidden column area: a second,
  // hidden copy of a cell's buttons and boxes, found before the real ones.
  it('hands a cell slot only the rows it shows, and draws no hidden copy of a cell', async () => {
    element = document.body.appendChild(document.createElement('div'))
    const people = [{ name: 'Ann' }, { name: 'Bob' }]
    const seen: Array<{ name?: string }> = []
    app = createApp(() =>
      h(ListTable as Component, { rows: people, columns: listColumns([['name', 'Name', 120]]) }, {
        'cell-name': ({ row }: { row: { name: string } }) => (seen.push(row), h('button', { class: 'edit' }, row.name)),
      }),
    )
    app.use(ElementPlus).mount(element)
    await nextTick()
    await nextTick()
    expect(seen.filter((row) => row.name !== 'Ann' && row.name !== 'Bob')).toEqual([])
    expect([...element.querySelectorAll('button.edit')].map((button) => button.closest('.el-table__body-wrapper') !== null)).toEqual([true, true])
  })
})
