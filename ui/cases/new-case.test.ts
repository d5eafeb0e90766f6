// The New Case form's own rules and its item picker's, with tables of cases.
import { describe, expect, it } from 'vitest'
import {
  amountFieldProblem, discountTypeProblem, formMode, genderConflicts, getValidationMessage, getZeroFeeRateSelections, NEGATIVE_BALANCE, NO_DISCOUNT_RIGHT,
  NO_DISCOUNT_TYPE, NO_ITEMS, NO_MODIFY_RIGHT, referrerLabel, saveProblem, updateProblem, ZERO_FEES, zeroFeeMessage, type CaseCheckFacts,
  type SaveCheckForm, type UpdateCheckForm,
} from './new-case'
import { boundDiscount, boundPaid, getEffectiveRate, optionLabel, prioritizeLabInvestigations, promptedRate, sectionLabel, sectionTotal } from './item-picker'
import { freshCaseLabSelectedRates } from './case-money-store'

describe('the lab order of the picker', () => {
  it('puts 340, 341, 343, 344, 345, 342 first and keeps the delivered order for the rest', () => {
    const delivered = [900, 342, 12, 345, 344, 343, 7, 341, 340].map((rateid) => ({ rateid, rate_test_name: `Item ${rateid}` }))
    expect(prioritizeLabInvestigations(delivered).map((row) => row.rateid)).toEqual([340, 341, 343, 344, 345, 342, 900, 12, 7])
  })

  it.each([
    ['CBC (New) with ESR', 1],
    ['  lipid profile (new)', 2],
    ['Kidney Function Test (New)', 3],
    ['urine routine examination (new) 2', 4],
    ['Liver function test (NEW)', 5],
    ['Total Lipid', 6],
    ['Total lipid panel', 9999],
    ['CBC (Basic)', 9999],
  ])('a name %j has key %d', (name, key) => {
    const items = [{ rateid: 1, rate_test_name: 'Other' }, { rateid: 2, rate_test_name: name }]
    const sorted = prioritizeLabInvestigations(items).map((row) => row.rateid)
    expect(sorted).toEqual(key === 9999 ? [1, 2] : [2, 1])
  })

  it('gives an empty list for a value that is not a list', () => {
    expect(prioritizeLabInvestigations(null)).toEqual([])
  })
})

describe('the price of an item in a section', () => {
  const item = { rateid: 77, rate_test_name: 'Ferritin', rate: 300 }
  it.each([
    ['a new case', [], 300],
    ['a booked snapshot', [{ rateid: '77', applied_rate: 250 }], 250],
    ['an empty snapshot', [{ rateid: 77, applied_rate: '' }], 300],
    ['a snapshot that is no number', [{ rateid: 77, applied_rate: 'x' }], 300],
    ['another item booked', [{ rateid: 78, applied_rate: 10 }], 300],
  ])('%s', (_label, labData, price) => {
    expect(getEffectiveRate(item, labData)).toBe(price)
    expect(optionLabel(item, labData)).toBe(`Ferritin (Rs. ${price})`)
  })

  it('sums the picked items found in the list; unknown ids add nothing', () => {
    const items = [item, { rateid: 80, rate_test_name: 'TSH', rate: 99.5 }, { rateid: 81, rate_test_name: 'Free', rate: null }]
    expect(sectionTotal(['77', '80', '81', '999'], items, [{ rateid: 77, applied_rate: 250 }])).toBe(349.5)
  })

  it.each([
    ['lab', 'Lab Investigations'],
    [' ECG ', 'ECG Investigations'],
    ['dental', 'Unknown (dental)'],
  ])('labels %j as %j', (type, label) => expect(sectionLabel(type)).toBe(label))
})

