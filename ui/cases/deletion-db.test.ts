// Deleting a case, and a patient with all its cases, on a real seed database.
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { path } from '../core/bridge'
import { dbSelect, type Row } from '../core/db'
import { eventBus } from '../core/services/event-bus'
import { flushLog } from '../core/services/logger'
import { one, run, useSeedDatabase } from '../testing/seed-copy'
import { CASE_CHILD_TABLES, checkPatientDeletionInfo, deletePatient } from '@/patients'
import { checkCaseDeletionInfo, deleteCase } from './deletion'

useSeedDatabase()

const CASCADE = [...CASE_CHILD_TABLES, 'activity_referrer_case_change'] as const
const caseColumn = (table: string) => (table === 'activity_referrer_case_change' ? 'ref_case_id' : 'case_id')

// What the program log holds once the page's held lines are written.
async function programLog(): Promise<string> {
  await flushLog()
  const folder = await path.resolveDirectory('appLog')
  return readdirSync(folder).map((file) => readFileSync(join(folder, file), 'utf8')).join('\n')
}

async function addPatient(first: string | null, last: string | null, extra: Row = {}): Promise<number> {
  const [row] = await dbSelect<{ patient_id: number }>(
    `INSERT INTO patient (title, first_name, last_name, sex, years, mobile, registered_on) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING patient_id`,
    ['title' in extra ? extra.title : 'Mr.', first, last, 'Male', 30, extra.mobile ?? null, extra.registered_on ?? 1_700_000_000_000],
  )
  return row.patient_id
}

let rateIds: { cheap: number; dear: number } | undefined
async function rates() {
  if (!rateIds) {
    const [cheap] = await dbSelect<{ rateid: number }>("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Sugar', 300, 'lab') RETURNING rateid")
    const [dear] = await dbSelect<{ rateid: number }>("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Scan', 1000, 'usg') RETURNING rateid")
    rateIds = { cheap: cheap.rateid, dear: dear.rateid }
  }
  return rateIds
}

// A case with a row in every table the cascade clears: billed 250 (snapshot) + 1000 (today's price), paid 400.
async function addCase(caseId: number, patientId: number | null): Promise<void> {
  const { cheap, dear } = await rates()
  await run(
    ['INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (?, ?, 1, ?, ?)', [caseId, patientId, 1_700_000_100_000, 'due']],
    ['INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, 250), (?, ?, NULL)', [caseId, cheap, caseId, dear]],
    ["INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, 'lab', 250, 0), (?, 'usg', 150, 0)", [caseId, caseId]],
    ["INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (?, 1, 'income', 400, 'cash')", [caseId]],
    ["INSERT INTO result (case_id, testid, paramid, result_value) VALUES (?, 1, 1, '5')", [caseId]],
    ["INSERT INTO result_template (case_id, rateid, result_template) VALUES (?, ?, '')", [caseId, dear]],
    ["INSERT INTO activity_discount (actid, case_id, discount_old, discount_new) VALUES (1, ?, '0', 10)", [caseId]],
    ["INSERT INTO activity_rate (actid, case_id, rate_ids_added, rate_ids_removed) VALUES (1, ?, '1', '')", [caseId]],
    ['INSERT INTO activity_new_case_discount (actid, new_case_discount, case_id) VALUES (1, 5, ?)', [caseId]],
    ["INSERT INTO activity_patient (actid, patient_id, old_name, new_name, firstorlast, case_id) VALUES (1, ?, 'a', 'b', 'first', ?)", [patientId, caseId]],
    ['INSERT INTO activity_referrer_case_change (actid, ref_case_id, old_referrer_id, new_referrer_id) VALUES (1, ?, 1, 2)', [caseId]],
  )
}

async function caseRows(caseIds: number[]): Promise<Record<string, number>> {
  const counts: Record<string, number> = {}
  const marks = caseIds.map(() => '?').join(', ')
  for (const table of [...CASCADE, 'case_table']) {
    counts[table] = Number((await one(`SELECT COUNT(*) AS n FROM ${table} WHERE ${caseColumn(table)} IN (${marks})`, caseIds)).n)
  }
  return counts
}

const logRows = (patientId: number) =>
  dbSelect('SELECT * FROM case_deletion_log WHERE patient_id = ? ORDER BY del_id', [patientId])

