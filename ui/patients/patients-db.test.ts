// The patient and referrer data services on a real seed database.
import { describe, expect, it } from 'vitest'
import { dbSelect, type Row } from '../core/db'
import { one, run, useSeedDatabase } from '../testing/seed-copy'
import { registeredOn } from './patient-directory'
import { getPatientByCase, getPatientOfCase, patientSearch, updatePatientByCase, type PatientEdit } from './patientsMixin'
import { addNewReferrer, getAllReferrer, getSingleReferrer, referrerDate, referrerQuerySearch, updateReferrer } from './referrersMixin'

useSeedDatabase()

async function addPatient(first: string | null, last: string | null, extra: Row = {}): Promise<number> {
  const [row] = await dbSelect<{ patient_id: number }>(
    `INSERT INTO patient (title, first_name, last_name, sex, years, mobile, registered_on) VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING patient_id`,
    ['title' in extra ? extra.title : 'Mr.', first, last, 'Male', 30, extra.mobile ?? null, extra.registered_on ?? 1_700_000_000_000],
  )
  return row.patient_id
}

// A case of the patient with the seed's referrer "Self".
const addCase = (caseId: number, patientId: number) =>
  run(['INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (?, ?, 1, ?, ?)', [caseId, patientId, 1_700_000_100_000, 'due']])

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
    (await patientSearch(filters)).map((row) => String(row.first_name)).filter((name) => mine.has(name)).sort()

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

  // The directory draws its first page from the first part of a long answer (enough rows to
  // span several parts of the host's answer).
  it('tells the rows of a long answer as they come, each time the start of the whole answer', async () => {
    await run([
      `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12000)
       INSERT INTO patient (title, first_name, last_name, sex, years, mobile, address, registered_on)
       SELECT 'Ms.', 'Many' || i, 'Parts', 'Female', 40, '98' || (10000000 + i), 'Flat ' || i || ', Long Street', ${when} FROM n`,
      [],
    ])
    const told: unknown[][] = []
    const rows = await patientSearch({}, (sofar) => { told.push(sofar.map((row) => (row as Row).patient_id)) })
    expect(told.length).toBeGreaterThan(1)
    const ids = rows.map((row) => row.patient_id)
    for (const sofar of told) expect(sofar).toEqual(ids.slice(0, sofar.length))
    expect(told.at(-1)!.length).toBeLessThan(ids.length)
  })
})

describe('the patient of a case', () => {
  it('reads the header of a case, and none when its referrer row is missing', async () => {
    const id = await addPatient('Header', 'Row', { mobile: '9222222222' })
    await addCase(70, id)
    await addCase(71, id)
    await run('UPDATE case_table SET referrer_id = 987654 WHERE case_id = 71')
    expect(await getPatientByCase(70)).toMatchObject([{ case_id: 70, patient_id: id, patient_first_name: 'Header', patient_mobile: '9222222222', ref_first_name: 'Self' }])
    expect(await getPatientByCase(71)).toEqual([])
  })

  it('reads the whole patient row of a case for the patient form, none for an unknown case', async () => {
    const id = await addPatient('Form', 'Row', { mobile: '9333333333' })
    await addCase(72, id)
    expect(await getPatientOfCase(72)).toMatchObject([{ patient_id: id, title: 'Mr.', first_name: 'Form', last_name: 'Row', sex: 'Male', years: 30, mobile: '9333333333' }])
    expect(await getPatientOfCase(987654)).toEqual([])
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
    expect(Number(last?.reg_date) % 1000).toBe(0)
    expect(await getSingleReferrer(Number(last?.referrer_id))).toEqual([last])
    expect(await getSingleReferrer(987654)).toEqual([])
  })

  it.each([
    ['01/02/2024 09:05 AM', '01/02/2024 09:05 AM'],
    ['1700000000000', ''],
    [new Date(2024, 1, 1, 9, 5).getTime() / 1000, '01/02/2024 09:05 AM'],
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
    const log = await dbSelect<{ act_datetime: number } & Row>(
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
    const [row] = await dbSelect<{ referrer_id: number }>("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, active, reg_date) VALUES ('Dr.', 'Asha', NULL, 'true', 1600000000000) RETURNING referrer_id")
    return row.referrer_id
  }
  const entry = { title: 'Dr.', degree: 'MD', mobile: '9111111111', email: '', address: 'Clinic', active: true }

  it('logs both names with one whole-second time by the operator, keeps reg_date', async () => {
    const id = await referrer()
    await updateReferrer({ ...entry, referrer_id: id, first_name: 'Usha', last_name: 'Nair', userId: 4 })
    const log = await dbSelect<{ act_datetime: number } & Row>(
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
