// The money rules of a case: one function per rule, plain numbers in and out. The store, the
// New Case form, the case writers, the bill and the lists call these; none does its own sums.

import { leadingWholeAmount } from '../core/amount'
import { DEPARTMENTS, type Department } from '../core/departments'

export { DEPARTMENTS, type Department }

export interface MoneyEntry {
  labtype: string
  amounttobepaid: number | string
  discount: number | string
  paid: number | string
}

// A picked-items list as the store holds it: rate ids as texts, either a list or comma-joined.
export type RateList = string | Array<string | number> | null | undefined

// ---- Whole amounts ------------------------------------------------------------------------

// The leading whole amount where an empty or unreadable value counts as 0.
export function wholeAmount(value: unknown): number {
  const whole = leadingWholeAmount(value)
  return Number.isNaN(whole) ? 0 : whole
}

// A typed amount is acceptable when empty or when it begins with a whole number.
export function isAmountText(value: unknown): boolean {
  const text = String(value ?? '')
  return text.trim() === '' || !Number.isNaN(leadingWholeAmount(text))
}

// The store's sums: each value by its leading whole amount; one unreadable value spoils the sum.
export function storeSum(entries: MoneyEntry[], field: 'amounttobepaid' | 'discount' | 'paid'): number {
  return entries.reduce((sum, entry) => sum + leadingWholeAmount(entry[field]), 0)
}

// The form's watched sums: unreadable values are skipped.
export function watchedSum(entries: MoneyEntry[], field: 'amounttobepaid' | 'discount' | 'paid'): number {
  return entries.reduce((sum, entry) => sum + wholeAmount(entry[field]), 0)
}

// Money in paise, for the amounts a page computes and shows (the rule lives with the amounts).
export { roundMoney } from '../core/amount'

// ---- The form's totals --------------------------------------------------------------------

// Total of the case as the form shows it: the departments' totals and the collection charge.
export function caseTotal(entries: MoneyEntry[], collectionCharges: unknown): number {
  return watchedSum(entries, 'amounttobepaid') + wholeAmount(collectionCharges)
}

// What the departments still need after their discounts: the items' share of the total.
export function itemsNeed(entries: MoneyEntry[]): number {
  return watchedSum(entries, 'amounttobepaid') - watchedSum(entries, 'discount')
}

export interface ReceivedOrRefund {
  amountreceived: number
  refund: number
}

// The amount received or the refund that the departments' paid amounts call for.
export function generateTotalAmount(input: {
  sumPaid: number
  collectionCharges: unknown
  advance: number
  modifying: boolean
}): ReceivedOrRefund {
  if (input.modifying) return { amountreceived: 0, refund: 0 }
  const x = input.sumPaid + wholeAmount(input.collectionCharges) - wholeAmount(input.advance)
  return x > 0 ? { amountreceived: x, refund: 0 } : { amountreceived: 0, refund: x < 0 ? -x : 0 }
}

// The balance under the amount received, and the refund: the money already held above what
// the case now needs. An amount typed above the need is no refund but a typing slip, which the
// payment checks refuse while the field stays open to correct it.
export function balance(input: { total: number; inputDiscount: unknown; advance: unknown; amountreceived: unknown }): {
  balance: number
  refund: number
} {
  const need = input.total - wholeAmount(input.inputDiscount)
  const held = wholeAmount(input.advance)
  return { balance: need - held - wholeAmount(input.amountreceived), refund: Math.max(0, held - need) }
}

// ---- Spreading a total discount -------------------------------------------------------------

// Rounds halves up (2.5 gives 3, -2.5 gives -2), as the shares are rounded.
function roundHalfUp(value: number): number {
  return Math.floor(value + 0.5)
}

