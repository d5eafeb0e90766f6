// The save of the reference ranges dialog: checks the list, then writes the ranges and the
// plain-text normal value of one parameter.
import { getNormalValueByParamId, getNumericRangeByParamId, insertLabTestFields, insertNormalValue } from '../../core/common/common'
import { NOTHING_TO_SAVE, newRange, rangeMessages, rangesPresent, type RangeRow } from './range-checks'

// What the dialog found stored when it opened: its first `ranges` rows (ids 1..n) and the text.
export interface StoredValues {
  ranges: number
  normal: string
}

// The dialog's start: the stored ranges numbered 1..n, else one new row, and the stored text.
export async function openReferenceValues(paramid: number): Promise<{ rows: RangeRow[]; normal: string; stored: StoredValues }> {
  const loaded = await getNumericRangeByParamId(paramid)
  const normal = await getNormalValueByParamId(paramid)
  const rows = loaded.map((row, index) => ({ ...row, id: index + 1 }) as RangeRow)
  const stored = { ranges: rows.length, normal }
  if (rows.length === 0) rows.push(newRange(1, paramid))
  return { rows, normal, stored }
}

// The message that refuses the save, or '' once written. A failed write is passed on.
// Stored ranges whose rows were all removed, or a stored text cleared, are deleted; with
// nothing stored and nothing entered there is nothing to save.
export async function saveReferenceValues(paramid: number, rows: RangeRow[], normal: string, stored: StoredValues): Promise<string> {
  const normalPresent = normal.trim() !== ''
  const ranges = rangesPresent(rows)
  const rangesRemoved = !ranges && stored.ranges > 0 && rows.every((row) => row.id > stored.ranges)
  const normalRemoved = !normalPresent && stored.normal.trim() !== ''
  if (!ranges && !rangesRemoved && !normalPresent && !normalRemoved) return NOTHING_TO_SAVE
  if (ranges) {
    const errors = rangeMessages(rows)
    if (errors !== '') return errors
  }
  if (ranges || rangesRemoved) await insertLabTestFields({ paramid, compData: ranges ? rows : [] })
  if (normalPresent || normalRemoved) await insertNormalValue(paramid, normal)
  return ''
}
