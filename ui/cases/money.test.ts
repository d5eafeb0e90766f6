import { describe, expect, it } from 'vitest'
import {
  DEPARTMENTS, allocate, allocationAmount, balance, billTotals, cancelCollectionRefund, caseTotal, generateTotalAmount,
  isAmountText, itemsTotal, numberToIndianWords, rateIdsOf, saveSplit, settlement, spreadDiscount,
  storeSum, updateBookings, validatePaymentTotals, watchedSum, type MoneyEntry, type PaymentRow,
} from './money'

// Eight entries in department order from the totals of the first few.
function entries(...totals: Array<number | string>): MoneyEntry[] {
  return DEPARTMENTS.map((labtype, i) => ({ labtype, amounttobepaid: totals[i] ?? 0, discount: 0, paid: 0 }))
}
const field = (list: MoneyEntry[], name: 'discount' | 'paid', count: number) => list.slice(0, count).map((e) => e[name])

describe('whole amounts', () => {
  it.each([['', true], ['  12', true], ['-3', true], ['1,250', true], ['x12', false], ['.5', false], [' + ', false]])(
    'typed amount %j acceptable: %s', (text, ok) => expect(isAmountText(text)).toBe(ok))

  it('spoils the store sum with an unreadable value, skips it in the watched sum', () => {
    const list = entries(100, 'abc', 50.7)
    expect(storeSum(list, 'amounttobepaid')).toBeNaN()
    expect(watchedSum(list, 'amounttobepaid')).toBe(150)
    expect(caseTotal(list, '25')).toBe(175)
    expect(caseTotal(entries(99.5), '')).toBe(99)
  })
})

describe('spreading a total discount', () => {
  const none = { collectionCharges: 0, advance: 0 }
  it.each([
    ['10 over 100/100/100', [100, 100, 100], 10, [3, 3, 4], [97, 97, 96]],
    ['2 over 25 x 4, remainder -1', [25, 25, 25, 25], 2, [1, 1, 1, -1], [24, 24, 24, 26]],
    ['the last department with a total takes the rest', [100, 0, 100], 10, [5, 0, 5], [95, 0, 95]],
    ['more than the totals gives each at most its total', [100, 200], 500, [100, 200], [0, 0]],
    ['99.5 counts as 99', [99.5], 10, [10], [89]],
  ])('%s', (_label, totals, t, shares, paid) => {
    const spread = spreadDiscount(entries(...totals), { inputDiscount: t, ...none }).entries
    expect(field(spread, 'discount', totals.length)).toEqual(shares)
    expect(field(spread, 'paid', totals.length)).toEqual(paid)
    expect(field(spread, 'discount', 8).slice(totals.length).every((d) => d === 0)).toBe(true)
  })

  it.each([0, -5, '', 'abc'])('a discount of %j spreads nothing and leaves every total to pay', (t) => {
    const spread = spreadDiscount(entries(100, 50), { inputDiscount: t, ...none })
    expect(field(spread.entries, 'discount', 2)).toEqual([0, 0])
    expect(field(spread.entries, 'paid', 2)).toEqual([100, 50])
    expect(spread).toMatchObject({ amountreceived: 150, refund: 0 })
  })

  it('sets the amount received or the refund from what is open after the advance', () => {
    expect(spreadDiscount(entries(500), { inputDiscount: 100, collectionCharges: 50, advance: 200 })).toMatchObject({ amountreceived: 250, refund: 0 })
    expect(spreadDiscount(entries(500), { inputDiscount: 100, collectionCharges: 0, advance: 600 })).toMatchObject({ amountreceived: 0, refund: 200 })
  })
})

describe('allocation of the money received', () => {
  it.each([
    ['600 over 500/300', 600, 0, [500, 100, 0]],
    ['600 with a charge of 50', 600, 50, [500, 50, 0]],
    ['30 with a charge of 50', 30, 50, [0, 0, 0]],
    ['more than the need is credited nowhere', 2000, 0, [500, 300, 0]],
  ])('%s', (_label, received, charge, paid) => {
    const amount = allocationAmount({ advance: 0, amountreceived: received, collectionCharges: charge })
    expect(field(allocate(entries(500, 300), amount), 'paid', 3)).toEqual(paid)
  })

  it('fills the need after each discount, and an unreadable need gets 0', () => {
    const list = entries(500, 'x', 300)
    list[0].discount = 100
    expect(field(allocate(list, 700), 'paid', 3)).toEqual([400, 0, 300])
  })
})