// Spreads the typed discount over the departments in proportion to their totals; the last
// department with a total takes the remainder (which may be negative after rounding up).
export function spreadDiscount<E extends MoneyEntry>(
  entries: E[],
  input: { inputDiscount: unknown; collectionCharges: unknown; advance: unknown },
): { entries: E[] } & ReceivedOrRefund {
  const typed = leadingWholeAmount(input.inputDiscount)
  const t = String(input.inputDiscount ?? '').trim() !== '' && typed >= 0 ? typed : 0
  const totals = entries.map((entry) => wholeAmount(entry.amounttobepaid))
  const s = totals.reduce((sum, u) => sum + u, 0)
  let lastWithTotal = -1
  totals.forEach((u, i) => {
    if (u > 0) lastWithTotal = i
  })
  let rest = t
  const spread = entries.map((entry, i) => {
    const u = totals[i]
    let share = 0
    if (s > 0 && u > 0) {
      share = i === lastWithTotal ? Math.min(u, rest) : Math.min(u, roundHalfUp((t * u) / s))
      if (i !== lastWithTotal) rest -= share
    }
    return { ...entry, discount: share, paid: Math.max(0, u - share) }
  })
  const open = s - t + wholeAmount(input.collectionCharges)
  const advance = wholeAmount(input.advance)
  const received = advance > open ? { refund: advance - open, amountreceived: 0 } : { refund: 0, amountreceived: Math.max(0, open - advance) }
  return { entries: spread, ...received }
}

// ---- Allocation of the money received ---------------------------------------------------------

// The money for the items: what is held and received, after the collection charge.
export function allocationAmount(input: { advance: unknown; amountreceived: unknown; collectionCharges: unknown }): number {
  return Math.max(0, wholeAmount(input.advance) + wholeAmount(input.amountreceived) - wholeAmount(input.collectionCharges))
}

// Fills the departments' needs in the fixed order; what is left over is credited nowhere.
export function allocate<E extends MoneyEntry>(entries: E[], amount: unknown): E[] {
  let rest = Number.isNaN(Number(amount)) ? 0 : Number(amount)
  return entries.map((entry) => {
    const need = leadingWholeAmount(entry.amounttobepaid) - leadingWholeAmount(entry.discount)
    let paid: number
    if (Number.isNaN(need)) paid = 0
    else if (need > rest) {
      paid = rest
      rest = 0
    } else {
      paid = need
      rest -= need
    }
    return { ...entry, paid }
  })
}

// ---- Checks before a save --------------------------------------------------------------------

// Whether the discount and the amount received fit the total; the message when they do not.
export function validatePaymentTotals(input: { total: number; discount: unknown; advance: unknown; amountReceived: unknown }): string | null {
  const e = input.total
  const t = wholeAmount(input.discount)
  const v = wholeAmount(input.advance)
  const a = wholeAmount(input.amountReceived)
  if (t > e) return `Discount (${t}) cannot exceed the total amount (${e}).`
  const r = e - t - v
  if (r > 0 && a > r) return `Amount received (${a}) cannot exceed the remaining balance (${r}).`
  if (r <= 0 && a > 0) return 'A refund is due. Amount received must be 0.'
  return null
}

// ---- Bookings of a save and of an update ---------------------------------------------------------

// A new case's money received pays the collection charge first and the items with the rest.
export function saveSplit(input: { collectionCharges: unknown; amountReceived: unknown }): { income: number; collection: number } {
  const m = wholeAmount(input.collectionCharges)
  const g = wholeAmount(input.amountReceived)
  return { income: Math.max(0, g - m), collection: Math.max(0, Math.min(g, m)) }
}

export interface UpdateBookings {
  collection_refund: number
  refund: number
  collection: number
  income: number
  // Money of the items after the update, to be spread over the departments.
  itemMoney: number
  // Received money that nothing owed could take (the checks before an update prevent it).
  unbooked: number
}

