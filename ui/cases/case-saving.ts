// The New Case form's two write sequences. Each runs in one transaction, so a failure
// part-way leaves nothing of it; the amounts come from the money rules.
import { dbTransaction } from '../core/db'
import { addNewPatient, type NewPatientRecord } from '@/patients'
import {
  allocate, caseTotal, isAmountText, itemsNeed, saveSplit, statusForDue, updateBookings, validatePaymentTotals,
  watchedSum, wholeAmount, type MoneyEntry,
} from './money'
import {
  addCaseAmountforLabType, addNewCase, addPayment, addRateToCase, checkCaseStatus, checkDuePaymentForCase, collectedOfCase,
  paidOfCase, selectedRateIds, updateCaseStatus, updateCollectionCharges, updateDiscountPaidBy, updatePaymentMode,
  updateReferrerIdCase, type CaseMoneyRecord, type PaymentRecord, type Statements,
} from './writers'

export interface Operator {
  userid?: number | null
  username?: string | null
  role?: string | null
}

interface CaseForm {
  refer_id: number | string
  collection_charges: number | string
  caseLabSelectedRates: CaseMoneyRecord
  amountReceived: number | string
  paymentMode: string
  // "centre", "referrer" or empty when no payer was chosen.
  discountType?: string | null
  operator: Operator
}

export interface RegistrationInput extends CaseForm {
  // A new patient's fields, or the id of a stored patient.
  patient: NewPatientRecord | { patient_id: number }
}

export interface ModificationInput extends CaseForm {
  case_id: number
}

function operatorFields(operator: Operator) {
  return { id: operator.userid ?? 1, name: operator.username || 'admin', role: operator.role || 'admin' }
}

export const CANCELLED_CASE = 'A cancelled case cannot be modified.'
export const NO_ITEMS = 'At least one case is required for a valid case.'

const nowInSeconds = () => Math.floor(Date.now() / 1000) * 1000

// Typed amounts that are not whole numbers, and amounts that do not fit the total, are refused
// before anything is written.
function checkAmounts(form: CaseForm, advance: number): void {
  const typed: Array<[unknown, string]> = [
    [form.amountReceived, 'Amount received must be a number'],
    [form.collection_charges, 'Collection charges must be a number'],
  ]
  for (const [value, message] of typed) if (!isAmountText(value)) throw new Error(message)
  const entries = form.caseLabSelectedRates.payment
  const problem = validatePaymentTotals({
    total: caseTotal(entries, form.collection_charges),
    discount: watchedSum(entries, 'discount'),
    advance,
    amountReceived: form.amountReceived,
  })
  if (problem) throw new Error(problem)
}

// The entries with their paid amounts spread from the items' money.
function withPaid(record: CaseMoneyRecord, itemMoney: number): CaseMoneyRecord {
  return { ...record, payment: allocate(record.payment as MoneyEntry[], itemMoney) }
}

async function finishCase(tx: Statements, caseId: number, form: CaseForm): Promise<void> {
  await updateCaseStatus(caseId, statusForDue(await checkDuePaymentForCase(caseId, tx)), tx)
  if (form.discountType) await updateDiscountPaidBy(form.discountType, caseId, tx)
  await updatePaymentMode(form.paymentMode, caseId, tx)
}

// Registers a case: the patient when new, the case, its money rows, its items (which log the
// discount once the money rows exist), the payments, the status, the discount payer and mode.
export async function saveCaseRegistration(input: RegistrationInput): Promise<{ case_id: number; patient_id: number }> {
  checkAmounts(input, 0)
  const operator = operatorFields(input.operator)
  const split = saveSplit({ collectionCharges: input.collection_charges, amountReceived: input.amountReceived })
  return dbTransaction(async (tx) => {
    const patientId = 'patient_id' in input.patient
      ? Number(input.patient.patient_id)
      : (await addNewPatient(input.patient, tx)).lastInsertId
    const caseId = (
      await addNewCase(
        {
          patient_id: patientId,
          refer_id: input.refer_id,
          collection_charges: wholeAmount(input.collection_charges),
          created_by_user_id: operator.id,
          created_by_username: operator.name,
          created_by_role: operator.role,
        },
        tx,
      )
    ).lastInsertId
    const record = { case_id: caseId, caseLabSelectedRates: withPaid(input.caseLabSelectedRates, split.income) }
    await addCaseAmountforLabType(record, 'new', operator.id, tx)
    await addRateToCase(record, 'new', operator.id, tx)
    const payment = { case_id: caseId, pay_date_time: nowInSeconds(), mode: input.paymentMode, user_id: operator.id, received_by: operator.name }
    if (split.income > 0) await addPayment({ ...payment, pay_type: 'income', amount: split.income }, tx)
    if (split.collection > 0) await addPayment({ ...payment, pay_type: 'collection', amount: split.collection }, tx)
    await finishCase(tx, caseId, input)
    return { case_id: caseId, patient_id: patientId }
  })
}

// Writes a modified case. Only money that moves is booked (see updateBookings); the items'
// money is spread over the departments after the refunds and the income.
export async function saveCaseModification(input: ModificationInput): Promise<void> {
  const operator = operatorFields(input.operator)
  const caseId = Number(input.case_id)
  await dbTransaction(async (tx) => {
    // Read inside the transaction: a cancellation that landed after the form opened wins.
    if ((await checkCaseStatus(caseId, tx)) === 'cancelled') throw new Error(CANCELLED_CASE)
    // A case without items would leave every list.
    if (selectedRateIds(input.caseLabSelectedRates).length === 0) throw new Error(NO_ITEMS)
    const itemsPaid = wholeAmount(await paidOfCase(caseId, tx))
    const collected = wholeAmount(await collectedOfCase(caseId, tx))
    checkAmounts(input, Math.max(0, itemsPaid + collected))
    const bookings = updateBookings({
      itemsPaid,
      collected,
      collectionCharges: input.collection_charges,
      itemsNeed: itemsNeed(input.caseLabSelectedRates.payment),
      amountReceived: input.amountReceived,
    })
    const payment = { case_id: caseId, mode: input.paymentMode, user_id: operator.id, received_by: operator.name }
    const book = async (pay_type: PaymentRecord['pay_type'], amount: number, pay_date_time?: number) => {
      if (amount > 0) await addPayment({ ...payment, pay_type, amount, pay_date_time }, tx)
    }
    await updateReferrerIdCase({ case_id: caseId, refer_id: input.refer_id, userId: operator.id }, operator.id, tx)
    await updateCollectionCharges(caseId, wholeAmount(input.collection_charges), tx)
    await book('collection_refund', bookings.collection_refund)
    await book('collection', bookings.collection)
    const record = { case_id: caseId, caseLabSelectedRates: withPaid(input.caseLabSelectedRates, bookings.itemMoney) }
    await addRateToCase(record, 'update', operator.id, tx)
    await addCaseAmountforLabType(record, 'update', operator.id, tx)
    const stamped = nowInSeconds()
    await book('refund', bookings.refund, stamped)
    await book('income', bookings.income, stamped)
    await finishCase(tx, caseId, input)
  })
}
