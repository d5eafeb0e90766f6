// The ranges dialog's save on a real seed database through the page host: bounds stored as
// numbers, and stored ranges or a normal value that the user removed are removed.
import { beforeEach, describe, expect, it } from 'vitest'
import { dbSelect } from '../../core/db'
import { run, useSeedDatabase } from '../../testing/seed-copy'
import { NOTHING_TO_SAVE, newRange, type RangeRow } from './range-checks'
import { openReferenceValues, saveReferenceValues } from './range-save'

useSeedDatabase()

const PARAM = 96001
const storedRanges = () =>
  dbSelect('SELECT gender, min_age, max_age, lower_value, upper_value, typeof(lower_value) AS lower_kind, typeof(upper_value) AS upper_kind FROM numeric_range WHERE paramid = ? ORDER BY numeric_range_id', [PARAM])
const storedNormal = () => dbSelect('SELECT nvalue FROM normal_value WHERE paramid = ?', [PARAM])
const range = (id: number, fields: Partial<RangeRow>): RangeRow => ({ ...newRange(id, PARAM), max_age: 100, ...fields })

// Two stored ranges and a normal value, as a parameter that has them.
async function storeValues(): Promise<void> {
  await run(
    ['DELETE FROM numeric_range WHERE paramid = ?', [PARAM]],
    ['DELETE FROM normal_value WHERE paramid = ?', [PARAM]],
    [
      "INSERT INTO numeric_range (paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value) VALUES (?1, 'Male', 0, 100, 'Years', 'Years', 13, 17), (?1, 'Female', 0, 100, 'Years', 'Years', 12, 15)",
      [PARAM],
    ],
    ["INSERT INTO normal_value (paramid, nvalue) VALUES (?, 'Adult: 12 - 17')", [PARAM]],
  )
}
const STORED_RANGES = [
  { gender: 'Male', min_age: 0, max_age: 100, lower_value: 13, upper_value: 17, lower_kind: 'real', upper_kind: 'real' },
  { gender: 'Female', min_age: 0, max_age: 100, lower_value: 12, upper_value: 15, lower_kind: 'real', upper_kind: 'real' },
]

beforeEach(storeValues)

describe('range bounds', () => {
  it.each([
    ['1,250', '2000', 1250, 2000],
    [' 12.5', '1,50,000', 12.5, 150000],
    ['0', '14abc', 0, 14],
  ])('"%s" and "%s" are stored as the numbers %s and %s', async (lower_value, upper_value, lower, upper) => {
    const { normal, stored } = await openReferenceValues(PARAM)
    expect(await saveReferenceValues(PARAM, [range(9, { lower_value, upper_value })], normal, stored)).toBe('')
    expect(await storedRanges()).toEqual([
      { gender: 'Male', min_age: 0, max_age: 100, lower_value: lower, upper_value: upper, lower_kind: 'real', upper_kind: 'real' },
    ])
  })

  it.each([
    ['abc', '5', 'The lower value of range 1 must be a number'],
    ['1', '', 'The upper value of range 1 must be a number'],
    ['−3', '5', 'The lower value of range 1 must be a number'],
  ])('"%s" to "%s" is refused with its reason, and nothing is written', async (lower_value, upper_value, reason) => {
    const { rows, stored } = await openReferenceValues(PARAM)
    const list = [range(9, { gender: 'Any', lower_value, upper_value }), ...rows]
    await expect(saveReferenceValues(PARAM, list, 'changed', stored)).rejects.toThrow(reason)
    expect(await storedRanges()).toEqual(STORED_RANGES)
    expect(await storedNormal()).toEqual([{ nvalue: 'Adult: 12 - 17' }])
  })
})

describe('removing what was stored', () => {
  it('every range row removed, the normal value kept: the ranges are deleted', async () => {
    const { normal, stored } = await openReferenceValues(PARAM)
    expect(await saveReferenceValues(PARAM, [], normal, stored)).toBe('')
    expect(await storedRanges()).toEqual([])
    expect(await storedNormal()).toEqual([{ nvalue: 'Adult: 12 - 17' }])
  })

  it('every stored row removed and an untouched one added, the normal value cleared: both are deleted', async () => {
    const { stored } = await openReferenceValues(PARAM)
    expect(await saveReferenceValues(PARAM, [newRange(3, PARAM)], '  ', stored)).toBe('')
    expect(await storedRanges()).toEqual([])
    expect(await storedNormal()).toEqual([])
  })

  it('the normal value cleared beside valid ranges: the ranges are written and the normal value deleted', async () => {
    const { rows, stored } = await openReferenceValues(PARAM)
    expect(await saveReferenceValues(PARAM, rows, '', stored)).toBe('')
    expect(await storedRanges()).toEqual(STORED_RANGES)
    expect(await storedNormal()).toEqual([])
  })

  it('a stored range of ages 0 to 0 that stays in the list is kept, as the untouched start row would be', async () => {
    await run(['DELETE FROM numeric_range WHERE paramid = ?', [PARAM]], [
      "INSERT INTO numeric_range (paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value) VALUES (?, 'Any', 0, 0, 'Years', 'Years', 1, 2)",
      [PARAM],
    ])
    const { rows, stored } = await openReferenceValues(PARAM)
    expect(await saveReferenceValues(PARAM, rows, 'Negative', stored)).toBe('')
    expect(await storedRanges()).toMatchObject([{ gender: 'Any', lower_value: 1, upper_value: 2 }])
    expect(await storedNormal()).toEqual([{ nvalue: 'Negative' }])
  })

  it('with nothing stored, an untouched dialog is still refused and writes nothing', async () => {
    await run(['DELETE FROM numeric_range WHERE paramid = ?', [PARAM]], ['DELETE FROM normal_value WHERE paramid = ?', [PARAM]])
    const { rows, normal, stored } = await openReferenceValues(PARAM)
    expect(rows).toMatchObject([{ id: 1, gender: 'Male', min_age: 0, max_age: 0 }])
    expect(await saveReferenceValues(PARAM, rows, normal, stored)).toBe(NOTHING_TO_SAVE)
    expect(await saveReferenceValues(PARAM, [], '', stored)).toBe(NOTHING_TO_SAVE)
    expect(await storedRanges()).toEqual([])
    expect(await storedNormal()).toEqual([])
  })
})