describe('amount received, balance and the payment checks', () => {
  it.each([
    [{ sumPaid: 900, collectionCharges: 50, advance: 0, modifying: false }, { amountreceived: 950, refund: 0 }],
    [{ sumPaid: 900, collectionCharges: 0, advance: 1000, modifying: false }, { amountreceived: 0, refund: 100 }],
    [{ sumPaid: 900, collectionCharges: 50, advance: 0, modifying: true }, { amountreceived: 0, refund: 0 }],
  ])('generateTotalAmount %j', (input, out) => expect(generateTotalAmount(input)).toEqual(out))

  it.each([
    [1050, 100, 0, 500, 450, 0],
    [1050, 100, 1000, 0, -50, 50],
    [1050, '', 0, '', 1050, 0],
    [1300, 0, 0, 1400, -100, 0],
    [1050, 100, 1000, 50, -100, 50],
  ])('total %d, discount %j, advance %d, received %j: balance %d, refund %d', (total, inputDiscount, advance, amountreceived, b, refund) => {
    expect(balance({ total, inputDiscount, advance, amountreceived })).toEqual({ balance: b, refund })
  })

  it.each([
    [{ total: 80, discount: 100, advance: 0, amountReceived: 0 }, 'Discount (100) cannot exceed the total amount (80).'],
    [{ total: 500, discount: 0, advance: 0, amountReceived: 600 }, 'Amount received (600) cannot exceed the remaining balance (500).'],
    [{ total: 500, discount: 100, advance: 400, amountReceived: 1 }, 'A refund is due. Amount received must be 0.'],
    [{ total: 500, discount: 100, advance: 400, amountReceived: '' }, null],
    [{ total: 500, discount: 0, advance: 0, amountReceived: 500 }, null],
  ])('validatePaymentTotals %j', (input, message) => expect(validatePaymentTotals(input)).toBe(message))
})

describe('bookings of a save and of an update', () => {
  it.each([
    [600, 50, { income: 550, collection: 50 }],
    [30, 50, { income: 0, collection: 30 }],
    ['', 50, { income: 0, collection: 0 }],
    [200, 0, { income: 200, collection: 0 }],
  ])('save: %j received with a charge of %d', (received, charge, out) => {
    expect(saveSplit({ collectionCharges: charge, amountReceived: received })).toEqual(out)
  })

  // A fully paid case: items 1,000 paid, collection charge 100 collected.
  const paidCase = { itemsPaid: 1000, collected: 100 }
  it.each([
    ['an item of 300 removed', { charge: 100, need: 700, received: 0 }, { refund: 300, itemMoney: 700 }],
    ['charge raised to 150, nothing received', { charge: 150, need: 1000, received: 0 }, { itemMoney: 1000 }],
    ['charge raised to 150, 50 received', { charge: 150, need: 1000, received: 50 }, { collection: 50, itemMoney: 1000 }],
    ['charge lowered to 0', { charge: 0, need: 1000, received: 0 }, { collection_refund: 100, itemMoney: 1000 }],
    ['charge 150 and an item of 300 removed', { charge: 150, need: 700, received: 0 }, { refund: 300, collection: 50, itemMoney: 700 }],
    ['charge 0, an item of 300 added, 200 received', { charge: 0, need: 1300, received: 200 }, { collection_refund: 100, income: 300, itemMoney: 1300 }],
    ['an item of 300 added, nothing received', { charge: 100, need: 1300, received: 0 }, { itemMoney: 1000 }],
    ['nothing changed', { charge: 100, need: 1000, received: '' }, { itemMoney: 1000 }],
  ])('update: %s', (_label, change, booked) => {
    const result = updateBookings({ ...paidCase, collectionCharges: change.charge, itemsNeed: change.need, amountReceived: change.received })
    expect(result).toEqual({ collection_refund: 0, refund: 0, collection: 0, income: 0, unbooked: 0, ...booked })
  })

  it('leaves received money that nothing owed takes unbooked', () => {
    expect(updateBookings({ itemsPaid: 1000, collected: 100, collectionCharges: 100, itemsNeed: 1000, amountReceived: 80 }).unbooked).toBe(80)
  })
})

