// The New Case form's money in hand: one entry per department (its need, discount and paid
// amount) and the picked rate ids of each. The arithmetic is the money module's.
import { computed, ref } from 'vue'
import { defineStore } from 'pinia'
import { useStore } from '../core/store'
import { allocate, DEPARTMENTS, storeSum, wholeAmount, type Department } from './money'

export interface DepartmentPayment {
  labtype: Department
  paid: number | string
  discount: number | string
  amounttobepaid: number | string
}

export type CaseLabSelectedRates = { payment: DepartmentPayment[] } & Record<`ratelist_${Department}`, string>

export function freshCaseLabSelectedRates(): CaseLabSelectedRates {
  const record: Record<string, unknown> = {
    payment: DEPARTMENTS.map((labtype) => ({ labtype, paid: 0, discount: 0, amounttobepaid: 0 })),
  }
  for (const department of DEPARTMENTS) record[`ratelist_${department}`] = ''
  return record as CaseLabSelectedRates
}

// A department name outside the eight finds no entry, so the caller changes nothing.
function paymentOf(rates: CaseLabSelectedRates, lab: string): DepartmentPayment | undefined {
  return rates.payment.find((entry) => entry.labtype === lab)
}

export const useCaseMoney = defineStore('caseMoney', () => {
  const caseLabSelectedRates = ref(freshCaseLabSelectedRates())
  const entryOf = (lab: string) => paymentOf(caseLabSelectedRates.value, lab)

  function setCaseLabSelectedRates(value: CaseLabSelectedRates) { caseLabSelectedRates.value = value }
  function setRateList({ labtype, rateid }: { labtype: string; rateid: string }) {
    if (entryOf(labtype)) caseLabSelectedRates.value[`ratelist_${labtype as Department}`] = rateid
  }
  function setTotalAmountToBePaid({ lab, amounttobepaid }: { lab: string; amounttobepaid: number | string }) {
    const entry = entryOf(lab)
    if (entry) entry.amounttobepaid = amounttobepaid
  }
  function setLabDiscount({ lab, discount }: { lab: string; discount: number | string }) {
    const entry = entryOf(lab)
    if (entry) entry.discount = wholeAmount(discount)
  }
  function setLabPaid({ lab, paid }: { lab: string; paid: number | string }) {
    const entry = entryOf(lab)
    if (entry) entry.paid = paid
  }
  function setRemovePayment(lab: string) {
    const entry = entryOf(lab)
    if (!entry) return
    entry.paid = 0
    entry.discount = 0
    entry.amounttobepaid = 0
    caseLabSelectedRates.value[`ratelist_${lab as Department}`] = ''
  }
  // Spreads an amount over the departments in order: earlier ones are paid in full first.
  function setAmountForCaseLabSelectedRates(amount: number | string) {
    caseLabSelectedRates.value.payment = allocate(caseLabSelectedRates.value.payment, amount)
  }

  // The case in hand is forgotten with the rest of the case data (a fresh case, a sign-out).
  useStore().$onAction(({ name, after }) => {
    if (name === 'resetCaseData') after(() => setCaseLabSelectedRates(freshCaseLabSelectedRates()))
  })

  return {
    caseLabSelectedRates,
    getCaseLabSelectedRates: computed(() => caseLabSelectedRates.value),
    getTotalDiscount: computed(() => storeSum(caseLabSelectedRates.value.payment, 'discount')),
    getTotalAmount: computed(() => storeSum(caseLabSelectedRates.value.payment, 'paid')),
    getAllAmountToBePaid: computed(() => storeSum(caseLabSelectedRates.value.payment, 'amounttobepaid')),
    setCaseLabSelectedRates, setRateList, setTotalAmountToBePaid, setLabDiscount, setLabPaid, setRemovePayment, setAmountForCaseLabSelectedRates,
  }
})
