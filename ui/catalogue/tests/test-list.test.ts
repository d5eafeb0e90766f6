// The test list's filters, labels, fees, numbering and confirm texts.
import { describe, expect, it } from 'vitest'
import { feeAsNumber } from '../testsMixin'
import { pageOf } from '../../core/lists/list-kit'
import { deleteConfirmation, filterTests, formatFee, isFiltered, serialNumber, typeLabel } from './test-list'

const catalogue = [
  { testid: 1, test_name: 'Haemoglobin', short_name: 'HB', catname: 'HAEMATOLOGY', test_type: 'single-parameter', fee: 150, method: 'Cyanmeth', instrument: '' },
  { testid: 2, test_name: 'Lipid Profile', short_name: 'LP', catname: 'BIOCHEMISTRY', test_type: 'Multi-Parameter', fee: 1500, method: '', instrument: 'Cobas' },
  { testid: 3, test_name: 'Urine Routine', short_name: '', catname: 'CLINICAL PATHOLOGY', test_type: 'multi-parameter-nested', fee: 2150, method: null, instrument: null },
  { testid: 4, test_name: 'FNAC', short_name: 'FN', catname: 'HAEMATOLOGY', test_type: 'document', fee: 0 },
]
const ids = (rows: Array<Record<string, unknown>>) => rows.map((row) => row.testid)

describe('filtering the catalogue', () => {
  it.each<[string, { category?: string; type?: string | null; search?: string }, number[]]>([
    ['nothing set', {}, [1, 2, 3, 4]],
    ['a category', { category: 'HAEMATOLOGY' }, [1, 4]],
    ['a type, compared in lower case', { type: 'multi-parameter' }, [2]],
    ['a cleared type chooser', { type: null }, [1, 2, 3, 4]],
    ['a fee fragment finds 150, 1500 and 2150', { search: '150' }, [1, 2, 3]],
    ['a zero fee is not searched', { search: '0' }, [1, 2, 3]],
    ['blanks only do not filter', { search: '   ' }, [1, 2, 3, 4]],
    ['method, instrument and category are searched', { search: 'cobas' }, [2]],
    ['category, type and search together', { category: 'HAEMATOLOGY', type: 'document', search: 'fn' }, [4]],
  ])('%s', (_, set, expected) => {
    const filter = { category: set.category ?? 'All', type: set.type === undefined ? 'all' : set.type, search: set.search ?? '' }
    expect(ids(filterTests(catalogue, filter))).toEqual(expected)
  })

  it('knows when a filter is set', () => {
    expect(isFiltered({ category: 'All', type: 'all', search: '' })).toBe(false)
    expect(isFiltered({ category: 'All', type: null, search: '' })).toBe(false)
    expect(isFiltered({ category: 'All', type: 'document', search: '' })).toBe(true)
    expect(isFiltered({ category: 'BIO', type: 'all', search: '' })).toBe(true)
  })
})

describe('what a row shows', () => {
  it.each([
    [1500, '₹1,500'], [150000, '₹1,50,000'], [0, '₹0'], ['', '₹0'], [null, '₹0'], [99.5, '₹99.5'],
    ['1,500', '₹1,500'], ['250.50', '₹250.5'], ['none', '₹0'],
  ])('fee %s shows %s', (fee, shown) => expect(formatFee(fee)).toBe(shown))

  it.each([
    ['single-parameter', 'Single Param'], ['MULTI-PARAMETER', 'Multi Param'], ['multi-parameter-nested', 'Nested Params'],
    ['document', 'Document / Template'], ['custom', 'custom'], ['', 'Standard'], [null, 'Standard'],
  ])('type %s is labelled %s', (type, label) => expect(typeLabel(type)).toBe(label))

  it('numbers page 2 of 25 from 26 to 50', () => {
    const rows = Array.from({ length: 60 }, (_, i) => i)
    const page = pageOf(rows, 2, 25)
    expect(page).toHaveLength(25)
    expect(page.map((_, i) => serialNumber(2, 25, i))).toEqual(Array.from({ length: 25 }, (_, i) => 26 + i))
  })
})

describe('the delete confirmation', () => {
  it('asks plainly for an unlinked test and names the counts of a linked one', () => {
    expect(deleteConfirmation('HB <b>', { rates: 0, panels: 0, packages: 0 })).toBe(
      'Are you sure you want to permanently delete test "HB <b>"?',
    )
    expect(deleteConfirmation('CBC', { rates: 2, panels: 1, packages: 0 })).toBe(
      'Test "CBC" is currently linked to 2 rate items, 1 test panels, and 0 test packages. Deleting it will also remove its associated parameters and rate mappings. Do you want to proceed?',
    )
  })
})

describe('the test editor fee', () => {
  it.each([
    ['', 0],
    ['1,250', 1250],
    ['12abc', 12],
    ['abc', 'refused'],
    ['-5', 'refused'],
  ])('%j is %j', (fee, expected) => {
    if (expected === 'refused') expect(() => feeAsNumber(fee)).toThrow('Enter a valid non-negative fee')
    else expect(feeAsNumber(fee)).toBe(expected)
  })
})