// A modification books only money that moves: what was collected above the new charge and
// what was paid for items above their new need go back; what is owed, the charge first, is
// paid from the money received and from those refunds before they leave the till.
export function updateBookings(input: {
  itemsPaid: number
  collected: number
  collectionCharges: unknown
  itemsNeed: number
  amountReceived: unknown
}): UpdateBookings {
  const charge = wholeAmount(input.collectionCharges)
  const collectionRefund = Math.max(0, input.collected - charge)
  const refund = Math.max(0, input.itemsPaid - input.itemsNeed)
  let till = Math.max(0, wholeAmount(input.amountReceived)) + collectionRefund + refund
  const collection = Math.min(Math.max(0, charge - input.collected), till)
  till -= collection
  const income = Math.min(Math.max(0, input.itemsNeed - input.itemsPaid), till)
  till -= income
  const handedBack = collectionRefund + refund
  return {
    collection_refund: collectionRefund,
    refund,
    collection,
    income,
    itemMoney: input.itemsPaid - refund + income,
    unbooked: Math.max(0, till - handedBack),
  }
}

// The status a stored case gets from its due.
export function statusForDue(due: number): 'due' | 'no due' {
  return due > 0 ? 'due' : 'no due'
}

// ---- Case totals from stored items ------------------------------------------------------------

export interface PricedItem {
  lab_type: string | null
  price: number | string | null
}

// The case total: each department's item prices summed, then cut to the integer, as the
// form counts them; the due, the lists' status, the bill and the settlement all use it.
export function itemsTotal(items: PricedItem[]): number {
  const perDepartment = new Map<string, number>()
  for (const item of items) {
    const key = String(item.lab_type ?? '')
    perDepartment.set(key, (perDepartment.get(key) ?? 0) + (Number(item.price) || 0))
  }
  let total = 0
  for (const sum of perDepartment.values()) total += Math.trunc(sum)
  return total
}

// Due of one department's items: their total less its paid amount and discount.
export function departmentRowDue(input: { total: unknown; paid: unknown; discount: unknown }): number {
  return wholeAmount(input.total) - wholeAmount(input.paid) - wholeAmount(input.discount)
}

export interface CaseMoney {
  // The case total (each department's items cut to whole rupees) and the money rows' discount.
  total: unknown
  discount: unknown
  collection_charges: unknown
  // Received for the items (the larger of the payments' income less refunds and the money
  // rows' paid: the same money, recorded twice) and for the charge (collections less refunds).
  received: unknown
  collected: unknown
  case_status?: unknown
}

// The due of a case, the one figure every page shows and the settlement books: the total less
// the discount, plus the collection charge, less what was received; 0 once cancelled. The
// statements count it the same way (caseDueSql in core/db/case-sums).
export function caseDue(input: CaseMoney): number {
  if (input.case_status === 'cancelled') return 0
  return wholeAmount(input.total) - wholeAmount(input.discount) + wholeAmount(input.collection_charges) -
    wholeAmount(input.received) - wholeAmount(input.collected)
}

// ---- The bill ------------------------------------------------------------------------------

export interface PaymentRow {
  pay_type: string | null
  amount: number | string | null
}

export interface BillTotals {
  totalAmount: number
  discountCase: number
  grossPaid: number
  refundTotal: number
  amountPaidCase: number
  collectionCharge: number
  collectionRefund: number
  collectionNet: number
  grandReceived: number
  balance: number
  // Which summary rows the bill shows.
  rows: {
    discount: boolean
    collectionCharge: boolean
    refundTotal: boolean
    words: string | null
    balance: 'due' | 'paid' | null
  }
}

// Money going out: refunds of tests and of collection charges. Every page that signs or sums
// payments by direction reads it here.
export const OUTGOING_PAY_TYPES: readonly string[] = ['refund', 'collection_refund']
export const isOutgoing = (payType: unknown) => typeof payType === 'string' && OUTGOING_PAY_TYPES.includes(payType)

