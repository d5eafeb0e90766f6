import { describe, expect, it } from 'vitest'
import { caseDeletionText } from './deletion-dialog'

describe('case deletion confirmation', () => {
  it('says whether the patient goes with its only case or stays with its others', () => {
    expect(caseDeletionText(5, "O'Neil", true, 0)).toMatch(
      /permanently delete <b>Case #5<\/b> for <b>O&#39;Neil<\/b>\?.*Only Case for this Patient.*<b>also permanently delete the patient profile<\/b>/,
    )
    const kept = caseDeletionText(6, 'Ravi', false, 2)
    expect(kept).toContain('Are you sure you want to delete <b>Case #6</b>')
    expect(kept).toContain('background:#f4f4f5;border-left:4px solid #909399;color:#606266;')
    expect(kept).toContain('<b>2 other case(s)</b>')
  })
})
