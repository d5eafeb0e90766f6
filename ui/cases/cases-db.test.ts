// The case writers, the two save sequences and the case queries on a real seed database.
import { describe, expect, it } from 'vitest'
import { dbExecute, dbSelect } from '../core/db'
import { one, once, run, useSeedDatabase } from '../testing/seed-copy'
import { formRecord, type GeneratedRate } from '../testing/laboratory'
import {
  activityForCase, amountPaidPerDay, checkDuePaymentForCase, getSingleCaseDetail, saveCaseModification, saveCaseRegistration,
  searchCases, searchCasesTemplates, searchOutsourceCases, updateCaseStatus, type ModificationInput, type RegistrationInput,
} from './casesMixin'
import { getPatientById } from '@/patients'

useSeedDatabase()

const TABLES = ['patient', 'case_table', 'case_lab', 'result_template', 'case_lab_pay', 'case_pay_history', 'activity',
  'activity_rate', 'activity_discount', 'activity_new_case_discount', 'activity_referrer_case_change']

async function everyTable(): Promise<Record<string, unknown[]>> {
  const contents: Record<string, unknown[]> = {}
  for (const table of TABLES) contents[table] = await dbSelect(`SELECT * FROM ${table} ORDER BY rowid`)
  return contents
}

const fixture = once(async () => {
  const rate = async (name: string, price: number, labType: string): Promise<GeneratedRate> => {
    const { lastInsertId } = await dbExecute(
      "INSERT INTO rate (rate_test_name, rate, lab_type) VALUES (?, ?, ?)", [name, price, labType])
    return { rateid: lastInsertId, rate: price, lab_type: labType }
  }
  const cbc = await rate('CBC panel', 1000, 'lab')
  const abdomen = await rate('USG abdomen', 500, 'usg')
  const chest = await rate('X-RAY chest 50%', 300, 'xray')
  const knee = await rate('X-RAY knee', 200, 'xray')
  await run(
    ["INSERT INTO template (template_id, name, report_content) VALUES (900, 'Abdomen', '<p>Liver normal</p>')", []],
    ['INSERT INTO rate_template (rateid, template_id) VALUES (?, 900)', [abdomen.rateid]],
    ["INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (20, 'Dr.', 'Meera', 'Shah', 'true')", []],
    ["INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, active) VALUES (21, 'Dr.', 'Ravi', 'Kumar', 'true')", []],
  )
  return { cbc, abdomen, chest, knee }
})

const desk = { userid: 7, username: 'desk', role: 'reception' }

function registration(items: GeneratedRate[], extra: Partial<RegistrationInput> = {}): RegistrationInput {
  return {
    patient: { title: 'Mrs.', first_name: 'Sunita', last_name: 'Rao', sex: 'Female', years: 41, months: 0, days: 0, mobile: '9876500000' },
    refer_id: 20, collection_charges: 50, caseLabSelectedRates: formRecord(items, 100), amountReceived: 600,
    paymentMode: 'upi', discountType: 'referrer', operator: desk, ...extra,
  }
}

const rowsOf = (table: string, caseId: number, columns: string) =>
  dbSelect(`SELECT ${columns} FROM ${table} WHERE case_id = ? ORDER BY rowid`, [caseId])

