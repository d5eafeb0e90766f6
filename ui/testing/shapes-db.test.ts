// The generator's exact shapes against the New Case form's own writer: a case built from a shape
// holds the rows a registration leaves, at the test's moments and numbers.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../core/db/index'
import { saveCaseRegistration } from '../cases'
import { formRecord, addCase, addPatient, addRate, addReferrer, saveResults } from './laboratory'
import { usePageHostDatabase } from './pagehost'

usePageHostDatabase()

// Everything a case leaves in its tables, without the numbers and times that differ.
async function rowsOf(caseId: number) {
  const [stored] = await dbSelect(
    `SELECT referrer_id, collection_charges, case_status, payment_mode, discount_type, created_by_user_id, created_by_username, created_by_role
     FROM case_table WHERE case_id = ?`,
    [caseId],
  )
  return {
    stored,
    items: await dbSelect('SELECT rateid, applied_rate FROM case_lab WHERE case_id = ? ORDER BY rateid', [caseId]),
    money: await dbSelect('SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [caseId]),
    copies: await dbSelect('SELECT rateid, result_template FROM result_template WHERE case_id = ? ORDER BY rateid', [caseId]),
    payments: await dbSelect('SELECT pay_type, amount, mode, user_id, received_by FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId]),
  }
}

describe('the exact shapes', () => {
  it('a case from a shape holds what the New Case writer leaves for the same items, money and payments', async () => {
    const sugar = await addRate({ name: 'Shape sugar', price: 500 })
    const scan = await addRate({ name: 'Shape scan', price: 300, labType: 'usg' })
    const referrer = await addReferrer({ first: 'Shapa' })
    const patient = await addPatient({ first_name: 'Shaped' })
    const items = [
      { rateid: sugar, lab_type: 'lab', rate: 500 },
      { rateid: scan, lab_type: 'usg', rate: 300 },
    ]
    const { case_id: registered } = await saveCaseRegistration({
      patient: { patient_id: patient }, refer_id: referrer, collection_charges: 50, caseLabSelectedRates: formRecord(items, 80),
      amountReceived: 600, paymentMode: 'upi', discountType: 'centre', operator: { userid: 1, username: 'admin', role: 'admin' },
    })
    const written = await rowsOf(registered)
    const shaped = await addCase({
      patient, referrer, charge: 50, items: [sugar, scan], paymentMode: 'upi', discountPaidBy: 'centre',
      money: written.money.map((row) => [String(row.lab_type), Number(row.paid), Number(row.discount)] as [string, number, number]),
      payments: written.payments.map((row) => ({ at: Date.now(), kind: row.pay_type as 'income', amount: Number(row.amount), mode: String(row.mode) })),
    })
    expect(await rowsOf(shaped)).toEqual(written)
  })

  it('a case takes the number and the moments it is given, and later cases number on above it', async () => {
    const sugar = await addRate({ name: 'Numbered sugar', price: 200 })
    const patient = await addPatient({ first_name: 'Numbered', patient_id: 9300, registered_on: 1_000 })
    const caseId = await addCase({ id: 9301, patient, date: 2_000, items: [sugar], payments: [{ at: 3_000, kind: 'income', amount: 50 }] })
    expect(caseId).toBe(9301)
    expect(await dbSelect('SELECT registered_on FROM patient WHERE patient_id = 9300')).toEqual([{ registered_on: 1_000 }])
    expect(await dbSelect('SELECT case_date, case_status FROM case_table WHERE case_id = 9301')).toEqual([{ case_date: 2_000, case_status: 'due' }])
    expect(await dbSelect('SELECT pay_date_time FROM case_pay_history WHERE case_id = 9301')).toEqual([{ pay_date_time: 3_000 }])
    // A case given no moment is dated while it is written (a writer may keep whole seconds).
    const before = Math.floor(Date.now() / 1000) * 1000
    const next = await addCase({ patient, items: [sugar], money: [['lab', 200, 0]] })
    const after = Date.now()
    expect(next).toBeGreaterThan(9301)
    expect(await dbSelect('SELECT case_status FROM case_table WHERE case_id = ?', [next])).toEqual([{ case_status: 'no due' }])
    const dated = Number((await dbSelect('SELECT case_date FROM case_table WHERE case_id = ?', [next]))[0].case_date)
    expect(dated).toBeGreaterThanOrEqual(before)
    expect(dated).toBeLessThanOrEqual(after)
  })

  it('results are saved as the report page saves them, with a Final\'s report date', async () => {
    const sugar = await addRate({ name: 'Result sugar', price: 100 })
    const caseId = await addCase({ patient: { first_name: 'Resulta' }, items: [sugar] })
    await saveResults(caseId, [{ testid: 1, paramid: 2, result_value: 5.5 }, { testid: 1, paramid: 3, result_value: null }], 4_000)
    expect(await dbSelect('SELECT testid, panel_id, paramid, result_value FROM result WHERE case_id = ? ORDER BY paramid', [caseId])).toEqual([
      { testid: 1, panel_id: null, paramid: 2, result_value: '5.5' },
      { testid: 1, panel_id: null, paramid: 3, result_value: '' },
    ])
    expect(await dbSelect('SELECT report_date FROM case_table WHERE case_id = ?', [caseId])).toEqual([{ report_date: 4_000 }])
  })
})