// Sums of the ledger by kind, each payment counted by its whole amount.
export function paymentSums(payments: PaymentRow[]): Record<'income' | 'refund' | 'collection' | 'collection_refund', number> {
  const sums = { income: 0, refund: 0, collection: 0, collection_refund: 0 }
  for (const payment of payments) {
    const kind = payment.pay_type as keyof typeof sums
    if (kind in sums) sums[kind] += wholeAmount(payment.amount)
  }
  return sums
}

// The bill's figures. What it prints adds up: Total Amount − Discount + Collection Charge (the
// charge the case bears) − Grand Received = Amount Due; Refund Total is the money handed back,
// already taken out of Grand Received.
export function billTotals(input: {
  itemsTotal: number
  discount: unknown
  collectionCharges: unknown
  payments: PaymentRow[]
  // The money rows' paid sum: it counts where the payments lack what the rows hold.
  rowsPaid?: unknown
  cancelled: boolean
}): BillTotals {
  const sums = paymentSums(input.payments)
  const totalAmount = input.itemsTotal
  const discountCase = wholeAmount(input.discount)
  const charge = wholeAmount(input.collectionCharges)
  const amountPaidCase = Math.max(sums.income - sums.refund, wholeAmount(input.rowsPaid))
  const collectionNet = sums.collection - sums.collection_refund
  const grandReceived = amountPaidCase + collectionNet
  const balanceDue = caseDue({
    total: totalAmount, discount: discountCase, collection_charges: charge, received: amountPaidCase, collected: collectionNet,
    case_status: input.cancelled ? 'cancelled' : null,
  })
  const words = numberToIndianWords(grandReceived)
  return {
    totalAmount,
    discountCase,
    grossPaid: sums.income,
    refundTotal: sums.refund,
    amountPaidCase,
    collectionCharge: charge,
    collectionRefund: sums.collection_refund,
    collectionNet,
    grandReceived,
    balance: balanceDue,
    rows: {
      discount: discountCase > 0,
      collectionCharge: charge > 0,
      refundTotal: sums.refund + sums.collection_refund > 0,
      words: words === 'Zero' ? null : words,
      balance: input.cancelled || balanceDue < 0 ? null : balanceDue > 0 ? 'due' : 'paid',
    },
  }
}

const UNITS = ['', 'One', 'Two', 'Three', 'Four', 'Five', 'Six', 'Seven', 'Eight', 'Nine', 'Ten', 'Eleven', 'Twelve',
  'Thirteen', 'Fourteen', 'Fifteen', 'Sixteen', 'Seventeen', 'Eighteen', 'Nineteen']
const TENS = ['', '', 'Twenty', 'Thirty', 'Forty', 'Fifty', 'Sixty', 'Seventy', 'Eighty', 'Ninety']

function belowHundred(n: number): string {
  if (n < 20) return UNITS[n]
  const unit = n % 10
  return unit === 0 ? TENS[Math.floor(n / 10)] : `${TENS[Math.floor(n / 10)]} ${UNITS[unit]}`
}

function belowThousand(n: number): string {
  if (n < 100) return belowHundred(n)
  const rest = n % 100
  const hundreds = `${UNITS[Math.floor(n / 100)]} Hundred`
  return rest === 0 ? hundreds : `${hundreds} ${belowHundred(rest)}`
}

// A whole amount in words with Indian grouping (Thousand, Lakh, Crore); at most nine digits.
export function numberToIndianWords(value: number): string {
  const n = Math.trunc(value)
  if (n === 0) return 'Zero'
  if (n < 0) return `Minus ${numberToIndianWords(-n)}`
  const digits = String(n).slice(-9)
  const groups: Array<[string, string]> = [
    [digits.slice(0, -7), 'Crore'],
    [digits.slice(-7, -5), 'Lakh'],
    [digits.slice(-5, -3), 'Thousand'],
    [digits.slice(-3), ''],
  ]
  const words: string[] = []
  for (const [text, name] of groups) {
    const group = Number(text || '0')
    if (group === 0) continue
    words.push(name ? `${belowThousand(group)} ${name}` : belowThousand(group))
  }
  return words.join(' ')
}

