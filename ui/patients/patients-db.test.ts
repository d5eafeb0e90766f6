// The patient and referrer data services and the case deletions on a real seed database.
import { readdirSync, readFileSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it } from 'vitest'
import { path } from '../core/bridge'
import { dbSelect, type Row } from '../core/db'
import { eventBus } from '../core/services/event-bus'
import { flushLog } from '../core/services/logger'
import { one, run, useSeedDatabase } from '../catalogue/rates/testing'
import { CASE_CHILD_TABLES, checkCaseDeletionInfo, deleteCase } from '../cases/casesMixin'
import { registeredOn } from './patient-directory'
import { checkPatientDeletionInfo, deletePatient, getPatientByCase, patientSearch, updatePatientByCase, type PatientEdit } from './patientsMixin'
import { addNewReferrer, getAllReferrer, getSingleReferrer, referrerDate, referrerQuerySearch, updateReferrer } from './referrersMixin'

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
  const [row] = await dbSelect(
    `INSERT INTO patient (title, first_name, last_name, sex, years, mobile, registered_on) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING patient_id`,
    ['title' in extra ? extra.title : 'Mr.', first, last, 'Male', 30, extra.mobile ?? null, extra.registered_on ?? 1_700_000_000_000],
  )
  return row.patient_id
}

