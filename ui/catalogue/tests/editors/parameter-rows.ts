// Start values of the test editors (parameter rows, the additional details), the input types
// they offer and the units they choose from.
import { onMounted, ref } from 'vue'
import type { TestTableRow, TestWithParameterRow } from '../../../core/db/tables'
import { useStore, type MoreDetail, type TestParameterRow } from '../../../core/store'
import { isFlagSet } from '../../flags'
import type { ParameterRow } from '../../testsMixin'
import { getUnitsTableData, type Unit } from '../../unitsMixin'

export const INPUT_TYPES = [
  { label: 'Numeric', value: 'numeric' },
  { label: 'Single Line', value: 'singleline' },
  { label: 'Paragraph', value: 'paragraph' },
]

export function blankRow(inputType: string): ParameterRow {
  return { paramid: 0, parm_name: '', unitid: '', input_type: inputType, group_by: '', default_result: '', optional: false, removed: false }
}

// The named texts of a stored row; a missing one reads empty.
function textsOf<K extends string>(row: Partial<Record<K, string | null>>, keys: readonly K[]): Record<K, string> {
  return Object.fromEntries(keys.map((key) => [key, row[key] ?? ''])) as Record<K, string>
}

// A stored parameter as an editor's row: missing texts and unit empty, the flags as booleans.
function storedRow(row: TestWithParameterRow): ParameterRow {
  return {
    paramid: row.paramid,
    unitid: row.unitid ?? '',
    ...textsOf(row, ['parm_name', 'input_type', 'group_by', 'default_result']),
    optional: isFlagSet(row.optional),
    removed: isFlagSet(row.removed),
  }
}

// A single-parameter test's one row: the stored values, without a name or group.
export function singleStartRow(rows: TestWithParameterRow[]): ParameterRow {
  const [first] = rows
  return first ? { ...storedRow(first), parm_name: '', group_by: '' } : blankRow('')
}

export function multiStartRows(rows: TestWithParameterRow[]): ParameterRow[] {
  if (rows.length === 0) return [blankRow('singleline'), blankRow('singleline')]
  return rows.map(storedRow)
}

// A stored test's additional details as the editor holds them.
export function moreDetailOf(row: Pick<TestTableRow, 'method' | 'instrument' | 'interpretation' | 'notes' | 'comments' | 'bold'>): MoreDetail {
  return { ...textsOf(row, ['method', 'instrument', 'interpretation', 'notes', 'comments']), boldChecked: isFlagSet(row.bold) }
}

// The units a parameter editor offers, read once it is shown; its choosers share the list.
export function useUnitChoices() {
  const units = ref<Unit[]>([])
  onMounted(async () => (units.value = await getUnitsTableData()))
  return units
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