let events: Array<[string, unknown]> = []
const EVENT_NAMES = ['payment-updated', 'patient-deleted', 'case-deleted']
const handlers = EVENT_NAMES.map((name) => [name, (payload?: unknown) => events.push([name, payload])] as const)
beforeEach(() => {
  events = []
  for (const [name, handler] of handlers) eventBus.on(name, handler)
})
afterEach(() => {
  for (const [name, handler] of handlers) eventBus.off(name, handler)
})

async function withFailingTrigger(table: string, work: () => Promise<void>): Promise<void> {
  await run(`CREATE TRIGGER fail_${table} BEFORE DELETE ON ${table} BEGIN SELECT RAISE(ABORT, '${table} is locked'); END`)
  try {
    await work()
  } finally {
    await run(`DROP TRIGGER fail_${table}`)
  }
}

describe('deletePatient', () => {
  it('deletes the patient with cases 4, 9, 12 and everything on them, logs each, then announces', async () => {
    const id = await addPatient('Meena', 'Iyer', { title: 'Mrs.' })
    const other = await addPatient('Other', 'Person')
    for (const caseId of [12, 4, 9]) await addCase(caseId, id)
    await addCase(13, other)
    const info = await checkPatientDeletionInfo(id)
    // Billed prices: the snapshot 250 and, without one, today's 1000; per case.
    expect(info).toMatchObject({ case_ids: [4, 9, 12], total_cases: 3, total_amount: 3 * 1250, total_paid: 3 * 400, patient_name: 'Mrs. Meena Iyer' })
    const result = await deletePatient(id, { userId: 3, username: 'desk', role: 'reception', reason: 'Duplicate record' })
    expect(result).toEqual({ success: true, patient_id: id, patient_name: 'Mrs. Meena Iyer', deleted_cases: [4, 9, 12], deleted_cases_count: 3 })
    expect(Object.values(await caseRows([4, 9, 12])).every((n) => n === 0)).toBe(true)
    expect(Object.values(await caseRows([13])).every((n) => n > 0)).toBe(true)
    expect(await dbSelect('SELECT * FROM patient WHERE patient_id = ?', [id])).toEqual([])
    expect((await dbSelect('SELECT * FROM activity_patient WHERE patient_id = ?', [id]))).toEqual([])
    const rows = await logRows(id)
    expect(rows.map((row) => row.case_id)).toEqual([4, 9, 12])
    for (const row of rows) {
      expect(row).toMatchObject({
        patient_name: 'Mrs. Meena Iyer', total_amount: 0, paid_amount: 0, case_date: null, patient_deleted: 1, other_cases_count: 0,
        deleted_by_user_id: 3, deleted_by_username: 'desk', deleted_by_role: 'reception',
        reason: `Cascade deleted with patient #${id} (Mrs. Meena Iyer)`,
      })
    }
    expect(await programLog()).toContain(
      `[PATIENT_DELETION] Patient #${id} ('Mrs. Meena Iyer') deleted by user 'desk' (Role: reception, ID: 3). Cascade deleted 3 case(s): [4, 9, 12]. Reason: Duplicate record`)
    expect(events).toEqual([
      ['payment-updated', undefined],
      ['patient-deleted', { patient_id: id, patient_name: 'Mrs. Meena Iyer', case_ids: [4, 9, 12], deleted_cases_count: 3 }],
      ['case-deleted', { case_id: 4, patient_id: id, patient_deleted: true, other_cases_count: 0 }],
    ])
  })

  it('logs a patient without cases as case 0 with the defaults', async () => {
    const id = await addPatient('', null, { title: null })
    await deletePatient(id)
    expect(await logRows(id)).toMatchObject([{
      case_id: 0, patient_name: '', deleted_by_user_id: 1, deleted_by_username: 'System', deleted_by_role: 'admin',
      reason: `Patient #${id} deleted (no cases were registered)`,
    }])
    expect(events.at(-1)).toEqual(['case-deleted', { case_id: 0, patient_id: id, patient_deleted: true, other_cases_count: 0 }])
  })

  it.each(['result', 'case_lab', 'activity_referrer_case_change', 'patient'])('keeps every row when deleting from %s fails', async (table) => {
    const id = await addPatient('Stays', 'Here')
    const caseIds = table === 'patient' ? [31] : [21 + CASCADE.indexOf(table as never)]
    for (const caseId of caseIds) await addCase(caseId, id)
    const before = await caseRows(caseIds)
    await withFailingTrigger(table, async () => {
      await expect(deletePatient(id)).rejects.toMatch(/is locked/)
    })
    expect(await caseRows(caseIds)).toEqual(before)
    expect(await dbSelect('SELECT patient_id FROM patient WHERE patient_id = ?', [id])).toEqual([{ patient_id: id }])
    expect(await logRows(id)).toEqual([])
    expect(events).toEqual([])
    expect(await programLog()).toContain(`[PATIENT_DELETION_ERROR] Failed to delete patient #${id}: `)
  })

  it('fails for an unknown patient', async () => {
    await expect(deletePatient(987654)).rejects.toThrow('Patient #987654 not found.')
    expect(await programLog()).toContain('[PATIENT_DELETION_ERROR] Failed to delete patient #987654: Patient #987654 not found.')
  })
})

