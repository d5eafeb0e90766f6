// The list pages' own rules: filters, figures, paging and cell texts.
import { describe, expect, it } from 'vitest'
import { averageTestsPerPanel, filterPanels, orderLabel, uniqueCategories, type ListedPanel } from '../panels/panel-list'
import { checkPercentage, matchesSearch, packageContents } from '../rates/rate-table'
import { filterPackages, isGenderSpecific, isUniversal, parseItems } from './package-list'

const pack = (package_name: string, for_gender: string | null, rate = 100) => ({ package_name, for_gender, rate, test_names: 'CBC,ESR', panel_names: null })

describe('the package list', () => {
  const rows = [pack('A', 'Any'), pack('B', 'Both'), pack('C', ''), pack('D', 'Male'), pack('E', 'Female', 1499), pack('F', null), pack('G', 'Other')]

  it('groups sexes: Any, Both, empty and NULL are universal, Male and Female specific, others neither', () => {
    expect(rows.filter(isUniversal).map((r) => r.package_name)).toEqual(['A', 'B', 'C', 'F'])
    expect(rows.filter(isGenderSpecific).map((r) => r.package_name)).toEqual(['D', 'E'])
  })

  it.each([
    ['Any', '', ['A', 'B', 'C', 'F']],
    ['Male', '', ['D']],
    ['All', 'male', ['D', 'E']],
    ['All', ' 1499 ', ['E']],
    ['All', 'esr', ['A', 'B', 'C', 'D', 'E', 'F', 'G']],
    ['Female', 'zzz', []],
  ] as const)('filter %s with search %j', (filter, search, names) => {
    expect(filterPackages(rows, filter, search).map((r) => r.package_name)).toEqual(names)
  })

  it('splits member names at commas, trimmed, without empty pieces', () => {
    expect(parseItems(' CBC, ,ESR,')).toEqual(['CBC', 'ESR'])
    expect(parseItems(null)).toEqual([])
  })
})

describe('the panel list', () => {
  const entry = (panel_id: number, panel_name: string, category: string | null, testsList: string[], orderid: number | null = panel_id) =>
    ({ panel_id, orderid, panel_name, category, tests: '', rate_name: `${panel_name} rate`, testsList }) as ListedPanel
  const entries = [entry(1, 'Lipid', ' Biochemistry ', ['HDL', 'LDL']), entry(2, 'CBC', 'Haematology', ['Hb']), entry(3, 'Bare', null, [], 0)]

  it.each([
    ['All', '', [1, 2, 3]],
    ['Biochemistry', '', [1]],
    ['All', 'ldl', [1]],
    ['All', 'BARE RATE', [3]],
    ['Haematology', 'lipid', []],
  ])('category %s with search %j', (category, search, ids) => {
    expect(filterPanels(entries, category, search).map((e) => e.panel_id)).toEqual(ids)
  })

  it('derives the figures and cell texts', () => {
    expect(uniqueCategories(entries)).toEqual(['Biochemistry', 'Haematology'])
    expect(averageTestsPerPanel(entries)).toBe('1.0')
    expect(averageTestsPerPanel([])).toBe('0')
    expect([orderLabel(entries[0]!), orderLabel(entries[2]!)]).toEqual(['#1', '#3'])
  })
})

describe('the rate table', () => {
  it.each([
    ['150', { value: '100', warning: 'Percentage cannot exceed 100' }],
    ['-5', { value: '0', warning: 'Percentage cannot be negative' }],
    ['12abc', { value: '12abc' }],
    ['', { value: '' }],
    ['55', { value: '55' }],
  ])('the percentage box takes %j as %j', (typed, checked) => {
    expect(checkPercentage(typed)).toEqual(checked)
  })

  it('searches names and included tests', () => {
    expect(matchesSearch({ rate_test_name: 'Lipid', included_tests: 'HDL,LDL' }, 'ldl')).toBe(true)
    expect(matchesSearch({ rate_test_name: 'Lipid', included_tests: null }, 'ldl')).toBe(false)
  })

  it('writes a package contents text of three lines', () => {
    expect(packageContents({ test_names: 'CBC,ESR', panel_names: null, test_count: 2, panel_count: 0 })).toBe('Tests: CBC,ESR\nPanels: \n2 tests, 0 panels')
  })
})
