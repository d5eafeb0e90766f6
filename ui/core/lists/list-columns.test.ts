// The short column rows both kit tables take: a number is a column's own width, `{ min }` its
// least share of what is left; the marks give the alignment and the right edge.
import { describe, expect, it } from 'vitest'
import { listColumns, type ColumnRow } from './list-columns'
import { columnWidths } from './column-widths'

describe('column rows', () => {
  it.each<[string, ColumnRow, object]>([
    ['a fixed width, left', ['date', 'DATE', 130], { key: 'date', label: 'DATE', width: 130 }],
    ['a least width', ['patient', 'PATIENT', { min: 160 }], { key: 'patient', label: 'PATIENT', minWidth: 160 }],
    ['centred', ['id', 'REG. NO.', 115, 'center'], { key: 'id', label: 'REG. NO.', width: 115, align: 'center' }],
    ['right, kept in view', ['actions', 'ACTIONS', 120, 'right', 'fixed'], { key: 'actions', label: 'ACTIONS', width: 120, align: 'right', fixed: 'right' }],
    ['kept in view, marks in any order', ['templates', 'TEMPLATES', { min: 200 }, 'fixed', 'center'], { key: 'templates', label: 'TEMPLATES', minWidth: 200, align: 'center', fixed: 'right' }],
  ])('%s', (_, row, column) => {
    // Exactly these fields: a stray `width` beside `minWidth` would pin a shared column.
    expect(listColumns([row])).toStrictEqual([column])
  })

  it('keeps the order of the rows, and a least width shares the room the fixed ones leave', () => {
    const columns = listColumns([['a', 'A', 100], ['b', 'B', { min: 100 }], ['c', 'C', { min: 300 }]])
    expect(columns.map((column) => column.key)).toEqual(['a', 'b', 'c'])
    expect(columnWidths(columns, 900)).toEqual([100, 200, 600])
  })

  it('refuses a column aligned two ways', () => {
    expect(() => listColumns([['total', 'TOTAL', 80, 'center', 'right']])).toThrow('Column total is aligned twice: center, right')
  })
})
