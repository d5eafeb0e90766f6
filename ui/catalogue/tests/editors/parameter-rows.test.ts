// What the test editors start from: stored parameters and details as the forms hold them.
import { describe, expect, it } from 'vitest'
import type { TestWithParameterRow } from '../../../core/db/tables'
import { moreDetailOf, multiStartRows, singleStartRow } from './parameter-rows'

// A stored row with the fields the editors read; the rest of the join does not matter here.
const stored = (fields: Partial<TestWithParameterRow>) =>
  ({
    paramid: 7, parm_name: 'Haemoglobin', unitid: 3, input_type: 'numeric', group_by: 'Blood', default_result: '13.5',
    optional: 0, removed: 0, method: 'Cyanmeth', instrument: 'Sysmex', interpretation: '<p>Low in anaemia</p>',
    notes: 'fasting', comments: '', bold: 1, ...fields,
  }) as TestWithParameterRow

describe('parameter rows an editor starts with', () => {
  it.each<[string, Partial<TestWithParameterRow>, Record<string, unknown>]>([
    ['stored values, the flags as booleans', { optional: 1, removed: 0 }, { paramid: 7, unitid: 3, input_type: 'numeric', default_result: '13.5', optional: true, removed: false }],
    ['missing texts and unit read empty', { unitid: null, input_type: null, default_result: null, parm_name: null, group_by: null }, { unitid: '', input_type: '', default_result: '', parm_name: '', group_by: '' }],
    ['flags stored as text', { optional: '1' as unknown as number, removed: 'true' as unknown as number }, { optional: true, removed: true }],
  ])('%s', (_, fields, expected) => {
    expect(multiStartRows([stored(fields)])[0]).toMatchObject(expected)
    expect(singleStartRow([stored(fields)])).toMatchObject({ ...expected, parm_name: '', group_by: '' })
  })

  it('a multi-parameter row keeps its name and group; the single parameter has neither', () => {
    expect(multiStartRows([stored({})])[0]).toMatchObject({ parm_name: 'Haemoglobin', group_by: 'Blood' })
    expect(singleStartRow([stored({})])).toMatchObject({ parm_name: '', group_by: '' })
  })

  it('a test without parameters starts blank: one row for a single parameter, two single lines for several', () => {
    expect(singleStartRow([])).toMatchObject({ paramid: 0, parm_name: '', input_type: '', optional: false })
    expect(multiStartRows([]).map((row) => row.input_type)).toEqual(['singleline', 'singleline'])
  })
})

describe('the additional details an editor starts with', () => {
  it.each<[string, Partial<TestWithParameterRow>, Record<string, unknown>]>([
    ['stored texts, bold as a flag', {}, { method: 'Cyanmeth', instrument: 'Sysmex', interpretation: '<p>Low in anaemia</p>', notes: 'fasting', comments: '', boldChecked: true }],
    ['missing texts read empty, no bold', { method: null, instrument: null, interpretation: null, notes: null, comments: null, bold: null }, { method: '', instrument: '', interpretation: '', notes: '', comments: '', boldChecked: false }],
    ['bold stored as 0', { bold: 0 }, { boldChecked: false }],
  ])('%s', (_, fields, expected) => {
    expect(moreDetailOf(stored(fields))).toMatchObject(expected)
  })
})
