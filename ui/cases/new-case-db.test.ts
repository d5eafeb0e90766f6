// The New Case form's checks and its item picker on a real seed database through the page host.
import { createApp, type Component } from 'vue'
import ElementPlus from 'element-plus'
import { getActivePinia } from 'pinia'
import { describe, expect, it, vi } from 'vitest'
import { dbExecute, dbSelect } from '../core/db'
import { once, useSeedDatabase } from '../testing/seed-copy'
import { formRecord, type GeneratedRate } from '../testing/laboratory'
import { failNextCall } from '../testing/pagehost'
import { getRateWithoutTest } from '@/catalogue'
import { saveCaseModification, saveCaseRegistration } from './case-saving'
import { updateCaseStatus } from './writers'
import { CANCELLED_CASE, NO_ITEMS, checkGenderCompatibility, getZeroFeeRateSelections } from './new-case'
import { prioritizeLabInvestigations } from './item-picker'
import { freshCaseLabSelectedRates, useCaseMoney } from './case-money-store'
import TestComp from './TestComp.vue'
import { LIMIT } from '../testing/limits.mjs'

useSeedDatabase()

const fixture = once(async () => {
  const rate = async (name: string, price: number | null, labType: string, forGender = 'Both'): Promise<GeneratedRate> => {
    const { lastInsertId } = await dbExecute('INSERT INTO rate (rate_test_name, rate, lab_type, for_gender) VALUES (?, ?, ?, ?)', [name, price, labType, forGender])
    return { rateid: lastInsertId, rate: price ?? 0, lab_type: labType }
  }
  return {
    semen: await rate('Semen Analysis', 400, 'lab'),
    semenFemale: await rate('Semen Analysis (female list)', 400, 'lab', 'Female'),
    ferritin: await rate('Ferritin', 300, 'lab'),
    free: await rate('Free screening', 0, 'lab'),
    scan: await rate('USG pelvis', 800, 'usg'),
    unpriced: await rate('USG unpriced', null, 'usg'),
  }
})

const recordOf = (items: GeneratedRate[]) => formRecord(items, 0)

describe('checks that read the price lists', () => {
  it.each([
    ['Female', 'semen', ['Semen Analysis']],
    ['Female', 'semenFemale', []],
    ['Male', 'semenFemale', ['Semen Analysis (female list)']],
    ['Other', 'semen', []],
  ] as const)('a %s patient with %s', async (sex, item, names) => {
    const rates = await fixture()
    expect(await checkGenderCompatibility(sex, recordOf([rates[item], rates.ferritin]))).toEqual(names)
  })

  it('names the picks priced 0 in the lists, empty prices included', async () => {
    const rates = await fixture()
    const items = await getZeroFeeRateSelections(recordOf([rates.ferritin, rates.free, rates.scan, rates.unpriced]))
    expect(items).toEqual([{ label: 'TEST/PANEL/PACKAGE', name: 'Free screening' }, { label: 'USG', name: 'USG unpriced' }])
  })

  it('orders the lab list with the built-in items first', async () => {
    const ids = prioritizeLabInvestigations(await getRateWithoutTest('lab')).map((row) => Number(row.rateid))
    expect(ids.slice(0, 6)).toEqual([340, 341, 343, 344, 345, 342])
  })
})

describe('refused modifications', () => {
  const TABLES = ['case_table', 'case_lab', 'case_lab_pay', 'case_pay_history', 'activity']
  const contents = async () => Promise.all(TABLES.map((table) => dbSelect(`SELECT * FROM ${table} ORDER BY rowid`)))
  const operator = { userid: 1, username: 'admin', role: 'admin' }

  it.each([
    ['a case cancelled after the form loaded it', true, false, CANCELLED_CASE],
    ['an update that removes every item', false, true, NO_ITEMS],
  ])('%s writes nothing', async (_label, cancel, removeAll, message) => {
    const rates = await fixture()
    const { case_id } = await saveCaseRegistration({
      patient: { first_name: 'Ravi', sex: 'Male', years: 45 }, refer_id: 1, collection_charges: 0,
      caseLabSelectedRates: recordOf([rates.ferritin, rates.scan]), amountReceived: 1100, paymentMode: 'cash', operator,
    })
    if (cancel) await updateCaseStatus(case_id, 'cancelled')
    const before = await contents()
    const record = removeAll ? freshCaseLabSelectedRates() : recordOf([rates.ferritin])
    await expect(
      saveCaseModification({ case_id, refer_id: 1, collection_charges: 0, caseLabSelectedRates: record, amountReceived: 0, paymentMode: 'cash', operator }),
    ).rejects.toThrow(message)
    expect(await contents()).toEqual(before)
  })

  // Counted as 0, the paid amount would be booked again as new income.
  it.each([
    ['what its items hold', 'SUM(paid) AS sum_paid'],
    ['its collection', 'AS total_collection'],
  ])('a failed read of %s aborts the update and writes nothing', async (_label, query) => {
    const rates = await fixture()
    const { case_id } = await saveCaseRegistration({
      patient: { first_name: 'Mira', sex: 'Female', years: 30 }, refer_id: 1, collection_charges: 50,
      caseLabSelectedRates: recordOf([rates.ferritin, rates.scan]), amountReceived: 1150, paymentMode: 'cash', operator,
    })
    const before = await contents()
    failNextCall((cmd, args) => cmd === 'plugin:sql|select' && String(args.query).includes(query), 'disk I/O error')
    await expect(
      saveCaseModification({ case_id, refer_id: 1, collection_charges: 50, caseLabSelectedRates: recordOf([rates.ferritin, rates.scan]), amountReceived: 0, paymentMode: 'cash', operator }),
    ).rejects.toMatch('disk I/O error')
    expect(await contents()).toEqual(before)
  })
})