describe('bill totals', () => {
  const pay = (pay_type: string, amount: number | string): PaymentRow => ({ pay_type, amount })
  const items = [{ lab_type: 'lab', price: 1000 }, { lab_type: 'usg', price: 500 }]
  const base = { itemsTotal: itemsTotal(items), discount: 100, collectionCharges: 50, cancelled: false }

  it('reads the worked example: due 450, then paid in full after the settlement', () => {
    const bill = billTotals({ ...base, payments: [pay('income', 950), pay('collection', 50)] })
    expect(bill).toMatchObject({ totalAmount: 1500, discountCase: 100, collectionCharge: 50, grandReceived: 1000, balance: 450 })
    expect(bill.rows).toEqual({ discount: true, collectionCharge: true, refundTotal: false, words: 'One Thousand', balance: 'due' })
    const settled = billTotals({ ...base, payments: [pay('income', 950), pay('collection', 50), pay('income', 450)] })
    expect(settled).toMatchObject({ grandReceived: 1450, balance: 0 })
    expect(settled.rows.balance).toBe('paid')
  })

  it('shows a full cancellation with its refunds and no words or balance', () => {
    const bill = billTotals({ ...base, discount: 0, cancelled: true,
      payments: [pay('income', 950), pay('collection', 50), pay('refund', 950), pay('collection_refund', 50)] })
    expect(bill).toMatchObject({ totalAmount: 1500, refundTotal: 950, collectionRefund: 50, grandReceived: 0, balance: 0 })
    expect(bill.rows).toEqual({ discount: false, collectionCharge: true, refundTotal: true, words: null, balance: null })
  })

  it.each([
    ['a payment of 99.9 counts as 99', [{ lab_type: 'lab', price: 99 }], [pay('income', 99.9)], 0, 'paid'],
    ['an item of 99.5 paid 99 is paid in full', [{ lab_type: 'lab', price: 99.5 }], [pay('income', 99)], 0, 'paid'],
    ['fractions cut per department', [{ lab_type: 'lab', price: 0.6 }, { lab_type: 'usg', price: 0.6 }], [], 0, 'paid'],
    ['overpaid shows no balance row', [{ lab_type: 'lab', price: 100 }], [pay('income', 150)], -50, null],
    ['unknown kinds are ignored', [{ lab_type: 'lab', price: 100 }], [pay('advance', 100)], 100, 'due'],
  ])('%s', (_label, caseItems, payments, due, row) => {
    const bill = billTotals({ itemsTotal: itemsTotal(caseItems), discount: 0, collectionCharges: 0, payments, cancelled: false })
    expect(bill.balance).toBe(due)
    expect(bill.rows.balance).toBe(row)
  })
})

describe('the bill\'s printed figures', () => {
  const pay = (pay_type: string, amount: number): PaymentRow => ({ pay_type, amount })
  // Lab 99.5 and usg 950.5 cut per department: 1,049.
  const items = itemsTotal([{ lab_type: 'lab', price: 99.5 }, { lab_type: 'usg', price: 950.5 }])
  // What the summary prints, signed as printed: Grand Received already nets the refunds.
  const printed = (bill: ReturnType<typeof billTotals>) =>
    bill.totalAmount - (bill.rows.discount ? bill.discountCase : 0) + (bill.rows.collectionCharge ? bill.collectionCharge : 0) - bill.grandReceived

  it.each<[string, number, number, PaymentRow[], number]>([
    ['a charge not collected', 100, 0, [], 1149],
    ['a charge of 200, 100 collected', 200, 0, [pay('collection', 100)], 1149],
    ['a charge raised to 100 after full payment', 100, 0, [pay('income', 1049)], 100],
    ['a charge lowered from 150 to 50, 100 handed back', 50, 0, [pay('income', 1049), pay('collection', 150), pay('collection_refund', 100)], 0],
    ['items refunded after a lowering', 0, 49, [pay('income', 1049), pay('refund', 49)], 0],
    ['a discount and part of the items paid', 100, 49, [pay('income', 500), pay('collection', 100)], 500],
  ])('%s: the rows add up to the Amount Due', (_label, charge, discount, payments, due) => {
    const bill = billTotals({ itemsTotal: items, discount, collectionCharges: charge, payments, cancelled: false })
    expect(bill.balance).toBe(due)
    expect(printed(bill)).toBe(bill.balance)
    expect(bill.rows.collectionCharge).toBe(charge > 0)
  })

  it('counts what the money rows hold where the payments lack it, once', () => {
    // Money rows written without their ledger rows, and a ledger whose row went missing.
    expect(billTotals({ itemsTotal: items, discount: 0, collectionCharges: 0, payments: [], rowsPaid: 1000, cancelled: false }).balance).toBe(49)
    expect(billTotals({ itemsTotal: items, discount: 0, collectionCharges: 0, payments: [pay('income', 300)], rowsPaid: 0, cancelled: false }).balance).toBe(749)
    expect(billTotals({ itemsTotal: items, discount: 0, collectionCharges: 0, payments: [pay('income', 300)], rowsPaid: 300, cancelled: false }).balance).toBe(749)
  })
})

