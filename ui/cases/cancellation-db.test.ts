// Cancellation, settlement and the deletion log on a real seed database, rows checked.
import { beforeAll, describe, expect, it } from 'vitest'
import { dbSelect } from '../core/db'
import { one, once, run, useSeedDatabase } from '../testing/seed-copy'

useSeedDatabase()

let settingsStore: typeof import('../core/services/settings-store').settingsStore
let cases: typeof import('./casesMixin')
beforeAll(async () => {
  // The settings file is opened when its module loads, so only once the host is up.
  settingsStore = (await import('../core/services/settings-store')).settingsStore
  cases = await import('./casesMixin')
})
const cancelCase: typeof cases.cancelCase = (...args) => cases.cancelCase(...args)
const acceptPartialPayment: typeof cases.acceptPartialPayment = (...args) => cases.acceptPartialPayment(...args)
const checkDuePaymentForCase: typeof cases.checkDuePaymentForCase = (...args) => cases.checkDuePaymentForCase(...args)
const deleteCase: typeof cases.deleteCase = (...args) => cases.deleteCase(...args)
const COLLECTION_REFUND_POLICY_KEY = 'collectionRefundPolicyOnCancel'

const rates = once(async () => {
  const [lab] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Sugar', 1000, 'lab') RETURNING rateid")
  const [usg] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Scan', 500, 'usg') RETURNING rateid")
  const [odd] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Odd', 99.5, 'lab') RETURNING rateid")
  return { lab: lab.rateid as number, usg: usg.rateid as number, odd: odd.rateid as number }
})

let nextCase = 500
interface CaseShape {
  items?: Array<'lab' | 'usg' | 'odd'>
  money?: Array<[string, number, number]>
  payments?: Array<[string, number]>
  charges?: number
  status?: string
}