describe('the bounds of a section', () => {
  it.each([
    ['12.7', 500, 0, 12, false],
    ['600', 500, 100, 400, true],
    ['-5', 500, 0, 0, true],
    ['abc', 500, 0, 0, false],
    ['10', 0, 0, 0, true],
    ['1,250', 2000, 0, 1250, false],
  ])('paid %j of total %d with discount %d is %d', (typed, total, discount, amount, clamped) => {
    expect(boundPaid(typed, total, discount)).toEqual({ amount, clamped })
  })

  it.each([
    ['100', 500, { discount: 100, paid: 400 }],
    ['900', 500, { discount: 500, paid: 0 }],
    ['', 500, { discount: 0, paid: 500 }],
    ['-1', 500, null],
    ['1,250', 2000, { discount: 1250, paid: 750 }],
  ])('discount %j of total %d', (typed, total, result) => expect(boundDiscount(typed, total)).toEqual(result))

  it.each([
    ['120', 120],
    ['99.5abc', 99.5],
    ['1,250.50', 1250.5],
    ['0', null],
    ['-5', null],
    ['abc', null],
  ])('the prompt reads %j as %j', (typed, price) => expect(promptedRate(typed)).toBe(price))
})

describe('checks of the form', () => {
  it.each([
    [{ inputDiscount: '12x', amountreceived: '', collection_charges: 0 }, null],
    [{ inputDiscount: 'x', amountreceived: 'y', collection_charges: 'z' }, 'Discount must be a number'],
    [{ inputDiscount: 0, amountreceived: ' abc', collection_charges: 'z' }, 'Amount received must be a number'],
    [{ inputDiscount: '', amountreceived: '150.75', collection_charges: 'fifty' }, 'Collection charges must be a number'],
  ])('amounts %j', (fields, problem) => expect(amountFieldProblem(fields)).toBe(problem))

  it.each<[unknown, unknown, string | null]>([
    [50, '', NO_DISCOUNT_TYPE],
    ['50', null, NO_DISCOUNT_TYPE],
    ['1,250', undefined, NO_DISCOUNT_TYPE],
    [1, 'someone', NO_DISCOUNT_TYPE],
    [50, 'centre', null],
    ['50', 'referrer', null],
    [0, '', null],
    ['', '', null],
    ['-5', '', null],
    ['0.9', '', null],
  ])('a discount of %j with the type %j', (inputDiscount, discountType, problem) => {
    expect(discountTypeProblem({ inputDiscount, discountType })).toBe(problem)
  })

  it.each([
    ['listed errors first', { errors: [{ message: 'A' }], first_name: [{ message: 'B' }] }, 'A'],
    ['a failing field', { first_name: [{ message: 'First name is required' }] }, 'First name is required'],
    ['its own message', new Error('Broken'), 'Broken'],
    ['nothing', {}, 'fallback'],
    ['no value', undefined, 'fallback'],
  ])('the alert takes %s', (_label, failure, text) => expect(getValidationMessage(failure, 'fallback')).toBe(text))

  it.each([
    [{ addNewCaseOldPatient: true, patientId: 5, modifyCase: true }, 'oldPatient'],
    [{ addNewCaseOldPatient: true, patientId: 0, modifyCase: true }, 'modify'],
    [{ addNewCaseOldPatient: false, patientId: 5, modifyCase: false }, 'new'],
  ])('opens %j in mode %s', (store, mode) => expect(formMode(store)).toBe(mode))

  it('names a referrer by id and its five texts', () => {
    const row = { referrer_id: 4, ref_title: 'Dr.', ref_first_name: 'Asha', ref_last_name: 'Rao', degree: 'MD', ref_address: null }
    expect(referrerLabel(row)).toBe('ID-4, Dr. Asha Rao MD ')
  })
})

describe('the sex of the picked items', () => {
  const rows = [
    { rateid: 1, rate_test_name: 'Semen Analysis', for_gender: 'Both' },
    { rateid: 2, rate_test_name: 'Semen Analysis', for_gender: 'Female' },
    { rateid: 3, rate_test_name: 'PSA total', for_gender: '' },
    { rateid: 4, rate_test_name: 'Serum Prolactin', for_gender: 'any' },
    { rateid: 5, rate_test_name: 'CBC', for_gender: null },
    { rateid: 6, rate_test_name: 'Scrotal scan', for_gender: 'Male' },
  ]
  it.each([
    ['Female', [1], ['Semen Analysis']],
    ['female', [2], []],
    ['Female', [3, 5, 6, 99], ['PSA total', 'Scrotal scan']],
    ['Male', [4, 1, 5], ['Serum Prolactin']],
    ['Other', [1, 3, 4, 6], []],
    ['', [1], []],
  ])('%j with %j', (sex, ids, names) => expect(genderConflicts(sex, ids, rows)).toEqual(names))
})

