// The category page's search, duplicate check, labels and delete boxes.
import { describe, expect, it } from 'vitest'
import {
  countLabel, deleteQuestion, filteredCategories, inUseMessage, isDuplicateName, orderLabel, usageText,
} from './category-rules'

const rows = [
  { catid: 1, catname: 'BIOCHEMISTRY', orderid: 1 },
  { catid: 2, catname: ' Haematology ', orderid: 0 },
]

describe('category names', () => {
  it.each<[string, string, { catid?: number } | null, boolean]>([
    ['other letter case and blanks', '  biochemistry ', null, true],
    ['a stored name with blanks around', 'HAEMATOLOGY', null, true],
    ['renaming a category to its own name in other case', 'haematology', { catid: 2 }, false],
    ['blank is never a duplicate', '   ', null, false],
    ['a new name', 'SEROLOGY', null, false],
  ])('%s', (_, typed, editing, duplicate) => {
    expect(isDuplicateName(typed, rows, editing)).toBe(duplicate)
  })

  it('searches case-blind on the trimmed text; blanks show every row', () => {
    expect(filteredCategories(rows, ' CHEM ').map((r) => r.catid)).toEqual([1])
    expect(filteredCategories(rows, '   ').map((r) => r.catid)).toEqual([1, 2])
  })
})

describe('what the table and boxes say', () => {
  it('labels counts and falls back to the position for order 0', () => {
    expect([countLabel(1, 'Test', 'Tests'), countLabel(2, 'Test', 'Tests'), countLabel(undefined, 'Panel', 'Panels')]).toEqual([
      '1 Test', '2 Tests', '0 Panels',
    ])
    expect([orderLabel(rows[0], 0), orderLabel(rows[1], 1)]).toEqual(['#1', '#2'])
  })

  it('names the usage and escapes the category name', () => {
    expect(usageText(2, 1)).toBe('2 test(s) and 1 panel(s)')
    expect(usageText(0, 3)).toBe('3 panel(s)')
    expect(inUseMessage('<img src=x onerror=alert(1)>', 2, 1)).toBe(
      'Cannot delete <b>"&lt;img src=x onerror=alert(1)&gt;"</b> because it is currently linked to <b>2 test(s) and 1 panel(s)</b>.' +
        '<br><br>Please reassign or delete the associated tests/panels before removing this category.',
    )
    expect(deleteQuestion('A & B')).toBe('Are you sure you want to delete the category <b>"A &amp; B"</b>? This action cannot be undone.')
  })
})