// A case laid down by SQL: its items, its money rows (department, paid, discount) and payments.
async function addCase(shape: CaseShape = {}): Promise<number> {
  const ids = await rates()
  const caseId = ++nextCase
  const { items = ['lab', 'usg'], money = [['lab', 1000, 0], ['usg', 0, 0]], payments = [], charges = 0, status = 'due' } = shape
  await run(['INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status, collection_charges) VALUES (?, NULL, 1, 1, ?, ?)',
    [caseId, status, charges]])
  for (const item of items) await run(['INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, NULL)', [caseId, ids[item]]])
  for (const [labType, paid, discount] of money) {
    await run(['INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [caseId, labType, paid, discount]])
  }
  for (const [payType, amount] of payments) {
    await run(["INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (?, 1, ?, ?, 'cash')", [caseId, payType, amount]])
  }
  return caseId
}

const moneyRows = (caseId: number) => dbSelect('SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [caseId])
const newPayments = (caseId: number) =>
  dbSelect('SELECT pay_type, amount, mode, user_id, received_by FROM case_pay_history WHERE case_id = ? AND pay_date_time > 1 ORDER BY rowid', [caseId])
const status = async (caseId: number) => (await one('SELECT case_status FROM case_table WHERE case_id = ?', [caseId])).case_status

async function caseState(caseId: number) {
  return {
    status: await status(caseId),
    money: await moneyRows(caseId),
    payments: await dbSelect('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId]),
  }
}

async function withFailingTrigger(sql: string, work: () => Promise<void>): Promise<void> {
  await run(`CREATE TRIGGER fail_step ${sql} BEGIN SELECT RAISE(ABORT, 'step is locked'); END`)
  try {
    await work()
  } finally {
    await run('DROP TRIGGER fail_step')
  }
}

const desk = { userId: 7, received_by: 'desk' }

describe('cancelCase', () => {
  it('refunds everything paid and the net collection by the stored policy, then zeroes the money rows', async () => {
    await settingsStore.set(COLLECTION_REFUND_POLICY_KEY, 'full')
    const caseId = await addCase({ payments: [['income', 1000], ['collection', 100]], charges: 100, money: [['lab', 600, 50], ['usg', 400, 0]] })
    await cancelCase(caseId, desk)
    expect(await status(caseId)).toBe('cancelled')
    expect(await newPayments(caseId)).toEqual([
      { pay_type: 'refund', amount: 1000, mode: 'cash', user_id: 7, received_by: 'desk' },
      { pay_type: 'collection_refund', amount: 100, mode: 'cash', user_id: 7, received_by: 'desk' },
    ])
    const stamps = await dbSelect('SELECT DISTINCT pay_date_time FROM case_pay_history WHERE case_id = ? AND pay_date_time > 1', [caseId])
    expect(stamps).toHaveLength(1)
    expect(await moneyRows(caseId)).toEqual([{ lab_type: 'lab', paid: 0, discount: 0 }, { lab_type: 'usg', paid: 0, discount: 0 }])
    // Items and charges stay.
    expect(await one('SELECT COUNT(*) AS n, (SELECT collection_charges FROM case_table WHERE case_id = ?) AS c FROM case_lab WHERE case_id = ?',
      [caseId, caseId])).toEqual({ n: 2, c: 100 })
  })

  it.each([
    ['manual 150 with 80 held', { collectionRefundMode: 'manual', collectionRefundAmount: 150, collectionRefundPayMode: 'upi' }, null, [80, 'upi']],
    ['manual -5', { collectionRefundMode: 'manual', collectionRefundAmount: -5 }, null, null],
    ['manual "x"', { collectionRefundMode: 'manual', collectionRefundAmount: 'x' }, null, null],
    ['the stored policy "none"', {}, 'none', null],
    ['the stored policy "manual" with no amount', {}, 'manual', null],
    ['no stored policy', {}, undefined, [80, 'cash']],
    ['mode "none" over the policy "full"', { collectionRefundMode: 'none' }, 'full', null],
  ])('collection refund with %s', async (_label, options, policy, refund) => {
    if (policy === undefined) await settingsStore.delete(COLLECTION_REFUND_POLICY_KEY)
    else if (policy !== null) await settingsStore.set(COLLECTION_REFUND_POLICY_KEY, policy)
    const caseId = await addCase({ payments: [['income', 1000], ['collection', 100], ['collection_refund', 20]] })
    await cancelCase(caseId, options)
    const collectionRefunds = (await newPayments(caseId)).filter((row) => row.pay_type === 'collection_refund')
    expect(collectionRefunds.map((row) => [row.amount, row.mode])).toEqual(refund ? [refund] : [])
  })

  it('books no refund when nothing was paid', async () => {
    const caseId = await addCase({ money: [['lab', 0, 0], ['usg', 0, 0]] })
    await cancelCase(caseId, { collectionRefundMode: 'full', user_id: 3, username: 'lab' })
    expect(await status(caseId)).toBe('cancelled')
    expect(await newPayments(caseId)).toEqual([])
  })

  it('refuses a cancelled or missing case and changes nothing', async () => {
    const caseId = await addCase({ status: 'cancelled', payments: [['income', 1000]] })
    const before = await caseState(caseId)
    await expect(cancelCase(caseId)).rejects.toThrow(`Case #${caseId} is already cancelled.`)
    expect(await caseState(caseId)).toEqual(before)
    await expect(cancelCase(987654)).rejects.toThrow('Case #987654 not found.')
  })

  it('rolls everything back when its last step fails', async () => {
    const caseId = await addCase({ payments: [['income', 1000], ['collection', 100]] })
    const before = await caseState(caseId)
    await withFailingTrigger('BEFORE UPDATE ON case_lab_pay', async () => {
      await expect(cancelCase(caseId, { collectionRefundMode: 'full' })).rejects.toMatch(/step is locked/)
    })
    expect(await caseState(caseId)).toEqual(before)
  })
})

describe('the due of a case', () => {
  // Items 1,500, the lab row paid 1,000 unless the shape says otherwise.
  it.each<[string, CaseShape, number]>([
    ['an owing case', {}, 500],
    ['a cancelled case still short of its price', { status: 'cancelled' }, 0],
    ['a cancelled case without money rows, its charge uncollected', { status: 'cancelled', money: [], charges: 100 }, 0],
  ])('%s', async (_, shape, due) => {
    expect(await checkDuePaymentForCase(await addCase(shape))).toBe(due)
  })
})

describe('acceptPartialPayment', () => {
  it('raises the owing department, takes the overpaid excess and books one income', async () => {
    // lab owes 300, usg is overpaid by 100.
    const caseId = await addCase({ money: [['lab', 700, 0], ['usg', 600, 0]], payments: [['income', 1300]] })
    expect(await acceptPartialPayment(caseId, 7, 'desk')).toBe(200)
    expect(await moneyRows(caseId)).toEqual([{ lab_type: 'lab', paid: 1000, discount: 0 }, { lab_type: 'usg', paid: 500, discount: 0 }])
    expect(await newPayments(caseId)).toEqual([{ pay_type: 'income', amount: 200, mode: 'cash', user_id: 7, received_by: 'desk' }])
    expect(await checkDuePaymentForCase(caseId)).toBe(0)
  })

  it.each<[string, CaseShape, number, Array<[string, number, number]>, Array<[string, number]>]>([
    ['nothing owed', { money: [['lab', 900, 100], ['usg', 500, 0]] }, 0, [['lab', 900, 100], ['usg', 500, 0]], []],
    ['overpaid overall', { money: [['lab', 1100, 0], ['usg', 450, 0]] }, -50, [['lab', 1050, 0], ['usg', 500, 0]], []],
    ['only the collection unpaid', { money: [['lab', 1000, 0], ['usg', 500, 0]], charges: 50, payments: [['collection', 20]] }, 0,
      [['lab', 1000, 0], ['usg', 500, 0]], [['collection', 30]]],
    ['an item of 99.5 with 99 paid', { items: ['odd'], money: [['lab', 99, 0]] }, 0, [['lab', 99, 0]], []],
    ['a department without a money row', { money: [['lab', 1000, 0]] }, 500, [['lab', 1000, 0], ['usg', 500, 0]], [['income', 500]]],
    ['no money rows at all', { items: ['odd', 'usg'], money: [] }, 599, [['lab', 99, 0], ['usg', 500, 0]], [['income', 599]]],
    ['a department in other letters', { money: [['LAB', 400, 0], ['usg', 500, 0]], charges: 10 }, 600,
      [['LAB', 1000, 0], ['usg', 500, 0]], [['income', 600], ['collection', 10]]],
  ])('settles %s', async (_label, shape, total, money, payments) => {
    const caseId = await addCase(shape)
    expect(await acceptPartialPayment(caseId)).toBe(total)
    expect((await moneyRows(caseId)).map((row) => [row.lab_type, row.paid, row.discount])).toEqual(money)
    expect((await newPayments(caseId)).map((row) => [row.pay_type, row.amount])).toEqual(payments)
  })

  it('refuses a cancelled case and rolls back a failing booking', async () => {
    const cancelled = await addCase({ status: 'cancelled', money: [['lab', 0, 0], ['usg', 0, 0]] })
    const before = await caseState(cancelled)
    await expect(acceptPartialPayment(cancelled)).rejects.toThrow(`Case #${cancelled} is cancelled.`)
    expect(await caseState(cancelled)).toEqual(before)
    const owing = await addCase({ money: [['lab', 700, 0], ['usg', 0, 0]] })
    const owingBefore = await caseState(owing)
    await withFailingTrigger('BEFORE INSERT ON case_pay_history', async () => {
      await expect(acceptPartialPayment(owing)).rejects.toMatch(/step is locked/)
    })
    expect(await caseState(owing)).toEqual(owingBefore)
  })
})

describe('acceptDue and the status', () => {
  it('settles, checks the due and stores the status in one transaction', async () => {
    const { acceptDue } = await import('./cancellation')
    const owing = await addCase({ money: [['lab', 700, 0], ['usg', 0, 0]] })
    expect(await acceptDue(owing, 800, 7, 'desk')).toEqual({ remainingDue: 0, status: 'no due' })
    expect(await status(owing)).toBe('no due')
    // The status is the last write: when it fails, the settlement before it is undone too.
    const again = await addCase({ money: [['lab', 700, 0], ['usg', 0, 0]] })
    const before = await caseState(again)
    await withFailingTrigger('BEFORE UPDATE OF case_status ON case_table', async () => {
      await expect(acceptDue(again, 800, 7, 'desk')).rejects.toMatch(/step is locked/)
    })
    expect(await caseState(again)).toEqual(before)
  })

  it.each(['due', 'no due'] as const)('never replaces "cancelled" with "%s"', async (next) => {
    const { updateCaseStatus } = await import('./writers')
    const cancelled = await addCase({ status: 'cancelled', money: [['lab', 0, 0], ['usg', 0, 0]] })
    await expect(updateCaseStatus(cancelled, next)).rejects.toThrow(`Case #${cancelled} is cancelled.`)
    expect(await status(cancelled)).toBe('cancelled')
  })
})

describe('deletion log', () => {
  it('writes every column, the total as billed after a price change', async () => {
    const caseId = await addCase({ money: [['lab', 800, 0], ['usg', 0, 0]] })
    const { lab } = await rates()
    // The lab item was billed at 900; its rate rose since.
    await run(['UPDATE case_lab SET applied_rate = 900 WHERE case_id = ? AND rateid = ?', [caseId, lab]])
    const before = Date.now()
    await deleteCase(caseId, { userId: 4, username: 'ana', role: 'reception', reason: 'Manual deletion from Case Bill' })
    const row = await one('SELECT * FROM case_deletion_log WHERE case_id = ?', [caseId])
    expect(row.deleted_at).toBeGreaterThanOrEqual(before)
    expect({ ...row, del_id: undefined, deleted_at: undefined }).toEqual({
      del_id: undefined, case_id: caseId, patient_id: null, patient_name: '', total_amount: 1400, paid_amount: 800, case_date: 1,
      patient_deleted: 0, other_cases_count: 0, deleted_by_user_id: 4, deleted_by_username: 'ana', deleted_by_role: 'reception',
      deleted_at: undefined, reason: 'Manual deletion from Case Bill',
    })
  })
})
