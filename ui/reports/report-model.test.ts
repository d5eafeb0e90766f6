// The pure shaping of a loaded report: value entries with saved values and defaults, the
// reference data per parameter, and the ticks and interpretations a load starts with.
import { describe, expect, it } from 'vitest'
import type { StoredValue } from '../core/db'
import { applyReferences, interpretationGroupIds, printReadyTicks, valueEntries } from './report-model'
import { groupCaseRows, type AgeReference, type CaseParameterRow, type SavedResultRow } from './resultsMixin'

// [paramid, testid, panel id, package id, parameter default]
type Line = [paramid: number, testid: number, panel: number | null, pkg: number | null, fallback?: string | null]
const rows = (lines: Line[]): CaseParameterRow[] =>
  lines.map(([paramid, testid, panel_id, package_id, default_result = '']) => ({
    paramid, testid, panel_id, package_id, default_result, catid: 1, panel_name: panel_id ? `Panel ${panel_id}` : null,
  }))
const treeOf = (lines: Line[]) => groupCaseRows(rows(lines))
const savedRow = (paramid: number, testid: number, panel_id: StoredValue, package_id: StoredValue, result_value: string | null): SavedResultRow => ({
  case_id: 1, paramid, testid, panel_id, package_id, result_value,
})
const values = (entries: ReturnType<typeof valueEntries>) => entries.map((e) => [e.paramid, e.panel_id, e.result_value, e.has_saved_result])

describe('value entries of a loaded report', () => {
  it.each<[string, Line[], SavedResultRow[], unknown[][]]>([
    ['nothing saved: the parameter default, else empty', [[1, 10, null, null, 'Nil'], [2, 10, null, null, null]], [], [[1, null, 'Nil', false], [2, null, '', false]]],
    ['a saved empty value replaces the default', [[1, 10, null, null, 'Nil']], [savedRow(1, 10, null, null, '')], [[1, null, '', true]]],
    ['a saved NULL value reads as empty', [[1, 10, null, null]], [savedRow(1, 10, null, null, null)], [[1, null, '', true]]],
    ['a "null" text panel matches the row outside panels; a text id matches its number', [[1, 10, null, null], [1, 10, 5, null]],
      [savedRow(1, 10, 'null', null, 'a'), savedRow(1, 10, '5', 'null', 'b')], [[1, 5, 'b', true], [1, null, 'a', true]]],
    ['the same test in a panel and in a package keeps its values apart', [[1, 10, 5, null], [1, 10, 5, 9]],
      [savedRow(1, 10, 5, 9, 'pkg'), savedRow(1, 10, 5, null, 'panel')], [[1, 5, 'panel', true], [1, 5, 'pkg', true]]],
    ['a later saved row of the same entry wins', [[1, 10, null, null]], [savedRow(1, 10, null, null, 'first'), savedRow(1, 10, null, null, 'second')], [[1, null, 'second', true]]],
    ['a saved row of an item no longer ordered is dropped', [[1, 10, null, null]], [savedRow(1, 11, null, null, 'gone'), savedRow(2, 10, null, null, 'gone')], [[1, null, '', false]]],
  ])('%s', (_name, lines, saved, expected) => {
    expect(values(valueEntries(treeOf(lines), saved))).toEqual(expected)
  })
})

const range = (paramid: number, extra: Partial<AgeReference> = {}): AgeReference => ({
  numeric_range_id: paramid * 10, lower_value: 1, upper_value: 5, in_words: '', paramid, default_result: '', show_in_words: 0, ...extra,
})

describe('reference data of a loaded report', () => {
  it('a saved value (even empty) before the range default, before the parameter default', () => {
    const lines: Line[] = [[1, 10, null, null, 'param'], [2, 10, null, null, 'param'], [3, 10, null, null, 'param'], [4, 10, null, null, 'param'], [5, 10, null, null, 'param']]
    const entries = valueEntries(treeOf(lines), [savedRow(1, 10, null, null, ''), savedRow(2, 10, null, null, 'typed')])
    const chosen = new Map([1, 2, 3, 4].map((id) => [String(id), range(id, { default_result: id === 4 ? null : 'range' })]))
    applyReferences(entries, chosen)
    expect(entries.map((e) => e.result_value)).toEqual(['', 'typed', 'range', 'param', 'param'])
  })

  it('one reference per parameter: its text, its range, or a zero range when none was chosen', () => {
    const entries = valueEntries(treeOf([[1, 10, null, null], [1, 10, 5, null], [2, 10, null, null]]), [])
    const { references, ranges } = applyReferences(entries, new Map([['1', range(1, { default_result: 'd', in_words: '' })]]))
    expect(references).toEqual({ 1: '1 - 5', 2: '' })
    expect(ranges).toEqual({ 1: range(1, { default_result: 'd' }), 2: { lower_value: 0, upper_value: 0, paramid: 2 } })
    // A parameter shown twice takes its range's default in both places.
    expect(entries.map((e) => e.result_value)).toEqual(['d', 'd', ''])
  })
})

describe('what a load ticks and shows', () => {
  const tree = groupCaseRows([
    ...rows([[1, 10, null, null], [2, 11, 5, null], [3, 12, 6, null]]),
    { paramid: 4, testid: 13, panel_id: 7, package_id: null, catid: 2, panel_name: null, panel_interpretation: '<p>x</p>' },
  ])

  it('ticks every named panel group and every test', () => {
    // Panel 5 is named by the catalogue, 6 by its rows; 7 has no name.
    expect(printReadyTicks(tree, [{ panel_id: 5, panel_name: 'Blood' }, { panel_id: 7, panel_name: '' }])).toEqual({
      panelTicks: { 5: true, 6: true },
      testTicks: { 10: true, 11: true, 12: true, 13: true },
    })
  })

  it('keeps the groups whose first row carries a panel interpretation', () => {
    expect(interpretationGroupIds(tree)).toEqual(new Set(['2|7']))
  })
})