let rateIds: { cheap: number; dear: number } | undefined
async function rates() {
  if (!rateIds) {
    const [cheap] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Sugar', 300, 'lab') RETURNING rateid")
    const [dear] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Scan', 1000, 'usg') RETURNING rateid")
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
    counts[table] = (await one(`SELECT COUNT(*) AS n FROM ${table} WHERE ${caseColumn(table)} IN (${marks})`, caseIds)).n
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

describe('patientSearch', () => {
  const when = 1_710_000_000_000
  const mine = new Set(['Abhay', 'Sabu', 'a%bc', 'abx', 'Zero'])
  let added = false
  async function patients() {
    if (!added) {
      await addPatient('Abhay', 'Rao', { mobile: '9876543210', registered_on: when })
      await addPatient('Sabu', 'Abraham', { registered_on: when - 1 })
      await addPatient('a%bc', 'Lal', { registered_on: when + 1 })
      await addPatient('abx', 'Lal', { registered_on: when + 2 })
      await addPatient('Zero', 'Day', { registered_on: 0 })
      added = true
    }
  }
  const names = async (filters: Parameters<typeof patientSearch>[0]) =>
    (await patientSearch(filters)).map((row) => row.first_name).filter((name) => mine.has(name)).sort()

  it.each([
    ['a prefix in small letters', { first_name: 'ab' }, ['Abhay', 'abx']],
    ['a prefix in capitals', { first_name: 'AB' }, ['Abhay', 'abx']],
    ['a typed % as itself', { first_name: 'a%' }, ['a%bc']],
    ['a last-name prefix', { last_name: 'ab' }, ['Sabu']],
    ['the whole mobile number', { mobile_number: '9876543210' }, ['Abhay']],
    ['part of a mobile number', { mobile_number: '98765' }, []],
    ['a period of one instant, bounds inclusive', { fromdate: when, todate: when }, ['Abhay']],
    ['a period', { fromdate: when - 1, todate: when + 1 }, ['Abhay', 'Sabu', 'a%bc']],
    ['a period never finds an unregistered time', { fromdate: 1, todate: when * 2 }, ['Abhay', 'Sabu', 'a%bc', 'abx']],
    ['no filters, empty ones ignored', { first_name: '', mobile_number: null }, ['Abhay', 'Sabu', 'Zero', 'a%bc', 'abx']],
  ])('%s', async (_, filters, expected) => {
    await patients()
    expect(await names(filters)).toEqual(expected)
  })

  // The directory draws the rows as they come: the newest patient first, through an index too.
  it.each([
    ['no filters', {}],
    ['a first-name prefix', { first_name: 'ab' }],
    ['a period', { fromdate: when - 1, todate: when + 2 }],
  ])('lists the newest patient first: %s', async (_, filters) => {
    await patients()
    const ids = (await patientSearch(filters)).map((row) => Number(row.patient_id))
    expect(ids.length).toBeGreaterThan(1)
    expect(ids).toEqual([...ids].sort((a, b) => b - a))
  })

  it('shows the registration day, a dash for 0', async () => {
    await patients()
    const rows = await patientSearch({ last_name: 'Day' })
    expect(registeredOn(rows.find((row) => row.first_name === 'Zero')!)).toBe('—')
    const [abhay] = await patientSearch({ first_name: 'Abhay' })
    expect(registeredOn(abhay)).toMatch(/^\d\d\/\d\d\/2024$/)
  })
})

describe('getPatientByCase', () => {
  it('reads the header of a case, and none when its referrer row is missing', async () => {
    const id = await addPatient('Header', 'Row', { mobile: '9222222222' })
    await addCase(70, id)
    await addCase(71, id)
    await run('UPDATE case_table SET referrer_id = 987654 WHERE case_id = 71')
    expect(await getPatientByCase(70)).toMatchObject([{ case_id: 70, patient_id: id, patient_first_name: 'Header', patient_mobile: '9222222222', ref_first_name: 'Self' }])
    expect(await getPatientByCase(71)).toEqual([])
  })
})

describe('referrerQuerySearch', () => {
  it('lists "Self" without criteria and takes typed wildcards as themselves', async () => {
    await run("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, active, reg_date) VALUES ('Dr.', 'Ma_ya', 'Sen', 'true', 1700000000000), ('Dr.', 'Manoj', 'Sen', 'true', 1700000000000)")
    const all = await referrerQuerySearch({})
    expect(all.some((row) => row.ref_first_name === 'Self')).toBe(true)
    expect((await referrerQuerySearch({ ref_first_name: 'ma_' })).map((row) => row.ref_first_name)).toEqual(['Ma_ya'])
    const [sen] = await referrerQuerySearch({ ref_first_name: 'MAN', ref_last_name: 'se' })
    expect(sen.reg_date).toMatch(/^\d\d\/\d\d\/2023 \d\d:\d\d (AM|PM)$/)
  })
})

describe('referrer rows', () => {
  it('adds a row at a whole second that comes last in the list; an unknown id reads no row', async () => {
    await addNewReferrer({ title: 'Dr.', first_name: 'Newest', last_name: '', degree: '', mobile: '', email: '', address: '', active: true })
    const last = (await getAllReferrer()).at(-1)
    expect(last).toMatchObject({ ref_first_name: 'Newest', active: 'true' })
    expect(last?.reg_date % 1000).toBe(0)
    expect(await getSingleReferrer(last?.referrer_id)).toEqual([last])
    expect(await getSingleReferrer(987654)).toEqual([])
  })

  it.each([
    ['01/02/2024 09:05 AM', '01/02/2024 09:05 AM'],
    ['1700000000000', ''],
    ['yesterday', ''],
    [0, ''],
    [null, ''],
  ])('shows the stored date %s as "%s"', (stored, shown) => {
    expect(referrerDate(stored)).toBe(shown)
  })
})

const activityCount = async () => (await one('SELECT COUNT(*) AS n FROM activity')).n

describe('updatePatientByCase', () => {
  const edit = (patient_id: number, changes: Partial<PatientEdit>): PatientEdit => ({
    patient_id, title: 'Mr.', first_name: 'Kiran', last_name: 'Das', sex: 'Male', years: 31, months: 0, days: 0,
    mobile: '9000000001', email: '', address: 'Hill Road', aadharno: '', case_id: null, ...changes,
  })

  it('writes no log when the names stay, and a missing last name equals an empty one', async () => {
    const id = await addPatient('Kiran', null)
    const before = await activityCount()
    expect(await updatePatientByCase(edit(id, { last_name: '', years: 32 }))).toBe('success')
    expect(await activityCount()).toBe(before)
    expect(await one('SELECT years, last_name, address FROM patient WHERE patient_id = ?', [id])).toEqual({ years: 32, last_name: '', address: 'Hill Road' })
  })

  it.each([[55, 55], [null, null]])('logs both names, first then last, by the operator (case %s)', async (caseId, stored) => {
    const id = await addPatient('Kiran', 'Das')
    await updatePatientByCase(edit(id, { first_name: 'Kiran ', last_name: 'Dass', case_id: caseId, userId: 7 }))
    const log = await dbSelect(
      `SELECT a.userid, a.act_datetime, ap.old_name, ap.new_name, ap.firstorlast, ap.case_id FROM activity_patient ap
       JOIN activity a ON a.actid = ap.actid WHERE ap.patient_id = ? ORDER BY ap.act_pat_id`, [id])
    expect(log.map(({ act_datetime, ...rest }) => rest)).toEqual([
      { userid: 7, old_name: 'Kiran', new_name: 'Kiran ', firstorlast: 'first', case_id: stored },
      { userid: 7, old_name: 'Das', new_name: 'Dass', firstorlast: 'last', case_id: stored },
    ])
    expect(log[0].act_datetime % 1000).toBe(0)
  })

  it('fails without writing for an unknown patient or a log row that cannot be written', async () => {
    const id = await addPatient('Kiran', 'Das')
    const before = await activityCount()
    await expect(updatePatientByCase(edit(987654, {}))).rejects.toThrow('Patient #987654 not found.')
    await run("CREATE TRIGGER fail_log BEFORE INSERT ON activity_patient BEGIN SELECT RAISE(ABORT, 'log closed'); END")
    try {
      await expect(updatePatientByCase(edit(id, { first_name: 'Karan', years: 50 }))).rejects.toMatch(/log closed/)
    } finally {
      await run('DROP TRIGGER fail_log')
    }
    expect(await activityCount()).toBe(before)
    expect(await one('SELECT first_name, years FROM patient WHERE patient_id = ?', [id])).toEqual({ first_name: 'Kiran', years: 30 })
  })
})

describe('updateReferrer', () => {
  async function referrer(): Promise<number> {
    const [row] = await dbSelect("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, active, reg_date) VALUES ('Dr.', 'Asha', NULL, 'true', 1600000000000) RETURNING referrer_id")
    return row.referrer_id
  }
  const entry = { title: 'Dr.', degree: 'MD', mobile: '9111111111', email: '', address: 'Clinic', active: true }

  it('logs both names with one whole-second time by the operator, keeps reg_date', async () => {
    const id = await referrer()
    await updateReferrer({ ...entry, referrer_id: id, first_name: 'Usha', last_name: 'Nair', userId: 4 })
    const log = await dbSelect(
      `SELECT a.userid, a.act_datetime, r.ref_old_name, r.ref_new_name, r.ref_first_last FROM activity_referrer r
       JOIN activity a ON a.actid = r.actid WHERE r.referrer_id = ? ORDER BY r.act_ref_id`, [id])
    expect(log.map(({ act_datetime, ...rest }) => rest)).toEqual([
      { userid: 4, ref_old_name: 'Asha', ref_new_name: 'Usha', ref_first_last: 'first' },
      { userid: 4, ref_old_name: null, ref_new_name: 'Nair', ref_first_last: 'last' },
    ])
    expect(log[0].act_datetime).toBe(log[1].act_datetime)
    expect(log[0].act_datetime % 1000).toBe(0)
    expect(await one('SELECT ref_first_name, degree, active, reg_date FROM referrer WHERE referrer_id = ?', [id]))
      .toEqual({ ref_first_name: 'Usha', degree: 'MD', active: 'true', reg_date: 1600000000000 })
  })

  it('writes nothing for other fields or an unknown id', async () => {
    const id = await referrer()
    const before = await activityCount()
    await updateReferrer({ ...entry, referrer_id: id, first_name: 'Asha', last_name: '', degree: 'MS', active: false })
    expect(await activityCount()).toBe(before)
    expect((await one('SELECT active FROM referrer WHERE referrer_id = ?', [id])).active).toBe('false')
    await expect(updateReferrer({ ...entry, referrer_id: 987654, first_name: 'X' })).rejects.toThrow('Referrer #987654 not found.')
    expect(await activityCount()).toBe(before)
  })
})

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