describe('registration', () => {
  it('writes the patient, the case, its items, eight money rows, the payments and the logs', async () => {
    const { cbc, abdomen } = await fixture()
    const before = Date.now() - 1000
    const { case_id, patient_id } = await saveCaseRegistration(registration([cbc, abdomen]))
    const [patient] = await getPatientById(patient_id)
    expect(patient).toMatchObject({ first_name: 'Sunita', sex: 'Female', years: 41, mobile: '9876500000' })
    expect(Number(patient.registered_on) % 1000).toBe(0)
    const stored = await one('SELECT * FROM case_table WHERE case_id = ?', [case_id])
    expect(stored).toMatchObject({
      patient_id, referrer_id: 20, collection_charges: 50, case_status: 'due', discount_type: 'referrer', payment_mode: 'upi',
      created_by_user_id: 7, created_by_username: 'desk', created_by_role: 'reception', report_date: null,
    })
    expect(stored.case_date).toBeGreaterThanOrEqual(before)
    expect(await rowsOf('case_lab', case_id, 'rateid, applied_rate')).toEqual([
      { rateid: cbc.rateid, applied_rate: 1000 }, { rateid: abdomen.rateid, applied_rate: 500 },
    ])
    expect(await rowsOf('result_template', case_id, 'rateid, result_template')).toEqual([
      { rateid: cbc.rateid, result_template: '' }, { rateid: abdomen.rateid, result_template: '<p>Liver normal</p>' },
    ])
    // 100 spread 67 / 33; the 550 for items fills the lab first.
    expect(await rowsOf('case_lab_pay', case_id, 'lab_type, paid, discount')).toEqual([
      { lab_type: 'lab', paid: 550, discount: 67 }, { lab_type: 'usg', paid: 0, discount: 33 },
      ...['xray', 'digitalxray', 'outsource', 'ecg', 'ctscan', 'mri'].map((lab_type) => ({ lab_type, paid: 0, discount: 0 })),
    ])
    const payments = await rowsOf('case_pay_history', case_id, 'pay_type, amount, mode, user_id, received_by, pay_date_time')
    expect(payments.map(({ pay_date_time, ...rest }) => rest)).toEqual([
      { pay_type: 'income', amount: 550, mode: 'upi', user_id: 7, received_by: 'desk' },
      { pay_type: 'collection', amount: 50, mode: 'upi', user_id: 7, received_by: 'desk' },
    ])
    expect(payments[0].pay_date_time).toBe(payments[1].pay_date_time)
    // The new case's discount is logged once its money rows exist, by the operator.
    const log = await activityForCase(case_id)
    expect(log.map((row) => [row.userid, row.new_case_discount, row.act_new_case_dis_case_id])).toEqual([[7, 100, case_id]])
    expect(await checkDuePaymentForCase(case_id)).toBe(850)
  })

  it('books on a stored patient and refuses amounts that do not fit before writing anything', async () => {
    const { cbc } = await fixture()
    const { patient_id } = await saveCaseRegistration(registration([cbc], { amountReceived: 0 }))
    const second = await saveCaseRegistration(registration([cbc], { patient: { patient_id }, amountReceived: 950, collection_charges: 50 }))
    expect(second.patient_id).toBe(patient_id)
    expect((await one('SELECT case_status FROM case_table WHERE case_id = ?', [second.case_id])).case_status).toBe('no due')
    const before = await everyTable()
    await expect(saveCaseRegistration(registration([cbc], { amountReceived: 951 }))).rejects.toThrow(
      'Amount received (951) cannot exceed the remaining balance (950).')
    await expect(saveCaseRegistration(registration([cbc], { collection_charges: 'ten' }))).rejects.toThrow('Collection charges must be a number')
    expect(await everyTable()).toEqual(before)
  })
})

describe('modification', () => {
  async function paidCase() {
    const { cbc, abdomen } = await fixture()
    // Items 1,500 less 100 discount, charge 50, all of it received.
    return saveCaseRegistration(registration([cbc, abdomen], { amountReceived: 1450 }))
  }
  const change = (case_id: number, items: GeneratedRate[], extra: Partial<ModificationInput> = {}): ModificationInput => ({
    case_id, refer_id: 20, collection_charges: 50, caseLabSelectedRates: formRecord(items, 100), amountReceived: 0,
    paymentMode: 'cash', discountType: '', operator: desk, ...extra,
  })

  it('logs changed items, discount and referrer once each, stores the referrer and refunds what is no longer billed', async () => {
    const { cbc, abdomen, chest } = await fixture()
    const { case_id } = await paidCase()
    const logBefore = (await activityForCase(case_id)).length
    await saveCaseModification(change(case_id, [cbc, chest], { refer_id: 21, caseLabSelectedRates: formRecord([cbc, chest], 30) }))
    const log = (await activityForCase(case_id)).slice(logBefore)
    expect(log.map((row) => row.userid)).toEqual([7, 7, 7])
    expect(log.find((row) => row.act_rate_id)).toMatchObject({ rate_ids_added: String(chest.rateid), rate_ids_removed: String(abdomen.rateid), act_rate_case_id: case_id })
    expect(log.find((row) => row.act_dis_id)).toMatchObject({ discount_old: '100', discount_new: 30, act_dist_case_id: case_id })
    expect(log.find((row) => row.act_ref_case_change)).toMatchObject({ ref_case_id: case_id, old_referrer_id: 20, new_referrer_id: 21 })
    expect((await one('SELECT referrer_id FROM case_table WHERE case_id = ?', [case_id])).referrer_id).toBe(21)
    // Need now 1,300 − 30 = 1,270 against 1,400 paid: 130 goes back.
    const payments = await rowsOf('case_pay_history', case_id, 'pay_type, amount')
    expect(payments.slice(2)).toEqual([{ pay_type: 'refund', amount: 130 }])
    expect((await one('SELECT SUM(paid) AS paid FROM case_lab_pay WHERE case_id = ?', [case_id])).paid).toBe(1270)
    expect(await rowsOf('result_template', case_id, 'rateid')).toEqual([{ rateid: cbc.rateid }, { rateid: chest.rateid }])
  })

  it('an unchanged case adds no activity rows and books nothing', async () => {
    const { cbc, abdomen } = await fixture()
    const { case_id } = await paidCase()
    const before = await everyTable()
    await saveCaseModification(change(case_id, [cbc, abdomen]))
    const after = await everyTable()
    for (const table of ['activity', 'activity_rate', 'activity_discount', 'activity_referrer_case_change', 'case_pay_history', 'case_lab']) {
      expect(after[table], table).toEqual(before[table])
    }
    expect((await one('SELECT SUM(paid) AS paid FROM case_lab_pay WHERE case_id = ?', [case_id])).paid).toBe(1400)
  })
})