describe('the item picker', () => {
  function mount(component: Component, props: Record<string, unknown>) {
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(component, props)
    app.use(getActivePinia()!).use(ElementPlus)
    app.mount(element)
    return { element, unmount: () => (app.unmount(), element.remove()) }
  }
  const labEntry = () => useCaseMoney().caseLabSelectedRates.payment[0]

  it('prices a booked item at its snapshot and starts from the stored discount', async () => {
    const { ferritin } = await fixture()
    const store = useCaseMoney()
    store.setCaseLabSelectedRates(freshCaseLabSelectedRates())
    const picker = mount(TestComp, {
      labType: 'lab',
      labData: [{ rateid: ferritin.rateid, applied_rate: 250 }],
      labPay: [{ lab_type: 'lab', paid: 100, discount: 20 }],
    })
    try {
      await vi.waitFor(() => expect(picker.element.textContent).toContain('Total Rs: 250, Due: 0'), { timeout: LIMIT.step })
      expect(picker.element.textContent).toContain('Ferritin (Rs. 250)')
      expect(labEntry()).toMatchObject({ amounttobepaid: 250, discount: 20, paid: 230 })
      expect(store.caseLabSelectedRates.ratelist_lab).toEqual([String(ferritin.rateid)])
    } finally {
      picker.unmount()
    }
  })

  it.each([
    ['a discount above the total', 'section-discount', '900', { discount: 250, paid: 0 }, ['250', '0']],
    ['a paid amount above the need', 'section-paid', '999', { discount: 0, paid: 250 }, ['0', '250']],
    ['a paid amount with a fraction', 'section-paid', '12.7', { discount: 0, paid: 12 }, ['0', '12']],
  ])('keeps %s within the section', async (_label, field, typed, entry, shown) => {
    const { ferritin } = await fixture()
    useCaseMoney().setCaseLabSelectedRates(freshCaseLabSelectedRates())
    const picker = mount(TestComp, { labType: 'lab', labData: [{ rateid: ferritin.rateid, applied_rate: 250 }] })
    const input = (name: string) => picker.element.querySelector(`input[data-test=${name}]`) as HTMLInputElement
    try {
      await vi.waitFor(() => expect(picker.element.textContent).toContain('Total Rs: 250, Due: 0'), { timeout: LIMIT.step })
      input(field).value = typed
      input(field).dispatchEvent(new Event('input'))
      await vi.waitFor(() => expect(labEntry()).toMatchObject({ amounttobepaid: 250, ...entry }), { timeout: LIMIT.step })
      await vi.waitFor(() => expect([input('section-discount').value, input('section-paid').value]).toEqual(shown), { timeout: LIMIT.step })
    } finally {
      picker.unmount()
    }
  })

  it('restores its pick from the store and prices it at the current rate', async () => {
    const { ferritin } = await fixture()
    const store = useCaseMoney()
    store.setCaseLabSelectedRates(freshCaseLabSelectedRates())
    store.setRateList({ labtype: 'lab', rateid: [`${ferritin.rateid}-250`] as unknown as string })
    const picker = mount(TestComp, { labType: 'lab' })
    try {
      await vi.waitFor(() => expect(picker.element.textContent).toContain('Total Rs: 300, Due: 0'), { timeout: LIMIT.step })
      expect(labEntry()).toMatchObject({ amounttobepaid: 300, discount: 0, paid: 300 })
    } finally {
      picker.unmount()
    }
  })
})

