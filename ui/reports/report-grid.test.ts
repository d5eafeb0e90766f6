import { describe, expect, it } from 'vitest'
import { groupCaseRows, type CaseParameterRow } from './resultsMixin'
import * as grid from './report-grid'

const row = (fields: Partial<CaseParameterRow>): CaseParameterRow => ({
  paramid: 1, testid: 1, panel_id: null, package_id: null, test_type: 'single-parameter', ...fields,
})

// Category 1 holds a package (a test and a panel inside it) and the same panel ordered alone;
// category 2 holds a panel named like its category and a document test; category 3 a panel
// whose tests lie in two categories (its second half in category 4).
const tree = groupCaseRows([
  row({ catid: 1, catname: 'Biochemistry', testid: 10, paramid: 100, package_id: 7, package_name: 'Health Check' }),
  row({ catid: 1, catname: 'Biochemistry', testid: 11, paramid: 110, panel_id: 5, panel_name: 'Kidney', package_id: 7, package_name: 'Health Check' }),
  row({ catid: 1, catname: 'Biochemistry', testid: 11, paramid: 110, panel_id: 6, panel_name: 'Kidney alone' }),
  row({ catid: 2, catname: 'Serology', testid: 20, paramid: 200, panel_id: 8, panel_name: 'SEROLOGY ' }),
  row({ catid: 2, testid: 21, paramid: 210, test_type: 'document', test_name: 'Notes' }),
  row({ catid: 3, catname: 'Haematology', testid: 30, paramid: 300, panel_id: 9, panel_name: 'Blood' }),
  row({ catid: 4, catname: 'Haematology', testid: 40, paramid: 400, panel_id: 9, panel_name: 'Blood' }),
])
const names: grid.GridNames = {
  categoryNames: { '1': [{ catname: 'Biochemistry' }], '2': [{ catname: 'Serology' }], '3': [{ catname: 'Haematology' }], '4': [{ catname: 'Urine' }] },
  allPanels: [{ panel_id: 5, panel_name: 'Renal Panel' }],
}
const group = (categoryId: string, panelKey: string) => grid.categoryGroups(tree, categoryId).find((g) => g.panelKey === panelKey)!

describe('grid headings', () => {
  it('a category holding package rows has no section heading; its package and category headings come once', () => {
    expect(['1', '2', '3', '4'].map((c) => grid.shouldShowCategoryHeader(tree, c))).toEqual([false, true, true, true])
    expect(grid.categoryGroups(tree, '1').map((g) => g.panelKey)).toEqual(['5', '6', 'null'])
    expect(grid.categoryGroups(tree, '1').map((g) => grid.shouldShowPackageHeader(tree, g))).toEqual([true, false, false])
    expect(grid.categoryGroups(tree, '1').map((g) => grid.shouldShowCategoryUnderPackage(tree, g, names))).toEqual([true, false, false])
    expect(grid.shouldShowCategoryUnderPackage(tree, group('3', '9'), names)).toBe(false)
  })

  it.each<[string, string, boolean, grid.PanelHeading, string]>([
    ['1', '5', false, 'full', 'Health Check::Renal Panel'],
    ['1', '6', false, 'full', '__NO_PACKAGE__::Kidney alone'],
    ['2', '8', false, 'tick', '__NO_PACKAGE__::SEROLOGY '],
    ['2', '8', true, 'none', '__NO_PACKAGE__::SEROLOGY '],
    ['2', 'null', false, 'none', '__NO_PACKAGE__::'],
    ['3', '9', true, 'full', '__NO_PACKAGE__::Blood'],
    ['4', '9', false, 'none', '__NO_PACKAGE__::Blood'],
  ])('category %s, panel key %s, final %s: panel heading %s', (categoryId, panelKey, final, heading, key) => {
    expect(grid.shouldShowPanelHeader(tree, group(categoryId, panelKey), names, final)).toBe(heading)
    expect(grid.getPanelDisplayKey(group(categoryId, panelKey), names)).toBe(key)
  })

  it('a group whose first test is a document has no column header', () => {
    expect(grid.hasColumnHeader(group('2', 'null'))).toBe(false)
    expect(grid.hasColumnHeader(group('2', '8'))).toBe(true)
  })
})

describe('print ticks', () => {
  const ticks = (panels: Record<string, boolean>, tests: Record<string, boolean>): grid.PrintTicks => ({
    hidePanelForKey: panels, hideSpacerRowForTest: tests,
  })
  it.each<[string, grid.PrintTicks, boolean, boolean]>([
    ['all ticked', ticks({ '8': true }, { '20': true, '21': true }), false, true],
    ['the panel unticked, a test outside ticked', ticks({ '8': false }, { '21': true }), false, true],
    ['a test without a tick entry counts as ticked', ticks({ '8': false }, {}), false, true],
    ['every panel and test unticked', ticks({ '8': false }, { '21': false }), true, false],
  ])('%s', (_name, state, hidden, header) => {
    expect(grid.isCategoryHidden(tree, '2', state)).toBe(hidden)
    expect(grid.shouldShowTableHeader(state, group('2', 'null'))).toBe(header)
  })
})

describe('parameter rows by sub-heading', () => {
  it('rows without a sub-heading first, then by code-point order, stable, each sub-heading once', () => {
    const rows = [
      row({ paramid: 1, group_by: 'b' }), row({ paramid: 2, group_by: '' }), row({ paramid: 3, group_by: 'B' }),
      row({ paramid: 4, group_by: 'b' }), row({ paramid: 5, group_by: null }), row({ paramid: 6, group_by: 'B' }),
    ]
    expect(grid.groupedParams(rows).map((p) => [p.row.paramid, p.heading])).toEqual([
      [2, ''], [5, ''], [3, 'B'], [6, ''], [1, 'b'], [4, ''],
    ])
  })

  it('a unit "null" shows as nothing', () => {
    expect(grid.unitText(row({ unitname: 'null' }))).toBe('')
    expect(grid.unitText(row({ unitname: 'g/dL' }))).toBe('g/dL')
  })
})
