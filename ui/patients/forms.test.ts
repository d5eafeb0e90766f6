// The patient and referrer forms' own rules: the age fields, filling and saving, and the two
// readings of a stored `active` value.
import { describe, expect, it } from 'vitest'
import { ruleMessages } from '../core/testing/rule-messages'
import { fillFrom, group1Rules, group2Rules, readAgePart, recordToSave } from './patient-form'
import { formOf, isDoctorActive, toBoolean } from './referrer-form'
import { patientDeletionText } from './deletion-dialogs'
import { ageBadge, dayText, storedMobile } from './records'

describe('patient form', () => {
  it.each([
    ['12abc', 12, []],
    ['12', 12, []],
    ['0', 0, []],
    ['abc', 'abc', ['Years must be a whole number, 0 or more']],
    ['-1', '-1', ['Years must be a whole number, 0 or more']],
    ['2.5', '2.5', ['Years must be a whole number, 0 or more']],
    ['', '', ['Age in years is required']],
  ])('years typed as %j become %j', async (typed, kept, messages) => {
    expect(readAgePart(typed)).toBe(kept)
    expect(await ruleMessages(group2Rules, { years: kept, months: '', days: '' }, true)).toEqual(messages)
  })

  it('asks for the first name and the sex; 0 passes as an age', async () => {
    expect(await ruleMessages(group1Rules, { first_name: '', sex: '' })).toEqual(['First name is required', 'Sex is required'])
    expect(await ruleMessages(group2Rules, { years: 0, months: 0, days: 5 })).toEqual([])
  })

  it('fills from a row as stored and saves empty months and days as 0, with the operator', () => {
    const filled = fillFrom({ patient_id: 7, first_name: 'Asha', last_name: null, sex: 'Female', years: 0, months: null, days: 5, email: 'a@b', address: '' })
    expect(filled.group1).toMatchObject({ first_name: 'Asha', last_name: '' })
    expect(filled.group2).toMatchObject({ years: 0, months: '', days: 5 })
    expect([filled.showAadhaar, filled.showEmail, filled.showAddress]).toEqual([false, true, false])
    expect(recordToSave(filled, null, { userid: 4 })).toMatchObject({ patient_id: 7, years: 0, months: 0, days: 5, case_id: null, userId: 4, last_name: '' })
    expect(recordToSave(fillFrom(null), 12, null)).toMatchObject({ patient_id: 0, case_id: 12, userId: 1 })
  })
})

describe('registration day text', () => {
  // Noon UTC is the same calendar day in every zone the desk runs in.
  it.each([
    [Date.UTC(2024, 2, 5, 12), '05/03/2024'],
    [String(Date.UTC(2024, 11, 31, 12)), '31/12/2024'],
    [Date.UTC(2024, 2, 5, 12) / 1000, '05/03/2024'],
    [0, ''],
    ['', ''],
    [null, ''],
    ['not a day', ''],
  ])('%j reads %j', (instant, shown) => {
    expect(dayText(instant)).toBe(shown)
  })
})

describe('the age badge', () => {
  it.each([
    [{ sex: 'Male', years: 35, months: 2, days: 0 }, 'MALE / 35 Y'],
    [{ sex: 'Female', years: 0, months: 0, days: 12 }, 'FEMALE / 12 D'],
    [{ sex: null, years: 0, months: 7, days: 3 }, '7 M'],
    [{ sex: '', years: 0, months: 0, days: 0 }, ''],
  ])('badges %j as %j', (row, badge) => expect(ageBadge(row)).toBe(badge))
})

describe('a stored mobile as shown', () => {
  // A patient saved without a mobile holds 0, which pages showed as "0".
  it.each([
    [0, ''], ['0', ''], ['', ''], ['  ', ''], [null, ''], [undefined, ''],
    ['9876543210', '9876543210'], [9876543210, '9876543210'], [' 98765 43210 ', '98765 43210'],
  ])('%j shows %j', (stored, shown) => expect(storedMobile(stored)).toBe(shown))
})

describe('referrer active readings', () => {
  it.each([
    [undefined, true, false],
    [null, true, false],
    ['', true, false],
    [true, true, true],
    [1, true, true],
    [' yes ', true, false],
    ['YES', true, true],
    ['Active', true, false],
    ['true', true, true],
    ['false', false, false],
    [0, false, false],
    [2, false, false],
    [false, false, false],
  ])('%j: listed active %s, ticked %s', (value, listed, ticked) => {
    expect(isDoctorActive(value)).toBe(listed)
    expect(toBoolean(value)).toBe(ticked)
  })

  it('opens an empty title as "Dr."', () => {
    expect(formOf({ ref_title: '', ref_first_name: 'Ravi', active: '' })).toMatchObject({ title: 'Dr.', first_name: 'Ravi', activeOption: false })
  })
})

describe('patient deletion confirmation', () => {
  it('escapes the name and lists the cases in ascending order', () => {
    const body = patientDeletionText(4, '<b>& Co', [4, 9, 12])
    expect(body).toContain('<b>&lt;b&gt;&amp; Co</b> (ID: #4)?')
    expect(body).toContain('<b>AND ALL 3 registered case(s)</b> (Case #4, #9, #12)')
    expect(patientDeletionText(9, 'Anita', [])).toContain('<b>⚠️ Permanent Deletion</b><br/>This patient has no registered cases.')
  })
})