// ---- Cancellation and settlement ---------------------------------------------------------------

export type CollectionRefundMode = 'full' | 'manual' | 'none' | string

// The collection refund of a cancellation: the option's mode, else the setting, else "full".
export function cancelCollectionRefund(input: {
  mode?: CollectionRefundMode | null
  setting?: CollectionRefundMode | null
  manualAmount?: unknown
  collections: unknown
  collectionRefunds: unknown
}): number {
  const collected = Math.max(0, wholeAmount(input.collections) - wholeAmount(input.collectionRefunds))
  const mode = input.mode || input.setting || 'full'
  if (mode === 'full') return collected
  if (mode === 'manual') return Math.min(collected, Math.max(0, wholeAmount(input.manualAmount)))
  return 0
}

export interface SettlementRow {
  lab_type: string
  price: number
  paid: number | string
  discount: number | string
}

// Settles every department's due at once: owing departments rise by their due; the excess of
// overpaid ones goes to them, in department order, as far as the owing need it; only the
// rest is booked as income, so the sum of paid moves by exactly the income. `total` is the
// sum of the dues (owed less overpaid), which may be 0 or negative.
export function settlement(rows: SettlementRow[]): { income: number; total: number; paid: number[] } {
  const dues = rows.map((row) => Math.trunc(row.price) - wholeAmount(row.paid) - wholeAmount(row.discount))
  const owed = dues.reduce((sum, due) => sum + Math.max(0, due), 0)
  const total = dues.reduce((sum, due) => sum + due, 0)
  const paid = rows.map((row, i) => (Number(row.paid) || 0) + Math.max(0, dues[i]))
  let transfer = Math.min(owed, owed - total)
  for (const i of inDepartmentOrder(rows)) {
    if (transfer <= 0) break
    if (dues[i] >= 0) continue
    const fall = Math.min(-dues[i], transfer)
    paid[i] -= fall
    transfer -= fall
  }
  return { income: Math.max(0, total), total, paid }
}

// Money received for the items that the money rows do not hold (a department's row went
// missing) is credited to the departments still owing, in department order, each up to its
// due; what is left goes to the last department with items, so the rows hold what came in.
export function creditUnheld(rows: SettlementRow[], amount: number): SettlementRow[] {
  let rest = Math.max(0, Math.trunc(amount))
  const paid = rows.map((row) => Number(row.paid) || 0)
  for (const i of inDepartmentOrder(rows)) {
    if (rest <= 0) break
    const due = Math.trunc(rows[i].price) - wholeAmount(paid[i]) - wholeAmount(rows[i].discount)
    const credit = Math.min(rest, Math.max(0, due))
    paid[i] += credit
    rest -= credit
  }
  const order = inDepartmentOrder(rows).filter((i) => rows[i].price > 0)
  if (rest > 0 && order.length > 0) paid[order[order.length - 1]] += rest
  return rows.map((row, i) => ({ ...row, paid: paid[i] }))
}

// Row positions by the department order; unknown departments last, each group as given.
function inDepartmentOrder(rows: Array<{ lab_type: string }>): number[] {
  const rank = (i: number) => {
    const at = (DEPARTMENTS as readonly string[]).indexOf(String(rows[i].lab_type ?? '').toLowerCase())
    return at === -1 ? DEPARTMENTS.length : at
  }
  return rows.map((_, i) => i).sort((a, b) => rank(a) - rank(b) || a - b)
}

// ---- Picked items ---------------------------------------------------------------------------

// The rate ids of a picked-items list: each entry's part before its first "-".
export function rateIdsOf(list: RateList): number[] {
  const entries = Array.isArray(list) ? list : String(list ?? '').split(',')
  const ids: number[] = []
  for (const entry of entries) {
    const text = String(entry ?? '').trim()
    if (text === '') continue
    const id = leadingWholeAmount(text.split('-')[0])
    if (!Number.isNaN(id)) ids.push(id)
  }
  return ids
}
