// The activity log's wording, periods and filters, on rows as the queries return them.
import { describe, expect, it } from 'vitest'
import type { Row } from '../../core/db'
import {
  activityBounds, emptyMessage, filterActivities, formatRateActivityFast, partsText, periodLine, rateMap, resolveActivities, timelineEntry,
} from './activity-log'

const at = (y: number, m: number, d: number, h = 0, min = 0, s = 0, ms = 0) => new Date(y, m - 1, d, h, min, s, ms).getTime()
const NOW = at(2026, 3, 15, 15, 30)

const rates = rateMap([
  { rateid: 1, rate_test_name: 'CBC', lab_type: 'lab' },
  { rateid: 2, rate_test_name: 'Sugar', lab_type: 'lab' },
  { rateid: 3, rate_test_name: 'Abdomen', lab_type: 'usg' },
  { rateid: 4, rate_test_name: 'Chest', lab_type: 'xray' },
  { rateid: 5, rate_test_name: 'Old Test', lab_type: null },
])

describe('items sentence', () => {
  it.each([
    ['a lab item added and a usg item removed', '1', '3', 'CBC were added to lab case, Abdomen were removed from usg case'],
    ['both in one department', '1, 2', '4,1', 'CBC, Sugar were added to lab case, & CBC were removed from lab case, Chest were removed from xray case'],
    ['a rate without lab type is lab', '5', '', 'Old Test were added to lab case'],
    ['unknown ids drop out', '99,3,', '98', 'Abdomen were added to usg case'],
    ['only unknown ids', '99', '98', ''],
    ['removed only, ids as text or numbers', '', ' 4 ', 'Chest were removed from xray case'],
  ])('%s', (_, added, removed, sentence) => expect(formatRateActivityFast(added, removed, rates)).toBe(sentence))
})

const deletion = (fields: Row): Row => ({ is_deletion_log: 1, act_datetime: NOW, operator_username: 'admin', operator_fullname: 'admin', operator_role: 'admin', ...fields })

describe('timeline wording', () => {
  const symbol = '₹'
  const wording = (row: Row) => {
    const entry = timelineEntry(row, symbol)
    return entry.blocks.map((block) => [block.badge, partsText(block.parts), block.note?.text ?? '', partsText(block.money), partsText(block.meta)])
  }

  it.each<[string, Row, string[][]]>([
    ['a case deleted with its patient', deletion({ case_id: 12, patient_name: 'Ravi Kumar', patient_deleted: 1, total_amount: 500, paid_amount: 0, reason: 'Duplicate' }),
      [['Case & Patient Deleted', 'Case #12 for patient Ravi Kumar was permanently deleted. ', '⚠️ Patient profile was permanently deleted with this case.', 'Case Total: ₹ 500', 'Reg. No: #12 Reason: Duplicate']]],
    ['a case deleted, 1 other case kept', deletion({ case_id: 13, patient_name: '', patient_deleted: 0, other_cases_count: 1, total_amount: 0, paid_amount: 250 }),
      [['Case Deleted', 'Case #13 was permanently deleted. ', 'ℹ️ Patient profile preserved (1 other case remaining).', 'Paid: ₹ 250', 'Reg. No: #13']]],
    ['a case deleted, 2 other cases kept', deletion({ case_id: 14, patient_name: 'Asha', patient_deleted: 0, other_cases_count: 2 }),
      [['Case Deleted', 'Case #14 for patient Asha was permanently deleted. ', 'ℹ️ Patient profile preserved (2 other cases remaining).', '', 'Reg. No: #14']]],
    ['a patient deleted without cases', deletion({ case_id: 0, patient_id: 42, patient_name: 'Mina', patient_deleted: 1, reason: 'Patient #42 deleted (no cases were registered)' }),
      [['Patient Profile Deleted', 'Patient Mina (ID: #42) was permanently deleted. ', '⚠️ Patient profile was permanently deleted (no cases were registered).', '',
        'Patient ID: #42 Reason: Patient #42 deleted (no cases were registered)']]],
    ['a discount changed', { act_dis_id: 1, discount_new: 50, discount_old: '20', act_dist_case_id: 7 },
      [['Discount Modified', 'Discount modified to ₹ 50 from ₹ 20', '', '', 'Reg. No: 7']]],
    ['a patient name changed', { act_pat_id: 1, firstorlast: 'last', old_name: 'Shah', new_name: 'Sha', act_pat_case_id: 8 },
      [['Patient Name Changed', 'Patient last name changed from Shah to Sha', '', '', 'Reg. No: 8']]],
    ['a referrer name changed, odd part name', { act_ref_id: 1, ref_first_last: 'middle', ref_old_name: 'A', ref_new_name: 'B' },
      [['Referrer Doctor Modified', 'Doctor  name changed from A to B', '', '', '']]],
    ['a case referrer changed', { act_ref_case_change: 1, old_ref_name: 'Dr. A', new_ref_name: 'Dr. B', ref_case_id: 9 },
      [['Case Referrer Changed', 'Referrer changed from Dr. A to Dr. B', '', '', 'Reg. No: 9']]],
    ['a registration discount', { act_new_case_dis_id: 1, new_case_discount: 30, case_id: 10 },
      [['Discount Added', 'Discount of ₹ 30 applied', '', '', 'Reg. No: 10']]],
    ['items changed, number from the plain case', { act_rate_id: 1, rateActivity: 'CBC were added to lab case', case_id: 11 },
      [['Investigation Added', 'CBC were added to lab case', '', '', 'Reg. No: 11']]],
    ['a detail removed with its case', {}, []],
  ])('%s', (_, row, expected) => expect(wording(row)).toEqual(expected))

  it('opens the bill of the items row, tags the operator and marks deletions', () => {
    expect(timelineEntry({ act_rate_id: 1, act_rate_case_id: 21, case_id: null }, symbol).blocks[0]?.bill).toBe(21)
    expect(timelineEntry({ act_rate_id: 1 }, symbol).blocks[0]?.bill).toBeNull()
    expect(timelineEntry({ operator_username: 'desk', operator_fullname: '', operator_role: 'employee' }, symbol).operator).toEqual({ tag: 'Staff', name: 'desk' })
    expect(timelineEntry({ operator_username: '', operator_fullname: '' }, symbol).operator).toBeNull()
    const entry = timelineEntry(deletion({ case_id: 3, act_datetime: at(2026, 3, 15, 9, 5) }), symbol)
    expect([entry.deletion, entry.time, entry.operator]).toEqual([true, '15/03/2026 09:05 AM', { tag: 'Admin', name: 'admin' }])
    expect(timelineEntry(deletion({ act_datetime: at(2026, 3, 15, 9, 5) / 1000 }), symbol).time, 'a time stored in seconds').toBe('15/03/2026 09:05 AM')
  })
})