describe('items priced 0', () => {
  it('names each zero-priced pick once with its department, and leaves unknown ids alone', async () => {
    const record = freshCaseLabSelectedRates()
    record.ratelist_lab = ['5', '5-0', '6', '404'] as unknown as string
    record.ratelist_usg = ['7'] as unknown as string
    const lists: Record<string, Array<Record<string, unknown>>> = {
      lab: [{ rateid: 5, rate_test_name: 'Free test', rate: 0 }, { rateid: 6, rate_test_name: 'Paid', rate: 100 }],
      usg: [{ rateid: 7, rate_test_name: '', rate: null }],
    }
    const loaded: string[] = []
    const load = async (department: string) => (loaded.push(department), lists[department] ?? [])
    const items = await getZeroFeeRateSelections(record, load)
    expect(items).toEqual([{ label: 'TEST/PANEL/PACKAGE', name: 'Free test' }, { label: 'USG', name: 'Rate ID 7' }])
    expect(loaded).toEqual(['lab', 'usg'])
    expect(zeroFeeMessage(items)).toBe(
      'Fee rate is 0 for the following selected items:\n\n1. TEST/PANEL/PACKAGE: Free test\n2. USG: Rate ID 7\n\nPlease update fee rate before creating the case.',
    )
  })
})

describe('the checks of Save and Update', () => {
  // A case that passes every check: one lab item of 500, paid in full, a male patient.
  function pickedLab() {
    const record = freshCaseLabSelectedRates()
    record.ratelist_lab = ['5'] as unknown as string
    return record
  }
  const payment = { inputDiscount: 0 as unknown, amountreceived: 500 as unknown, collection_charges: 0 as unknown, discountType: '' as unknown }
  const saveForm = (): SaveCheckForm => ({ payment: { ...payment }, canDiscount: true, total: 500, advance: 0, record: pickedLab(), balance: 0 })
  const updateForm = (): UpdateCheckForm => ({ ...saveForm(), canModify: true, storedDiscount: 0 })

  interface Found { fields?: string | null; zeroFees?: number; sex?: string }
  // The facts as stubs that note which were asked for, in order.
  function factsOf(found: Found, asked: string[]): CaseCheckFacts {
    return {
      fields: async () => (asked.push('fields'), found.fields ?? null),
      zeroFees: async () => (asked.push('zeroFees'), Array.from({ length: found.zeroFees ?? 0 }, () => ({ label: 'USG', name: 'Free scan' }))),
      patientSex: async () => (asked.push('patientSex'), found.sex ?? 'Male'),
      sexConflicts: async (sex) => (asked.push('sexConflicts'), sex === 'Female' ? ['Semen Analysis'] : []),
    }
  }
  const allFacts = ['fields', 'zeroFees', 'patientSex', 'sexConflicts']
  const noItems = () => freshCaseLabSelectedRates()
  const sexMessage = 'The following test(s) are not applicable for Female patients: Semen Analysis'

  type Row = [string, Partial<SaveCheckForm>, Found, string | null, string[]]
  const badAmount = { payment: { ...payment, amountreceived: 'abc' } }
  const unpermittedDiscount = { canDiscount: false, payment: { ...payment, inputDiscount: 50, amountreceived: 450, discountType: 'centre' } }
  const discountAboveTotal = { payment: { ...payment, inputDiscount: 600, amountreceived: 0, discountType: 'centre' } }
  const untypedDiscount = { payment: { ...payment, inputDiscount: 50, amountreceived: 450 } }
  const untypedDiscountOverpaid = { payment: { ...payment, inputDiscount: 50, amountreceived: 600 } }

  it.each<Row>([
    ['a case that passes', {}, {}, null, allFacts],
    ['a failing field', {}, { fields: 'First name is required' }, 'First name is required', ['fields']],
    ['a failing field before a typed amount', badAmount, { fields: 'Please select a referrer' }, 'Please select a referrer', ['fields']],
    ['an amount that is no number', badAmount, {}, 'Amount received must be a number', ['fields']],
    ['an amount before the right to discount', { ...unpermittedDiscount, payment: { ...unpermittedDiscount.payment, collection_charges: 'x' } }, {}, 'Collection charges must be a number', ['fields']],
    ['a discount without the right', unpermittedDiscount, {}, NO_DISCOUNT_RIGHT, ['fields']],
    ['no discount without the right', { canDiscount: false }, {}, null, allFacts],
    ['the right to discount before zero prices', unpermittedDiscount, { zeroFees: 1 }, NO_DISCOUNT_RIGHT, ['fields']],
    ['an item priced 0', {}, { zeroFees: 2 }, ZERO_FEES, ['fields', 'zeroFees']],
    ['zero prices before the totals', discountAboveTotal, { zeroFees: 1 }, ZERO_FEES, ['fields', 'zeroFees']],
    ['a discount above the total', discountAboveTotal, {}, 'Discount (600) cannot exceed the total amount (500).', ['fields', 'zeroFees']],
    ['the totals before the discount type', untypedDiscountOverpaid, {}, 'Amount received (600) cannot exceed the remaining balance (450).', ['fields', 'zeroFees']],
    ['a discount without its type', untypedDiscount, {}, NO_DISCOUNT_TYPE, ['fields', 'zeroFees']],
    ['the discount type before the items', { ...untypedDiscount, record: noItems() }, {}, NO_DISCOUNT_TYPE, ['fields', 'zeroFees']],
    ['no item picked', { record: noItems(), payment: { ...payment, amountreceived: 0 }, total: 0 }, {}, NO_ITEMS, ['fields', 'zeroFees']],
    ['the items before the balance', { record: noItems(), payment: { ...payment, amountreceived: 0 }, total: 0, balance: -1 }, {}, NO_ITEMS, ['fields', 'zeroFees']],
    ['a balance below 0', { balance: -1 }, { sex: 'Female' }, NEGATIVE_BALANCE, ['fields', 'zeroFees']],
    ['an item not for the patient\'s sex', {}, { sex: 'Female' }, sexMessage, allFacts],
  ])('Save: %s', async (_label, change, found, problem, asked) => {
    const seen: string[] = []
    expect(await saveProblem({ ...saveForm(), ...change }, factsOf(found, seen))).toBe(problem)
    expect(seen).toEqual(asked)
  })

  type UpdateRow = [string, Partial<UpdateCheckForm>, Found, string | null, string[]]
  const keptDiscount = { canDiscount: false, storedDiscount: 50, payment: { ...payment, inputDiscount: 50, amountreceived: 450, discountType: 'referrer' } }

  it.each<UpdateRow>([
    ['a case that passes', {}, {}, null, allFacts],
    ['no right to modify, before the fields', { canModify: false }, { fields: 'Please select a referrer' }, NO_MODIFY_RIGHT, []],
    ['a failing field', {}, { fields: 'Please select a referrer' }, 'Please select a referrer', ['fields']],
    ['an amount that is no number', { payment: { ...payment, inputDiscount: '-' } }, {}, 'Discount must be a number', ['fields']],
    ['the stored discount kept without the right', keptDiscount, {}, null, allFacts],
    ['the stored discount changed without the right', { ...keptDiscount, payment: { ...keptDiscount.payment, inputDiscount: 0, amountreceived: 500 } }, {}, NO_DISCOUNT_RIGHT, ['fields']],
    ['an item priced 0', {}, { zeroFees: 1 }, ZERO_FEES, ['fields', 'zeroFees']],
    ['an advance that covers the total', { advance: 500 }, {}, 'A refund is due. Amount received must be 0.', ['fields', 'zeroFees']],
    ['a discount without its type', untypedDiscount, {}, NO_DISCOUNT_TYPE, ['fields', 'zeroFees']],
    ['every item removed', { record: noItems(), payment: { ...payment, amountreceived: 0 }, total: 0 }, {}, NO_ITEMS, ['fields', 'zeroFees']],
    ['an item not for the stored sex', {}, { sex: 'Female' }, sexMessage, allFacts],
  ])('Update: %s', async (_label, change, found, problem, asked) => {
    const seen: string[] = []
    expect(await updateProblem({ ...updateForm(), ...change }, factsOf(found, seen))).toBe(problem)
    expect(seen).toEqual(asked)
  })
})