describe('a failure part-way', () => {
  it.each(['registration', 'modification'])('leaves every table as it was (%s)', async (which) => {
    const { cbc, abdomen, knee } = await fixture()
    const { case_id } = await saveCaseRegistration(registration([cbc, abdomen], { amountReceived: 0 }))
    const before = await everyTable()
    await run("CREATE TRIGGER fail_payments BEFORE INSERT ON case_pay_history BEGIN SELECT RAISE(ABORT, 'payments are closed'); END")
    try {
      const attempt = which === 'registration'
        ? saveCaseRegistration(registration([cbc, knee]))
        : saveCaseModification({ case_id, refer_id: 21, collection_charges: 50, caseLabSelectedRates: formRecord([cbc, knee], 0),
          amountReceived: 500, paymentMode: 'cash', operator: desk })
      await expect(attempt).rejects.toMatch(/payments are closed/)
    } finally {
      await run('DROP TRIGGER fail_payments')
    }
    expect(await everyTable()).toEqual(before)
  })
})

describe('case queries', () => {
  it('lists template cases of one department with their ids and names in the same order', async () => {
    const { abdomen, chest, knee } = await fixture()
    const { case_id } = await saveCaseRegistration(registration([abdomen, chest, knee], { amountReceived: 0, caseLabSelectedRates: formRecord([abdomen, chest, knee], 0) }))
    const xray = (await searchCasesTemplates({ labType: 'XRAY' })).find((row) => row.case_id === case_id)
    expect(xray).toMatchObject({ rateids: `${chest.rateid},${knee.rateid}`, investigations: 'X-RAY chest 50%|||#|||X-RAY knee', ref_first_name: 'Meera' })
    const both = (await searchCasesTemplates({})).find((row) => row.case_id === case_id)
    expect(both?.rateids).toBe(`${abdomen.rateid},${chest.rateid},${knee.rateid}`)
    expect((await searchCasesTemplates({ labType: 'usg', investigation: 'chest' })).find((row) => row.case_id === case_id)).toBeUndefined()
  })

  it('takes a typed "%" or "_" as itself', async () => {
    await fixture()
    const hits = await searchCasesTemplates({ investigation: '50%' })
    expect(hits.length).toBeGreaterThan(0)
    expect(hits.every((row) => String(row.investigations).includes('50%'))).toBe(true)
    expect(await searchCasesTemplates({ investigation: '%' })).toEqual(hits)
    expect(await searchCasesTemplates({ first_name: 'S_nita' })).toEqual([])
  })

  it('gives the day total of income less refunds, never below 0', async () => {
    await run("INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (9999, 5000, 'income', 2000, 'cash'), (9999, 6000, 'refund', 2500, 'cash'), (9999, 6500, 'collection', 900, 'cash')")
    expect(await amountPaidPerDay({ date1: 5000, date2: 7000 })).toBe(0)
    expect(await amountPaidPerDay({ date1: 5000, date2: 5500 })).toBe(2000)
  })

  it('reads one case and fails a status update of a case that does not exist', async () => {
    const { cbc, abdomen } = await fixture()
    const { case_id } = await saveCaseRegistration(registration([cbc, abdomen], { amountReceived: 0 }))
    expect((await getSingleCaseDetail(case_id)).length).toBe(2)
    expect((await getSingleCaseDetail(case_id, 'usg')).map((row) => row.rate_test_name)).toEqual(['USG abdomen'])
    await expect(updateCaseStatus(987654, 'due')).rejects.toThrow('No case found with case_id: 987654')
  })

  it('lists a case with its own sums and status, cancelled cases as such; outsourced dues from the outsource row alone', async () => {
    const { cbc } = await fixture()
    const { lastInsertId: outsourced } = await dbExecute("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Biopsy', 500, 'outsource')")
    const items = [cbc, { rateid: outsourced, rate: 500, lab_type: 'outsource' }]
    const { case_id } = await saveCaseRegistration(registration(items, { amountReceived: 0, collection_charges: 0, caseLabSelectedRates: formRecord(items, 0) }))
    await run(
      ["UPDATE case_lab_pay SET paid = 1000, discount = 0 WHERE case_id = ? AND lab_type = 'lab'", [case_id]],
      ["UPDATE case_lab_pay SET paid = 200, discount = 50 WHERE case_id = ? AND lab_type = 'outsource'", [case_id]],
    )
    const [listed] = await searchCases({ case_id: String(case_id) })
    expect(listed).toMatchObject({ case_id, total: 1500, paid: 1200, discount: 50, status: await checkDuePaymentForCase(case_id) })
    expect(listed?.status).toBe(250)
    expect((await searchOutsourceCases({})).find((row) => row.case_id === case_id)).toMatchObject({ total_rate: 500, total_paid: 200, total_discount: 50, rate_names: 'Biopsy' })
    await updateCaseStatus(case_id, 'cancelled')
    expect((await searchCases({ case_id })).map((row) => row.status)).toEqual(['cancelled'])
  })

  it('lists a case with several items once, leaves out a case without items and applies each filter', async () => {
    const { cbc, abdomen, chest } = await fixture()
    const { case_id: many, patient_id } = await saveCaseRegistration(registration([cbc, abdomen, chest], { patient: { ...registration([]).patient, first_name: 'Listina' } }))
    const { case_id: other } = await saveCaseRegistration(registration([cbc], { refer_id: 21, patient: { ...registration([]).patient, first_name: 'listina' } }))
    const { lastInsertId: empty } = await dbExecute('INSERT INTO case_table (patient_id, referrer_id, case_date, case_status) VALUES (?, 20, ?, ?)', [patient_id, Date.now(), 'due'])
    await run(['UPDATE case_table SET case_date = 1000 WHERE case_id = ?', [other]])
    const [{ case_date: date }] = await dbSelect('SELECT case_date FROM case_table WHERE case_id = ?', [many])
    const ids = async (filter: Parameters<typeof searchCases>[0]) =>
      (await searchCases(filter)).map((row) => Number(row.case_id)).filter((id) => [many, other, empty].includes(id)).sort((a, b) => a - b)
    const table: Array<[string, Parameters<typeof searchCases>[0], number[]]> = [
      ['no filter', {}, [many, other]],
      ['first name', { first_name: 'Listina' }, [many, other]],
      ['first name in other case', { first_name: 'LISTINA' }, [many, other]],
      ['last name without case', { first_name: 'rao' }, [many, other]],
      ['a part of a name', { first_name: 'List' }, []],
      ['blanks only: no name filter', { first_name: '  ' }, [many, other]],
      ['a name and a referrer', { first_name: 'listina', refer_id: 21 }, [other]],
      ['referrer', { refer_id: 21 }, [other]],
      ['period to the last millisecond', { fromdate: Number(date), todate: Number(date) }, [many]],
      ['period before', { fromdate: 0, todate: Number(date) - 1 }, [other]],
      ['case number', { case_id: String(many) }, [many]],
      ['case without items', { case_id: empty }, []],
    ]
    for (const [what, filter, expected] of table) expect(await ids(filter), what).toEqual(expected)
    const [row] = await searchCases({ case_id: many })
    expect(row).toMatchObject({ first_name: 'Listina', last_name: 'Rao', title: 'Mrs.', sex: 'Female', years: 41, ref_first_name: 'Meera', total: 1800 })
  })
})
