// The New Case form's money in hand, and its reset with the rest of the case data.
import { beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useStore } from '../core/store'
import { useCaseMoney } from './case-money-store'

beforeEach(() => setActivePinia(createPinia()))

describe('per-department money', () => {
  it('pays departments in order and records nothing of the rest', () => {
    const store = useCaseMoney()
    store.setTotalAmountToBePaid({ lab: 'lab', amounttobepaid: 500 })
    store.setTotalAmountToBePaid({ lab: 'usg', amounttobepaid: 300 })
    store.setLabDiscount({ lab: 'lab', discount: 100 })
    store.setAmountForCaseLabSelectedRates(600)
    const paid = () => store.caseLabSelectedRates.payment.slice(0, 2).map((p) => p.paid)
    expect(paid()).toEqual([400, 200])
    store.setAmountForCaseLabSelectedRates(1000)
    expect(paid()).toEqual([400, 300])
    expect(store.getTotalAmount).toBe(700)
  })

  it('sums integer parts of numbers and texts alike', () => {
    const store = useCaseMoney()
    store.setLabPaid({ lab: 'lab', paid: 200 })
    store.setLabPaid({ lab: 'xray', paid: '150' })
    store.setLabDiscount({ lab: 'usg', discount: '12.9' })
    expect(store.getTotalAmount).toBe(350)
    expect(store.getTotalDiscount).toBe(12)
  })

  it('ignores a department outside the eight and clears one on removal', () => {
    const store = useCaseMoney()
    store.setLabPaid({ lab: 'dental', paid: 50 })
    store.setRateList({ labtype: 'dental', rateid: '5-10' })
    expect(store.getTotalAmount).toBe(0)
    expect('ratelist_dental' in store.caseLabSelectedRates).toBe(false)
    store.setRateList({ labtype: 'ecg', rateid: '9-250' })
    store.setTotalAmountToBePaid({ lab: 'ecg', amounttobepaid: 250 })
    store.setRemovePayment('ecg')
    expect(store.caseLabSelectedRates.ratelist_ecg).toBe('')
    expect(store.getAllAmountToBePaid).toBe(0)
  })

  it('resetCaseData of the store clears the money of the case in hand', () => {
    const store = useStore()
    const money = useCaseMoney()
    vi.spyOn(console, 'log').mockImplementation(() => {})
    money.setLabPaid({ lab: 'lab', paid: 10 })
    money.setRateList({ labtype: 'lab', rateid: '5-10' })
    store.resetCaseData()
    expect(money.getTotalAmount).toBe(0)
    expect(money.caseLabSelectedRates.ratelist_lab).toBe('')
  })
})
