import { describe, expect, it } from 'vitest'
import { ageSex, billPrintCss, billSettingsOf, flagOn, joinName, numberedItems, storedMargin } from './bill'
import { activitySummary, newestFirst, paymentLine } from './payment-rows'

describe('the bill settings of the centre row', () => {
  it.each([
    [1, true], [true, true], ['1', true], ['true', true],
    [0, false], ['0', false], [false, false], ['false', false], ['', false], ['yes', false], [2, false], [null, false], [undefined, false],
  ])('flag %j is %s', (value, on) => expect(flagOn(value)).toBe(on))

  it.each([[null, 7], [undefined, 7], ['', 7], [0, 0], [12, 12]])('margin %j prints as %d mm', (value, margin) => expect(storedMargin(value)).toBe(margin))

  it('turns every flag off for a missing row and keeps margin 7, no footer', () => {
    expect(billSettingsOf({})).toEqual({
      showCashierSignature: false, showCentreName: false, showAddress1: false, showAddress2: false, showPhone: false, showLogo: false,
      billMargin: 7, billFooterText: '',
    })
  })

  it.each([[7, 7, 2], [0, 0, 0], [3, 3, 0], [14, 14, 9]])('margin %d: %d mm on paper, %d mm on narrow paper', (margin, wide, narrow) => {
    const css = billPrintCss(margin)
    expect(css).toContain(`@page { size: auto; margin: ${wide}mm; }`)
    expect(css).toMatch(new RegExp(`max-width: 120mm\\) \\{\\n  @page \\{ margin: ${narrow}mm; \\}`))
    expect(css).toContain('font-size: 9.5px')
  })
})

describe('the header and items', () => {
  it.each([
    [{ years: 25, months: 0, days: 0, sex: 'Male' }, '25 years / Male'],
    [{ years: 0, months: 3, days: 10, sex: 'Female' }, '3 months 10 days / Female'],
    [{ years: 0, months: 0, days: 0, sex: 'Male' }, ' / Male'],
  ])('age %j reads %s', (row, text) => expect(ageSex(row)).toBe(text))

  it('joins names leaving out missing parts', () => {
    expect(joinName(null, 'Shah')).toBe('Shah')
    expect(joinName('', null)).toBe('')
  })

  it('numbers items across departments, the snapshot before the current price', () => {
    expect(numberedItems([
      [{ rate_test_name: 'CBC', applied_rate: 250, rate: 300 }, { rate_test_name: 'Sugar', applied_rate: null, rate: 80 }],
      [],
      [{ rate_test_name: 'ECG', applied_rate: null, rate: null }],
    ])).toEqual([{ number: 1, name: 'CBC', price: 250 }, { number: 2, name: 'Sugar', price: 80 }, { number: 3, name: 'ECG', price: 0 }])
  })
})

describe('payment and activity rows', () => {
  it.each([
    [{ received_by: 'desk', operator_fullname: 'Desk One', operator_role: 'reception' }, 'desk', 'reception'],
    [{ received_by: '', operator_fullname: null, operator_username: null, operator_role: null }, 'Admin', 'admin'],
    [{ received_by: '', operator_fullname: '', operator_username: 'ana' }, 'ana', 'admin'],
  ])('payment %j is received by %s', (row, by, role) => {
    expect(paymentLine({ cphid: 1, pay_date_time: 0, pay_type: 'income', amount: 5, ...row })).toMatchObject({ received_by: by, operator_role: role })
  })

  it('shows a payment\'s time in the day/month/year date and 12-hour clock of every other page', () => {
    // Noon UTC is the same day in every time zone a desk may use.
    const line = paymentLine({ cphid: 1, pay_date_time: Date.UTC(2026, 11, 15, 12, 0), pay_type: 'income', amount: 5 })
    expect(line.date).toBe('15/12/2026')
    expect(line.time).toMatch(/^\d{1,2}:\d\d (AM|PM)$/)
  })

  it.each([
    [{ act_dis_id: 1, discount_new: 50, discount_old: 100 }, 'Discount modified to ₹50 from ₹100'],
    [{ act_pat_id: 1, firstorlast: 'first', old_name: 'Asha', new_name: 'Usha' }, 'Patient first name changed from Asha to Usha'],
    [{ act_rate_id: 1, rateActivity: 'CBC added to lab case' }, 'Investigation added: CBC added to lab case'],
    [{ act_ref_case_change: 1, old_ref_name: 'Dr. A', new_ref_name: 'Dr. B', ref_case_id: 9 }, 'Referrer changed from Dr. A to Dr. B (Reg. No: 9)'],
    [{ act_new_case_dis_id: 1, new_case_discount: 30 }, 'New discount added: ₹30'],
    [{}, '-'],
  ])('activity %j reads %s', (row, text) => expect(activitySummary(row)).toBe(text))

  it('sorts activities newest first and keeps equal times in read order', () => {
    const rows = [{ id: 1, act_datetime: 10 }, { id: 2, act_datetime: 20 }, { id: 3, act_datetime: 10 }, { id: 4, act_datetime: 20 }]
    expect(newestFirst(rows).map((row) => row.id)).toEqual([2, 4, 1, 3])
  })
})
