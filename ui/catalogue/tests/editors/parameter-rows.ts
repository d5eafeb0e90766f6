// Start rows of the parameter editors and the input types they offer.
import type { TestWithParameterRow } from '../../../core/db/tables'
import { useStore, type TestParameterRow } from '../../../core/store'
import { isFlagSet } from '../../flags'
import type { ParameterRow } from '../../testsMixin'

export const INPUT_TYPES = [
  { label: 'Numeric', value: 'numeric' },
  { label: 'Single Line', value: 'singleline' },
  { label: 'Paragraph', value: 'paragraph' },
]

export function blankRow(inputType: string): ParameterRow {
  return { paramid: 0, parm_name: '', unitid: '', input_type: inputType, group_by: '', default_result: '', optional: false, removed: false }
}

// A single-parameter test's one row: the stored values, without a name or group.
export function singleStartRow(rows: TestWithParameterRow[]): ParameterRow {
  const [first] = rows
  if (!first) return blankRow('')
  return {
    paramid: first.paramid,
    parm_name: '',
    unitid: first.unitid ?? '',
    input_type: first.input_type ?? '',
    group_by: '',
    default_result: first.default_result ?? '',
    optional: isFlagSet(first.optional),
    removed: isFlagSet(first.removed),
  }
}

export function multiStartRows(rows: TestWithParameterRow[]): ParameterRow[] {
  if (rows.length === 0) return [blankRow('singleline'), blankRow('singleline')]
  return rows.map((row) => ({
    paramid: row.paramid,
    parm_name: row.parm_name ?? '',
    unitid: row.unitid ?? '',
    input_type: row.input_type ?? '',
    group_by: row.group_by ?? '',
    default_result: row.default_result ?? '',
    optional: isFlagSet(row.optional),
    removed: isFlagSet(row.removed),
  }))
}

// A document test's one parameter: always "document", unit 1, its body the report text.
export function documentRow(rows: TestWithParameterRow[]): ParameterRow {
  const [first] = rows
  return {
    paramid: first?.paramid ?? '',
    parm_name: 'document',
    group_by: '',
    unitid: 1,
    default_result: first?.default_result ?? '',
    input_type: 'document',
    optional: false,
    removed: false,
  }
}

// The store's editor state holds the rows as the editors publish them; the save reads them back.
export function publishParameters(rows: ParameterRow[]): void {
  useStore().setTestParameters(rows.map((row) => ({ ...row })) as unknown as TestParameterRow[])
}

export function publishedParameters(): ParameterRow[] {
  return useStore().testParameters as unknown as ParameterRow[]
}