describe('periods', () => {
  it.each<[Parameters<typeof activityBounds>[0], Parameters<typeof activityBounds>[1], [number, number] | null]>([
    ['today', null, [at(2026, 3, 15), at(2026, 3, 15, 23, 59, 59, 999)]],
    ['week', null, [at(2026, 3, 9), at(2026, 3, 15, 23, 59, 59, 999)]],
    ['15days', null, [at(2026, 3, 1), at(2026, 3, 15, 23, 59, 59, 999)]],
    ['1month', null, [at(2026, 2, 14), at(2026, 3, 15, 23, 59, 59, 999)]],
    ['custom', ['2026-03-02', '2026-03-04'], [at(2026, 3, 2), at(2026, 3, 4, 23, 59, 59, 999)]],
    ['custom', null, [0, at(2026, 3, 15, 23, 59, 59, 999)]],
    ['all', null, null],
  ])('%s %s', (mode, range, bounds) => expect(activityBounds(mode, range, NOW)).toEqual(bounds))

  it('names the period and its empty list, quoting a search as typed', () => {
    expect(periodLine('custom', ['2026-03-02', '2026-03-04'])).toBe('Custom Period: 02/03/2026 to 04/03/2026')
    expect(periodLine('custom', null)).toBe('Custom Date Range')
    expect(emptyMessage('week', '')).toBe('No activities recorded in the last 7 days')
    expect(emptyMessage('week', '  ')).toBe('No activities match "  "')
  })
})

describe('filters', () => {
  const rows = resolveActivities(
    [
      { actid: 1, act_rate_id: 1, act_rate_case_id: 501, rate_ids_added: '3', operator_username: 'desk' },
      { actid: 2, act_dis_id: 1, act_dist_case_id: 502 },
      { actid: 3, act_new_case_dis_id: 1, case_id: 503 },
      { actid: 4, act_pat_id: 1, old_name: 'Ravi', new_name: 'Ravindra' },
      { actid: 5, act_ref_case_change: 1, ref_case_id: 504, old_referrer_id: 1, new_referrer_id: '2' },
      { actid: 6, act_ref_id: 1, ref_old_name: 'X', ref_new_name: 'Y' },
      deletion({ del_id: 1, case_id: 0, patient_id: 77, patient_name: 'Gone', reason: 'no cases' }),
    ],
    [{ referrer_id: 1, ref_title: 'Dr.', ref_first_name: 'Asha', ref_last_name: 'Rao' }, { referrer_id: 2, ref_title: '', ref_first_name: 'Bimal', ref_last_name: null }],
    [{ rateid: 3, rate_test_name: 'Abdomen', lab_type: 'usg' }],
  )
  const actids = (list: Row[]) => list.map((row) => row.actid ?? `d${row.del_id}`)

  it('resolves referrer names and the items sentence from the two tables', () => {
    expect([rows[4]?.old_ref_name, rows[4]?.new_ref_name, rows[0]?.rateActivity]).toEqual(['Dr. Asha Rao', 'Bimal', 'Abdomen were added to usg case'])
  })

  it('words each load\'s items from its own catalogue, read after a later load', () => {
    const itemsRow = () => [{ actid: 1, act_rate_id: 1, rate_ids_added: '3' }]
    const [earlier] = resolveActivities(itemsRow(), [], [{ rateid: 3, rate_test_name: 'Abdomen', lab_type: 'usg' }])
    const [later] = resolveActivities(itemsRow(), [], [{ rateid: 3, rate_test_name: 'Pelvis', lab_type: 'usg' }])
    expect([later?.rateActivity, earlier?.rateActivity]).toEqual(['Pelvis were added to usg case', 'Abdomen were added to usg case'])
  })

  it.each<[Parameters<typeof filterActivities>[1], string, Array<number | string>]>([
    ['all', '', [1, 2, 3, 4, 5, 6, 'd1']],
    ['investigation', '', [1]],
    ['discount', '', [2, 3]],
    ['patient', '', [4]],
    ['referrer', '', [5, 6]],
    ['deletion', '', ['d1']],
    ['all', '   ', [1, 2, 3, 4, 5, 6, 'd1']],
    ['all', 'ABDOMEN', [1]],
    ['all', '503', [3]],
    ['all', 'asha', [5]],
    ['all', '77', ['d1']],
    // A deletion's case number 0 is not searched.
    ['deletion', '0', []],
    ['discount', 'ravi', []],
  ])('%s "%s"', (type, search, expected) => expect(actids(filterActivities(rows, type, search))).toEqual(expected))
})