describe('numberToIndianWords', () => {
  it.each([
    [0, 'Zero'],
    [105, 'One Hundred Five'],
    [1005, 'One Thousand Five'],
    [250075, 'Two Lakh Fifty Thousand Seventy Five'],
    [305080209, 'Thirty Crore Fifty Lakh Eighty Thousand Two Hundred Nine'],
    [-350, 'Minus Three Hundred Fifty'],
    [19, 'Nineteen'],
    [100000, 'One Lakh'],
    [10000000, 'One Crore'],
  ])('%d reads %s', (n, words) => expect(numberToIndianWords(n)).toBe(words))
})

describe('cancellation and settlement', () => {
  it.each([
    [{ mode: 'full' }, 80],
    [{ mode: 'none' }, 0],
    [{ mode: 'manual', manualAmount: 150 }, 80],
    [{ mode: 'manual', manualAmount: 30 }, 30],
    [{ mode: 'manual', manualAmount: -5 }, 0],
    [{ mode: 'manual', manualAmount: 'x' }, 0],
    [{ setting: 'none' }, 0],
    [{}, 80],
  ])('collection refund %j with 100 collected and 20 refunded', (options, refund) => {
    expect(cancelCollectionRefund({ ...options, collections: 100, collectionRefunds: 20 })).toBe(refund)
  })

  it('never refunds more collection than is held', () => {
    expect(cancelCollectionRefund({ mode: 'full', collections: 20, collectionRefunds: 50 })).toBe(0)
  })

  it.each([
    ['lab owes 300, usg overpaid by 100', [[1000, 700, 0], [500, 600, 0]], 200, 200, [1000, 500]],
    ['nothing owed', [[1000, 900, 100]], 0, 0, [900]],
    ['overpaid overall: the excess settles the owing, nothing booked', [[1000, 1100, 0], [500, 450, 0]], 0, -50, [1050, 500]],
    ['the first overpaid department gives first', [[100, 100, 0], [500, 400, 0], [300, 350, 0], [200, 300, 0]], 0, -50, [100, 500, 300, 250]],
    ['fractional prices settle whole amounts', [[99.5, 0, 0]], 99, 99, [99]],
    ['an item of 99.5 with 99 paid owes nothing', [[99.5, 99, 0]], 0, 0, [99]],
  ])('%s', (_label, rows, income, total, paid) => {
    const result = settlement(rows.map(([price, p, discount], i) => ({ lab_type: DEPARTMENTS[i], price, paid: p, discount })))
    expect(result).toEqual({ income, total, paid })
    const before = rows.reduce((sum, [, p]) => sum + p, 0)
    expect(result.paid.reduce((sum, p) => sum + p, 0) - before).toBe(income)
  })
})

describe('picked items', () => {
  it.each([
    [['12', '7-250', ''], [12, 7]],
    ['12-100,7', [12, 7]],
    [null, []],
    [[' ', '-3'], []],
  ])('%j gives the rate ids %j', (list, ids) => expect(rateIdsOf(list)).toEqual(ids))
})