describe('deleteCase', () => {
  it('deletes the only case together with its patient', async () => {
    const id = await addPatient('Only', 'Case')
    await addCase(40, id)
    expect(await checkCaseDeletionInfo(40)).toMatchObject({ total_amount: 1250, total_paid: 400, other_cases_count: 0, will_delete_patient: true })
    const result = await deleteCase(40, { user_id: 2, operator_username: 'lab', operator_role: 'technician', reason: 'Manual deletion from Case Bill' })
    expect(result).toEqual({ success: true, case_id: 40, patient_id: id, patient_name: 'Mr. Only Case', patient_deleted: true, other_cases_count: 0 })
    expect(Object.values(await caseRows([40])).every((n) => n === 0)).toBe(true)
    expect(await dbSelect('SELECT * FROM patient WHERE patient_id = ?', [id])).toEqual([])
    expect(await logRows(id)).toMatchObject([{ case_id: 40, total_amount: 1250, paid_amount: 400, case_date: 1_700_000_100_000, patient_deleted: 1, other_cases_count: 0, reason: 'Manual deletion from Case Bill' }])
    expect(await programLog()).toContain(
      `[CASE_DELETION] Case #40 deleted by user 'lab' (Role: technician, ID: 2). Patient: 'Mr. Only Case' (ID: ${id}). Patient record deleted: YES (had no other cases). Financials: Total = ₹1250, Paid = ₹400. Reason: Manual deletion from Case Bill`)
    expect(events).toEqual([['payment-updated', undefined], ['case-deleted', { case_id: 40, patient_id: id, patient_deleted: true, other_cases_count: 0 }]])
  })

  it('keeps a patient with other cases', async () => {
    const id = await addPatient('Three', 'Cases')
    for (const caseId of [41, 42, 43]) await addCase(caseId, id)
    const result = await deleteCase(42)
    expect(result).toMatchObject({ patient_deleted: false, other_cases_count: 2 })
    expect(await caseRows([41, 43])).toMatchObject({ case_table: 2, case_lab: 4 })
    expect(await logRows(id)).toMatchObject([{ case_id: 42, patient_deleted: 0, other_cases_count: 2, reason: 'Manual case deletion', deleted_by_username: 'System' }])
    expect(await programLog()).toContain('Patient record deleted: NO (retained, 2 other cases remain)')
  })

  it.each([
    ['names no stored patient', 987650, 1, ''],
    ['has no patient', null, 0, ''],
  ])('deletes a case that %s', async (_, patientId, deleted, name) => {
    const caseId = patientId === null ? 61 : 60
    await addCase(caseId, patientId)
    await deleteCase(caseId)
    expect(await one('SELECT patient_id, patient_name, patient_deleted FROM case_deletion_log WHERE case_id = ?', [caseId]))
      .toEqual({ patient_id: patientId, patient_name: name, patient_deleted: deleted })
  })

  it('fails without deleting for a missing case or a failing table', async () => {
    await expect(deleteCase(987654)).rejects.toThrow('Case #987654 not found.')
    const id = await addPatient('Locked', 'Case')
    await addCase(50, id)
    const before = await caseRows([50])
    await withFailingTrigger('case_pay_history', async () => {
      await expect(deleteCase(50)).rejects.toMatch(/is locked/)
    })
    expect(await caseRows([50])).toEqual(before)
    expect(await logRows(id)).toEqual([])
    expect(await programLog()).toContain('[CASE_DELETION_ERROR] Failed to delete case #50: ')
  })
})
