// The one generator of laboratory databases for tests and benchmarks: seeded and repeatable.
// Small sets go through the real case writers (as the New Case form would call them); large
// ones are written by bulk SQL in the same shape (patients, cases with items of every
// department, eight money rows per case, payments and a status).
import { dbExecute, dbSelect, dbTransaction } from '../core/db/index'
import {
  acceptDue, addCaseAmountforLabType, addNewCase, addPayment, addRateToCase, cancelCase, caseTotal, checkDuePaymentForCase, DEPARTMENTS,
  saveCaseModification, saveCaseRegistration, spreadDiscount, statusForDue, updateCaseStatus, updateDiscountPaidBy, updatePaymentMode,
  updateReportDate, validatePaymentTotals, type CaseMoneyRecord, type MoneyEntry, type Operator, type PaymentRecord,
} from '../cases'
import { addNewPatient, type NewPatientRecord } from '../patients'
import { finalResults, type ResultEntry } from '../reports'
import { addTemplate, updateResultTemplate } from '../templates'
import { addNewPackage, addPanel } from '../catalogue'

// A small, fast, seeded generator (mulberry32).
export function seededRandom(seed: number) {
  let state = seed >>> 0
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0
    let t = state
    t = Math.imul(t ^ (t >>> 15), t | 1)
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61)
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296
  }
  const int = (min: number, max: number) => min + Math.floor(next() * (max - min + 1))
  return { next, int, pick: <T>(list: readonly T[]): T => list[int(0, list.length - 1)], chance: (p: number) => next() < p }
}
export type Random = ReturnType<typeof seededRandom>

// The seed of a run that draws random work: the same each run, so a failure repeats; OSTREL_SEED
// picks another.
export function testSeed(): number {
  const chosen = process.env.OSTREL_SEED?.trim() || '20240601'
  if (!/^\d+$/.test(chosen)) throw new Error(`OSTREL_SEED must be a whole number, not "${chosen}"`)
  return Number(chosen)
}

export interface GeneratedRate {
  rateid: number
  lab_type: string
  rate: number
}

// Rates of every department, some with fractional prices, and referrers to book them on.
export async function addLaboratoryCatalogue(random: Random, ratesPerDepartment = 4): Promise<{ rates: GeneratedRate[]; referrers: number[] }> {
  const rates: GeneratedRate[] = []
  for (const department of DEPARTMENTS) {
    for (let n = 1; n <= ratesPerDepartment; n++) {
      const rate = random.chance(0.3) ? random.int(50, 900) + random.pick([0.25, 0.5, 0.75]) : random.int(1, 30) * 50
      const { lastInsertId } = await dbExecute(
        "INSERT INTO rate (rate_test_name, rate, for_gender, lab_type, test_booking_allowed) VALUES (?, ?, 'Both', ?, 'yes')",
        [`${department.toUpperCase()} item ${n}`, rate, department],
      )
      rates.push({ rateid: lastInsertId, lab_type: department, rate })
    }
  }
  const referrers: number[] = []
  for (const name of ['Asha', 'Bimal', 'Chitra']) referrers.push(await addReferrer({ title: 'Dr.', first: name, last: 'Rao', degree: 'MD' }))
  return { rates, referrers }
}

// The store record the form would hold for these items and this discount (after spreading).
export function formRecord(items: GeneratedRate[], discount: number): CaseMoneyRecord {
  const entries: MoneyEntry[] = DEPARTMENTS.map((labtype) => ({
    labtype,
    amounttobepaid: items.filter((item) => item.lab_type === labtype).reduce((sum, item) => sum + item.rate, 0),
    discount: 0,
    paid: 0,
  }))
  const record: CaseMoneyRecord = { payment: spreadDiscount(entries, { inputDiscount: discount, collectionCharges: 0, advance: 0 }).entries }
  for (const department of DEPARTMENTS) {
    record[`ratelist_${department}`] = items.filter((item) => item.lab_type === department).map((item) => `${item.rateid}-${item.rate}`)
  }
  return record
}

// A case as the simulated front desk sees it, with what the cashier took and handed back.
export interface SimulatedCase {
  case_id: number
  items: GeneratedRate[]
  charge: number
  took: number
  handedBack: number
}

const operator: Operator = { userid: 1, username: 'admin', role: 'admin' }

function someItems(random: Random, rates: GeneratedRate[]): GeneratedRate[] {
  const chosen = new Map<number, GeneratedRate>()
  const count = random.int(1, 4)
  while (chosen.size < count) {
    const rate = random.pick(rates)
    chosen.set(rate.rateid, rate)
  }
  return [...chosen.values()]
}

const need = (record: CaseMoneyRecord, charge: number) =>
  caseTotal(record.payment, charge) - record.payment.reduce((sum, entry) => sum + Number(entry.discount), 0)

// Registers a random case through the real writers: random items, discount, charge and a
// received amount the checks accept.
// `modes` are the payment modes drawn from; with `chargePaid` the money received always covers
// the collection charge (so what a case still owes is its items' due alone).
export interface RandomCaseOptions {
  modes?: readonly string[]
  chargePaid?: boolean
  // The items to book instead of a random pick.
  items?: GeneratedRate[]
}

export async function registerRandomCase(
  random: Random,
  catalogue: { rates: GeneratedRate[]; referrers: number[] },
  patientId?: number,
  options: RandomCaseOptions = {},
): Promise<SimulatedCase> {
  const items = options.items ?? someItems(random, catalogue.rates)
  const total = caseTotal(formRecord(items, 0).payment, 0)
  const discount = random.chance(0.4) ? random.int(0, Math.floor(total / 4)) : 0
  const charge = random.chance(0.4) ? random.pick([20, 50, 100]) : 0
  const record = formRecord(items, discount)
  const owed = need(record, charge)
  const least = options.chargePaid ? Math.min(owed, charge) : 0
  const received = random.pick([least, owed, random.int(least, Math.max(least, owed)), Math.min(owed, charge)])
  const { case_id } = await saveCaseRegistration({
    patient: patientId ? { patient_id: patientId } : { title: 'Mr.', first_name: `Patient${random.int(100, 999)}`, last_name: 'Test', sex: random.pick(['Male', 'Female']), years: random.int(1, 90), months: 0, days: 0, mobile: `9${random.int(100000000, 999999999)}` },
    refer_id: random.pick(catalogue.referrers),
    collection_charges: charge,
    caseLabSelectedRates: record,
    amountReceived: received,
    paymentMode: random.pick(options.modes ?? ['cash', 'upi', 'card']),
    discountType: discount > 0 ? random.pick(['centre', 'referrer']) : '',
    operator,
  })
  return { case_id, items, charge, took: received, handedBack: 0 }
}

// Modifies a case at random: items added or removed, a new discount and charge, and an
// amount received that the checks accept. The cashier gives back whatever is held above the
// new bill.
export async function modifyRandomCase(random: Random, catalogue: { rates: GeneratedRate[]; referrers: number[] }, simulated: SimulatedCase): Promise<void> {
  const items = random.chance(0.5) ? someItems(random, catalogue.rates) : simulated.items
  const total = caseTotal(formRecord(items, 0).payment, 0)
  const discount = random.chance(0.5) ? random.int(0, Math.floor(total / 3)) : 0
  const charge = random.chance(0.5) ? random.pick([0, 20, 50, 100, 150]) : simulated.charge
  const record = formRecord(items, discount)
  const [held] = await dbSelect(
    `SELECT (SELECT COALESCE(CAST(SUM(paid) AS INTEGER), 0) FROM case_lab_pay WHERE case_id = ?) +
            (SELECT COALESCE(SUM(CASE pay_type WHEN 'collection' THEN amount WHEN 'collection_refund' THEN -amount END), 0) FROM case_pay_history WHERE case_id = ?) AS held`,
    [simulated.case_id, simulated.case_id],
  )
  const advance = Math.max(0, Number(held.held))
  const open = need(record, charge) - advance
  let received = open > 0 ? random.pick([0, open, random.int(0, open)]) : 0
  if (validatePaymentTotals({ total: caseTotal(record.payment, charge), discount, advance, amountReceived: received })) received = 0
  await saveCaseModification({
    case_id: simulated.case_id,
    refer_id: random.pick(catalogue.referrers),
    collection_charges: charge,
    caseLabSelectedRates: record,
    amountReceived: received,
    paymentMode: 'cash',
    discountType: discount > 0 ? 'centre' : '',
    operator,
  })
  simulated.took += received
  simulated.handedBack += Math.max(0, advance + received - need(record, charge))
  simulated.items = items
  simulated.charge = charge
}

// ---- Large databases by bulk SQL ------------------------------------------------------------

export interface BulkShape {
  patients: number
  cases: number
  seed: number
  // The newest case date; cases go back three years from it.
  now?: number
  // Every case holds at least one laboratory item (the report lists' share).
  labInEveryCase?: boolean
  // The days the cases spread over back from `now` (three years unless given).
  spanDays?: number
  // Every `dueEvery`-th case owes everything (every third unless given).
  dueEvery?: number
  // Referrers the cases spread over (all on one unless given); the first holds a third of them.
  referrers?: number
  // Referrers beside those, who send no cases: the directory of a laboratory with a longer past.
  idleReferrers?: number
  // The days the patients' and the bulk referrers' registrations spread over back from `now`,
  // evenly (patients over three years and referrers on 0 unless given).
  registrationDays?: number
  // Each paid case's income in two payments, half at registration and the rest a day later, in
  // modes taken in turn from cash, upi, card, cheque and tpa.
  splitPayments?: boolean
}

const DAY_MS = 86_400_000

// First names of two syllables (900 of them), so a three-letter prefix matches a thirtieth of
// the patients; mobile numbers from the patient number.
export const FIRST_SYLLABLES = ['Ra', 'Pri', 'An', 'Su', 'Ka', 'Vi', 'Ma', 'De', 'Sa', 'Ni', 'Ha', 'Ja', 'Mo', 'Re', 'Ta', 'Ba', 'Go', 'Li', 'Ar', 'Sh', 'Ya', 'Pa', 'Di', 'Ke', 'Ro', 'Ve', 'Na', 'Cha', 'Bh', 'Om']
const SECOND_SYLLABLES = ['hul', 'ya', 'ita', 'nil', 'vi', 'jay', 'esh', 'ran', 'deep', 'ika', 'mit', 'ush', 'ali', 'tin', 'ansh', 'ena', 'kar', 'raj', 'ini', 'ul', 'ath', 'ika', 'man', 'ora', 'eev', 'il', 'ant', 'asi', 'ent', 'ak']

function valuesList(items: string[]): string {
  return items.map((item, i) => `(${i}, '${item}')`).join(', ')
}


// Patients and cases in bulk, in the shape the writers leave: each case has one to four items
// of rates spread over every department at their prices, eight money rows (paid in full, in
// part or not at all), its payments and its status. Rates and referrers come first.
export async function fillLaboratory(shape: BulkShape): Promise<void> {
  const random = seededRandom(shape.seed)
  const now = shape.now ?? Date.now()
  const { rates } = await addLaboratoryCatalogue(random, 6)
  const ids = rates.map((rate) => rate.rateid)
  const low = Math.min(...ids)
  const count = ids.length
  const salt = random.int(1, 1000)
  const span = shape.spanDays ?? 1095
  const dueEvery = shape.dueEvery ?? 3
  const run = (sql: string) => dbExecute(sql)
  await run(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${shape.patients}),
      f(k, s) AS (VALUES ${valuesList(FIRST_SYLLABLES)}), g(k, s) AS (VALUES ${valuesList(SECOND_SYLLABLES)})
    INSERT INTO patient (title, first_name, last_name, sex, years, months, days, mobile, registered_on)
    SELECT 'Mr.', (SELECT s FROM f WHERE k = i % 30) || (SELECT s FROM g WHERE k = (i / 30) % 30), 'Family' || (i % 997),
           CASE i % 2 WHEN 0 THEN 'Male' ELSE 'Female' END,
           1 + i % 90, 0, 0, printf('9%09d', (i * 7919 + ${salt}) % 1000000000), ${now} - (i % ${shape.registrationDays ?? 1095}) * ${DAY_MS}
    FROM n`)
  const firstPatient = Number((await dbSelect('SELECT MAX(patient_id) AS id FROM patient'))[0].id) - shape.patients + 1
  const firstCase = Number((await dbSelect("SELECT COALESCE(MAX(case_id), 0) AS id FROM case_table"))[0].id) + 1
  const referrer = Number((await dbSelect('SELECT MIN(referrer_id) AS id FROM referrer'))[0].id)
  const referrers = shape.referrers ?? 1
  const added = referrers + (shape.idleReferrers ?? 0) - Number((await dbSelect('SELECT COUNT(*) AS n FROM referrer WHERE referrer_id >= ?', [referrer]))[0].n)
  if (added > 0) {
    const registered = shape.registrationDays === undefined ? '0' : `${now} - (i * ${shape.registrationDays} / ${added}) * ${DAY_MS}`
    await run(`WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${added})
      INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, degree, active, reg_date)
      SELECT 'Dr.', 'Referrer' || i, 'Bulk', 'MBBS', 'true', ${registered} FROM n`)
  }
  const referrerOf = referrers > 1 ? `${referrer} + CASE WHEN i % 3 = 0 THEN 0 ELSE i % ${referrers} END` : `${referrer}`
  await run(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${shape.cases - 1})
    INSERT INTO case_table (case_id, patient_id, referrer_id, collection_charges, case_date, payment_mode, created_by_user_id, created_by_username, created_by_role)
    SELECT ${firstCase} + i, ${firstPatient} + i % ${shape.patients}, ${referrerOf}, CASE i % 4 WHEN 0 THEN 50 ELSE 0 END,
           ${now} - (i % ${span}) * ${DAY_MS} - (i % 977) * 60000, 'cash', 1, 'admin', 'admin'
    FROM n`)
  const newCases = `c.case_id >= ${firstCase}`
  // One to four distinct rates per case (13 apart among the 48 rates).
  await run(`INSERT INTO case_lab (case_id, rateid, applied_rate)
    SELECT c.case_id, ${low} + (c.case_id * 7 + j.k * 13 + ${salt}) % ${count}, r.rate
    FROM case_table c CROSS JOIN (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2 UNION ALL SELECT 3) j
    INNER JOIN rate r ON r.rateid = ${low} + (c.case_id * 7 + j.k * 13 + ${salt}) % ${count}
    WHERE ${newCases} AND j.k <= c.case_id % 4`)
  if (shape.labInEveryCase) {
    const labRates = rates.filter((rate) => rate.lab_type === 'lab').map((rate) => rate.rateid)
    await run(`INSERT INTO case_lab (case_id, rateid, applied_rate)
      SELECT c.case_id, r.rateid, r.rate FROM case_table c
      INNER JOIN rate r ON r.rateid = ${labRates[0]} + c.case_id % ${labRates.length}
      WHERE ${newCases} AND NOT EXISTS (SELECT 1 FROM case_lab cl INNER JOIN rate lr ON lr.rateid = cl.rateid
                                        WHERE cl.case_id = c.case_id AND lr.lab_type = 'lab')`)
  }
  await run(`INSERT INTO result_template (case_id, rateid, result_template) SELECT case_id, rateid, '' FROM case_lab WHERE case_id >= ${firstCase}`)
  // Money rows: every third case owes everything, the others are paid in full.
  const departments = DEPARTMENTS.map((d, i) => `SELECT '${d}' AS lab_type, ${i} AS position`).join(' UNION ALL ')
  await run(`INSERT INTO case_lab_pay (case_id, lab_type, paid, discount)
    SELECT c.case_id, d.lab_type, CASE WHEN c.case_id % ${dueEvery} = 0 THEN 0 ELSE COALESCE(t.total, 0) END, 0
    FROM case_table c CROSS JOIN (${departments}) d
    LEFT JOIN (SELECT cl.case_id, r.lab_type, CAST(SUM(cl.applied_rate) AS INTEGER) AS total FROM case_lab cl
               INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id >= ${firstCase} GROUP BY cl.case_id, r.lab_type) t
      ON t.case_id = c.case_id AND t.lab_type = d.lab_type
    WHERE ${newCases} ORDER BY c.case_id, d.position`)
  const income = (amount: string, later: number) => `INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by)
    SELECT c.case_id, c.case_date + ${later}, 'income', ${amount}, ${shape.splitPayments ? "CASE (c.case_id + " + later / DAY_MS + ") % 5 WHEN 0 THEN 'cash' WHEN 1 THEN 'upi' WHEN 2 THEN 'card' WHEN 3 THEN 'cheque' ELSE 'tpa' END" : "'cash'"}, 1, 'admin'
    FROM case_table c INNER JOIN case_lab_pay m ON m.case_id = c.case_id WHERE ${newCases} AND c.case_id % ${dueEvery} <> 0 GROUP BY c.case_id`
  if (shape.splitPayments) {
    await run(income('CAST(SUM(m.paid) / 2 AS INTEGER)', 0))
    await run(income('SUM(m.paid) - CAST(SUM(m.paid) / 2 AS INTEGER)', DAY_MS))
  } else {
    await run(income('SUM(m.paid)', 0))
  }
  await run(`INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by)
    SELECT case_id, case_date, 'collection', collection_charges, 'cash', 1, 'admin' FROM case_table c WHERE ${newCases} AND collection_charges > 0 AND case_id % ${dueEvery} <> 0`)
  await run(`UPDATE case_table SET case_status = CASE WHEN case_id % ${dueEvery} = 0 THEN 'due' ELSE 'no due' END WHERE case_id >= ${firstCase}`)
}

// ---- A larger catalogue ---------------------------------------------------------------------

type Execute = (sql: string) => Promise<unknown>

// More reference ranges on the catalogue's parameters (age bands of every unit), and more
// rate links: half to tests, half to panels, over the rates and items there are.
export async function addCatalogueVolume(execute: Execute, ranges: number, rateLinks: number): Promise<void> {
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ranges} - 1),
       p(k, paramid) AS (SELECT ROW_NUMBER() OVER (ORDER BY paramid) - 1, paramid FROM parameters),
       c(total) AS (SELECT COUNT(*) FROM parameters)
     INSERT INTO numeric_range (paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result)
     SELECT (SELECT paramid FROM p WHERE k = i % (SELECT total FROM c)), CASE i % 3 WHEN 0 THEN 'Male' WHEN 1 THEN 'Female' ELSE 'Both' END,
            i % 90, i % 90 + 1, 'Years', 'Years', i % 50, i % 50 + 10, '', 0, ''
     FROM n`,
  )
  const half = Math.floor(rateLinks / 2)
  for (const [table, item, items] of [
    ['rate_test', 'testid', 'tests'],
    ['rate_panel', 'panel_id', 'panel'],
  ] as const) {
    const count = table === 'rate_test' ? half : rateLinks - half
    await execute(
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count} - 1),
         r(k, rateid) AS (SELECT ROW_NUMBER() OVER (ORDER BY rateid) - 1, rateid FROM rate),
         t(k, id) AS (SELECT ROW_NUMBER() OVER (ORDER BY ${item}) - 1, ${item} FROM ${items}),
         sizes(rates, items) AS (SELECT (SELECT COUNT(*) FROM rate), (SELECT COUNT(*) FROM ${items}))
       INSERT INTO ${table} (rateid, ${item})
       SELECT (SELECT rateid FROM r WHERE k = i % (SELECT rates FROM sizes)), (SELECT id FROM t WHERE k = (i * 7) % (SELECT items FROM sizes))
       FROM n`,
    )
  }
}

// After fillLaboratory: only every `every`-th new case keeps ultrasound or X-ray items (one
// such item at least); the others hold laboratory items only. The template reports' share.
export async function concentrateTemplateItems(firstCase: number, every: number): Promise<void> {
  const [lab] = await dbSelect("SELECT MIN(rateid) AS id FROM rate WHERE lab_type = 'lab'")
  const [usg] = await dbSelect("SELECT MIN(rateid) AS id FROM rate WHERE lab_type = 'usg'")
  const templateRates = "(SELECT rateid FROM rate WHERE lab_type IN ('usg', 'xray'))"
  await dbExecute(`DELETE FROM case_lab WHERE case_id >= ? AND case_id % ${every} <> 0 AND rateid IN ${templateRates}`, [firstCase])
  // NOT IN over a subquery is built once as a lookup table (case_lab has no case index).
  await dbExecute(
    `INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT case_id, ?, 0 FROM case_table WHERE case_id >= ? AND case_id % ${every} = 0
     AND case_id NOT IN (SELECT case_id FROM case_lab WHERE rateid IN ${templateRates})`,
    [Number(usg.id), firstCase],
  )
  await dbExecute(
    'INSERT INTO case_lab (case_id, rateid, applied_rate) SELECT case_id, ?, 0 FROM case_table WHERE case_id >= ? AND case_id NOT IN (SELECT case_id FROM case_lab)',
    [Number(lab.id), firstCase],
  )
}

// ---- A period of business through the writers -------------------------------------------------

export interface BusinessShape {
  cases: number
  days: number
  seed: number
  // 00:00 local of the first day.
  start: number
  // Sets the writers' clock (they book at "now"); a test passes its fake clock.
  clock: (moment: number) => void
}

export const BUSINESS_DEPARTMENTS = ['lab', 'usg', 'xray', 'digitalxray', 'outsource', 'ecg'] as const
const EVERY_MODE = ['cash', 'upi', 'card', 'cheque', 'tpa', 'online', 'insurance']

// Whole-number prices and shares in the five case-wise departments and one other, and referrers.
export async function addBusinessCatalogue(random: Random): Promise<{ rates: GeneratedRate[]; referrers: number[] }> {
  const rates: GeneratedRate[] = []
  for (const department of BUSINESS_DEPARTMENTS) {
    for (let n = 1; n <= 3; n++) {
      const rate = random.int(2, 30) * 50
      const { lastInsertId } = await dbExecute(
        "INSERT INTO rate (rate_test_name, rate, share_amount, for_gender, lab_type, test_booking_allowed) VALUES (?, ?, ?, 'Both', ?, 'yes')",
        [`${department.toUpperCase()} test ${n}`, rate, random.int(0, rate / 50) * 10, department],
      )
      rates.push({ rateid: lastInsertId, lab_type: department, rate })
    }
  }
  const referrers: number[] = []
  for (const [title, name] of [['Dr.', 'Asha'], ['', 'Bimal'], ['Mrs.', 'Chitra'], ['Dr.', 'Dev'], ['Mr.', 'Ekta'], ['Dr.', 'Farid']]) {
    referrers.push(await addReferrer({ title, first: name, last: 'Menon', degree: 'MBBS' }))
  }
  return { rates, referrers }
}

// A due accepted or a case cancelled after its registration.
interface LaterEvent {
  time: number
  caseId: number
  cancel: boolean
  collectionRefund?: 'full'
}

// The edges every booked period holds, written by the writers at their own times: a payment at
// a day's last millisecond in a case of two departments whose due is settled at the first
// millisecond of the next day; a case without the money row of one of its departments; a paid
// case whose referrer row is deleted; and a collection charge refunded on the last day, when
// none comes in, so that day's collection refunds exceed its collection charges.
async function bookBusinessEdges(catalogue: { rates: GeneratedRate[] }, middle: number, end: number): Promise<{ ids: number[]; later: LaterEvent[] }> {
  const [lab, usg, ecg] = (['lab', 'usg', 'ecg'] as const).map((department) => catalogue.rates.find((rate) => rate.lab_type === department)!)
  const paidCase = (date: number, items: GeneratedRate[], mode: string, shape: Partial<CaseShape> = {}) =>
    addCase({
      patient: { first_name: 'Edge' },
      date,
      items: items.map((item) => item.rateid),
      money: [[items[0]!.lab_type, items[0]!.rate, 0]],
      ...shape,
      payments: [{ at: date, kind: 'income', amount: items[0]!.rate, mode }, ...(shape.payments ?? [])],
    })
  const twoDepartments = await paidCase(middle - 1, [lab!, usg!], 'card')
  const withoutMoneyRow = await paidCase(middle + 10 * 3_600_000, [lab!, ecg!], 'upi')
  await dbExecute("DELETE FROM case_lab_pay WHERE case_id = ? AND lab_type = 'ecg'", [withoutMoneyRow])
  const goneReferrer = await addReferrer({ first: 'Gone', last: 'Away' })
  const ofGoneReferrer = await paidCase(middle + 11 * 3_600_000, [usg!], 'cash', { referrer: goneReferrer })
  await dbExecute('DELETE FROM referrer WHERE referrer_id = ?', [goneReferrer])
  const charged = await paidCase(middle + 12 * 3_600_000, [lab!], 'cash', { charge: 100, payments: [{ at: middle + 12 * 3_600_000, kind: 'collection', amount: 100 }] })
  return {
    ids: [twoDepartments, withoutMoneyRow, ofGoneReferrer, charged],
    later: [
      { time: middle, caseId: twoDepartments, cancel: false },
      { time: end - 5_000, caseId: charged, cancel: true, collectionRefund: 'full' },
    ],
  }
}

// Cases registered over all days but the last, through the case writers at their own times, in
// every mode, with partial payments, and the edges above; later (the last day included) some
// dues are accepted and some cases cancelled with their payments and collection charges
// refunded. Every payment falls inside the period.
export async function bookBusinessDays(shape: BusinessShape): Promise<{ firstCase: number; lastCase: number; end: number }> {
  const random = seededRandom(shape.seed)
  const catalogue = await addBusinessCatalogue(random)
  const end = shape.start + shape.days * DAY_MS - 1
  const times = Array.from({ length: shape.cases }, () => shape.start + random.int(0, shape.days - 2) * DAY_MS + random.int(8 * 60, 20 * 60) * 60_000)
  times.sort((a, b) => a - b)
  const later: LaterEvent[] = []
  const ids: number[] = []
  for (const time of times) {
    shape.clock(time)
    const { case_id } = await registerRandomCase(random, catalogue, undefined, { modes: EVERY_MODE, chargePaid: true })
    ids.push(case_id)
    if (random.chance(0.12)) later.push({ time: Math.min(end - 1000, time + random.int(1, 3) * DAY_MS), caseId: case_id, cancel: false })
    else if (random.chance(0.05)) later.push({ time: random.chance(0.5) ? end - random.int(1, 3600) * 1000 : time + random.int(1, 300) * 60_000, caseId: case_id, cancel: true })
  }
  const edges = await bookBusinessEdges(catalogue, shape.start + Math.floor(shape.days / 2) * DAY_MS, end)
  ids.push(...edges.ids)
  later.push(...edges.later)
  later.sort((a, b) => a.time - b.time)
  for (const event of later) {
    shape.clock(event.time)
    if (event.cancel) {
      const refundMode = random.pick(['full', 'none'] as const)
      await cancelCase(event.caseId, { collectionRefundMode: event.collectionRefund ?? refundMode, collectionRefundPayMode: random.pick(EVERY_MODE) })
    } else {
      const [row] = await dbSelect('SELECT case_status FROM case_table WHERE case_id = ?', [event.caseId])
      if (row?.case_status === 'due') await acceptDue(event.caseId, await checkDuePaymentForCase(event.caseId), 1, 'desk')
    }
  }
  return { firstCase: ids[0]!, lastCase: ids.at(-1)!, end }
}

// ---- Fractional prices in two departments ----------------------------------------------------

export interface FractionalShape {
  cases: number
  seed: number
  // Collection charges left partly or wholly unpaid, and cases that lost a money row (of a
  // department with items, paid or not) or all of them; without it every charge is paid and
  // every case keeps its rows.
  charges?: boolean
  missingRows?: boolean
  // The first registration; the others follow a minute apart, their changes and settlements
  // later the same day.
  at: number
}

// Laboratory and ultrasound rates with fractional prices (and a whole-number X-ray rate).
const FRACTIONAL_RATES: ReadonlyArray<[string, number]> = [['lab', 250.5], ['lab', 120.75], ['lab', 80.25], ['usg', 300.75], ['usg', 450.5], ['xray', 200]]

// Cases with fractional prices in two departments, through the real writers: every case holds
// a laboratory and an ultrasound item (the first 250.5 and 300.75, whose fractions add to more
// than a rupee, so a total cut once over the case counts a rupee more than one cut per
// department), some a second laboratory item or an X-ray; random discounts and part payments,
// the collection charge paid unless `charges` says otherwise; then some are modified, some lose money
// rows (`missingRows`) and some dues are settled.
export async function bookFractionalCases(shape: FractionalShape): Promise<{ caseIds: number[]; referrers: number[] }> {
  const random = seededRandom(shape.seed)
  const rates: GeneratedRate[] = []
  for (const [department, price] of FRACTIONAL_RATES) {
    const rateid = await addRate({ name: `Fraction ${department} ${price}`, price, labType: department, share: random.int(0, 9) * 5 + 0.6 })
    rates.push({ rateid, lab_type: department, rate: price })
  }
  const referrers = [await addReferrer({ first: 'Fraction' }), await addReferrer({ first: 'Half', title: '' })]
  const catalogue = { rates, referrers }
  const [lab, , , usg] = rates
  const simulated: SimulatedCase[] = []
  for (let n = 0; n < shape.cases; n++) {
    const items = n === 0 ? [lab!, usg!] : [random.pick(rates.slice(0, 3)), random.pick(rates.slice(3, 5))]
    if (random.chance(0.3)) items.push(rates[random.pick([1, 2, 5])]!)
    const unique = [...new Map(items.map((item) => [item.rateid, item])).values()]
    simulated.push(await at(shape.at + n * 60_000, () => registerRandomCase(random, catalogue, undefined, { items: unique, chargePaid: !shape.charges })))
  }
  let later = shape.at + shape.cases * 60_000
  for (const found of simulated) {
    later += 60_000
    const modified = random.chance(0.25)
    if (modified) await at(later, () => modifyRandomCase(random, catalogue, found))
    // A modification writes every row again, so only a case left as registered loses rows; and
    // only one without a discount, which would go with its row.
    else if (shape.missingRows && random.chance(0.3) && (await noDiscount(found.case_id))) {
      const departments = [...new Set(found.items.map((item) => item.lab_type))]
      await dropMoneyRows(found.case_id, random.chance(0.3) ? 'all' : [random.pick(departments)])
    }
    const [row] = await dbSelect('SELECT case_status FROM case_table WHERE case_id = ?', [found.case_id])
    if (row?.case_status === 'due' && random.chance(0.3)) await at(later + 1_000, async () => acceptDue(found.case_id, await checkDuePaymentForCase(found.case_id), 1, 'desk'))
  }
  return { caseIds: simulated.map((found) => found.case_id), referrers }
}

const noDiscount = async (caseId: number) =>
  Number((await dbSelect('SELECT COALESCE(SUM(discount), 0) AS discount FROM case_lab_pay WHERE case_id = ?', [caseId]))[0]?.discount) === 0

// A case that lost money rows (written by an older program, or repaired by hand): the rows of
// these departments, or all of them, are gone; its payments stay.
export async function dropMoneyRows(caseId: number, departments: string[] | 'all'): Promise<void> {
  if (departments === 'all') await dbExecute('DELETE FROM case_lab_pay WHERE case_id = ?', [caseId])
  else for (const department of departments) await dbExecute('DELETE FROM case_lab_pay WHERE case_id = ? AND lab_type = ?', [caseId, department])
}

// ---- Payments of every kind and the activity log --------------------------------------------

// After fillLaboratory: a refund on every `every`-th paid case and a collection refund on
// every `every`-th case that paid a collection, each at its case's time plus a minute.
export async function addRefunds(firstCase: number, every: number): Promise<void> {
  for (const kind of ['income', 'collection']) {
    await dbExecute(
      `INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by)
       SELECT case_id, pay_date_time + 60000, ?, amount, 'cash', 1, 'admin' FROM case_pay_history
       WHERE case_id >= ? AND pay_type = ? AND case_id % ${every} = 1`,
      [kind === 'income' ? 'refund' : 'collection_refund', firstCase, kind],
    )
  }
}

export interface ActivityShape {
  activities: number
  deletions: number
  // The newest time; the rows spread over `spanDays` back from it.
  now: number
  spanDays: number
  // The cases and rates the rows name (by number; they need not all exist).
  firstCase: number
  cases: number
}

// Activity rows of the six kinds in turn, each with its one detail row, by the two operators
// of the seed (ids 1 and 2), and deletion log rows of cases and of patients without cases.
export async function fillActivities(shape: ActivityShape): Promise<void> {
  const [low] = await dbSelect('SELECT MIN(rateid) AS low, MAX(rateid) AS high FROM rate')
  const first = Number(low.low)
  const width = Math.max(1, Number(low.high) - first + 1)
  const step = Math.max(1, Math.floor((shape.spanDays * DAY_MS) / Math.max(1, shape.activities)))
  const [{ id: before }] = await dbSelect('SELECT COALESCE(MAX(actid), 0) AS id FROM activity')
  await dbExecute(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${shape.activities} - 1)
    INSERT INTO activity (actid, act_datetime, userid) SELECT ${Number(before)} + 1 + i, ${shape.now} - i * ${step}, 1 + i % 2 FROM n`)
  const parents = (kind: number) => `SELECT actid, actid - ${Number(before) + 1} AS i FROM activity WHERE actid > ${Number(before)} AND (actid - ${Number(before) + 1}) % 6 = ${kind}`
  const caseOf = `${shape.firstCase} + i % ${Math.max(1, shape.cases)}`
  const rateOf = (k: number) => `${first} + (i * ${7 + k}) % ${width}`
  await dbExecute(`INSERT INTO activity_discount (actid, case_id, discount_old, discount_new) SELECT actid, ${caseOf}, CAST(i % 300 AS TEXT), i % 200 FROM (${parents(0)})`)
  await dbExecute(`INSERT INTO activity_patient (actid, patient_id, old_name, new_name, firstorlast, case_id)
    SELECT actid, 1 + i % 1000, 'Old' || (i % 97), 'New' || (i % 89), CASE i % 2 WHEN 0 THEN 'first' ELSE 'last' END, ${caseOf} FROM (${parents(1)})`)
  await dbExecute(`INSERT INTO activity_rate (actid, case_id, rate_ids_added, rate_ids_removed)
    SELECT actid, ${caseOf}, (${rateOf(0)}) || ',' || (${rateOf(1)}), CASE i % 3 WHEN 0 THEN CAST(${rateOf(2)} AS TEXT) ELSE '' END FROM (${parents(2)})`)
  await dbExecute(`INSERT INTO activity_referrer (actid, referrer_id, ref_old_name, ref_new_name, ref_first_last)
    SELECT actid, 1, 'Oldref' || (i % 13), 'Newref' || (i % 11), CASE i % 2 WHEN 0 THEN 'first' ELSE 'last' END FROM (${parents(3)})`)
  await dbExecute(`INSERT INTO activity_referrer_case_change (actid, ref_case_id, old_referrer_id, new_referrer_id)
    SELECT actid, ${caseOf}, (SELECT MIN(referrer_id) FROM referrer), (SELECT MAX(referrer_id) FROM referrer) FROM (${parents(4)})`)
  await dbExecute(`INSERT INTO activity_new_case_discount (actid, new_case_discount, case_id) SELECT actid, 10 + i % 90, ${caseOf} FROM (${parents(5)})`)
  if (shape.deletions <= 0) return
  const deletionStep = Math.max(1, Math.floor((shape.spanDays * DAY_MS) / shape.deletions))
  await dbExecute(`WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${shape.deletions} - 1)
    INSERT INTO case_deletion_log (case_id, patient_id, patient_name, total_amount, paid_amount, case_date, patient_deleted, other_cases_count,
      deleted_by_user_id, deleted_by_username, deleted_by_role, deleted_at, reason)
    SELECT CASE i % 10 WHEN 0 THEN 0 ELSE 900000 + i END, 1 + i % 1000, 'Gone' || (i % 71), (i % 5) * 250, (i % 3) * 100, ${shape.now} - i * ${deletionStep},
      i % 2, i % 3, 1, 'admin', 'admin', ${shape.now} - i * ${deletionStep} + 1000, 'Manual case deletion' FROM n`)
}

// ---- A case's laboratory report ---------------------------------------------------------------

export interface ReportCaseShape {
  seed: number
  // Categories the case's items spread over; 0 gives a case with one bare item and no report rows.
  categories: number
  // Tests per category, at least 3: the first two in the category's panel, the last in the
  // package, those between ordered directly.
  testsPerCategory: number
  parameters: number
  patient: { sex: string; years: number; months: number; days: number }
  // Saved results on most parameters, some empty, one under a "null" text panel, and one of an
  // item the case no longer orders.
  results?: boolean
}

export interface ReportCase {
  case_id: number
  categories: number[]
}

// Reference bands of a parameter, stored in this order: an adult fits an Any band and one of
// their own sex, an infant two Any bands, a school child none.
const REPORT_BANDS = `VALUES
  (0, 'Any', 0, 'Years', 1, 'Years', 1, 2, '', ''),
  (1, 'Any', 20, 'Years', 150, 'Years', 30, 40, '', 'adult'),
  (2, 'Male', 1, 'Years', 200, 'Years', 10, 20, '', 'M-default'),
  (3, 'Female', 12, 'Years', 200, 'Years', 5, 15, '5 to 15', ''),
  (4, 'any', 30, 'Days', 400, 'days', 3, 4, '', 'infant'),
  (5, 'Female', 2, 'Months', NULL, 'Months', 7, 8, '', 'open')`

// A catalogue of categories, tests, parameters with age- and sex-specific ranges, panels and a
// package holding tests and a panel, and a case ordering them through the real writers. The
// catalogue's first test is also ordered directly (so it shows beside its panel), and the panel
// of the first category also comes inside the package. One parameter is "Serum Urea", which
// has a calculated row.
export async function addReportCase(shape: ReportCaseShape): Promise<ReportCase> {
  const random = seededRandom(shape.seed)
  const salt = random.int(0, 6)
  const [top] = await dbSelect(`SELECT (SELECT COALESCE(MAX(catid), 0) FROM categories) AS cat, (SELECT COALESCE(MAX(testid), 0) FROM tests) AS test,
    (SELECT COALESCE(MAX(paramid), 0) FROM parameters) AS param, (SELECT COALESCE(MAX(panel_id), 0) FROM panel) AS panel`)
  const [cat0, test0, param0, panel0] = [Number(top.cat), Number(top.test), Number(top.param), Number(top.panel)]
  const tests = shape.categories * shape.testsPerCategory
  const perTest = shape.parameters
  const perCategory = shape.testsPerCategory
  const run = (sql: string, params: unknown[] = []) => dbExecute(sql, params)
  const items: GeneratedRate[] = []
  let pkg: number | null = null
  const rateOf = async (name: string, department = 'lab') => {
    const { lastInsertId } = await run("INSERT INTO rate (rate_test_name, rate, for_gender, lab_type, test_booking_allowed) VALUES (?, 100, 'Both', ?, 'yes')", [name, department])
    items.push({ rateid: lastInsertId, lab_type: department, rate: 100 })
    return lastInsertId
  }
  if (shape.categories === 0) {
    await rateOf('Bare item', 'usg')
  } else {
    const { lastInsertId: unit } = await run("INSERT INTO units (unitname) VALUES ('g/dL')")
    const upTo = (count: number) => `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count} - 1)`
    await run(`${upTo(shape.categories)} INSERT INTO categories (catid, catname) SELECT ${cat0} + 1 + i, 'Category ' || i FROM n`)
    await run(`${upTo(tests)} INSERT INTO tests (testid, test_name, test_type, catid, interpretation)
      SELECT ${test0} + 1 + i, CASE WHEN i = 2 THEN 'Serum Urea' ELSE 'Test ' || i END,
             ${perTest === 1 ? "'single-parameter'" : "CASE i % 2 WHEN 0 THEN 'multi-parameter' ELSE 'multi-parameter-nested' END"},
             ${cat0} + 1 + i / ${perCategory}, CASE WHEN i % 3 = 0 THEN '<p>Note ' || i || '</p>' ELSE '' END FROM n`)
    // Parameters are stored in the reverse of their order.
    await run(`${upTo(tests * perTest)} INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result)
      SELECT ${param0} + 1 + i, ${test0} + 1 + i / ${perTest}, ${perTest} - i % ${perTest},
             CASE WHEN i / ${perTest} = 2 AND i % ${perTest} = 0 THEN 'Serum Urea' ELSE 'Parameter ' || i END, ?,
             CASE i % 4 WHEN 3 THEN 'singleline' ELSE 'numeric' END,
             CASE WHEN i % ${perTest} < ${perTest} / 2 THEN 'Group A' ELSE '' END, CASE i % 5 WHEN 1 THEN 'Nil' ELSE '' END FROM n`, [unit])
    // Every seventh parameter has no range, the next only the open female band.
    await run(`${upTo(tests * perTest)} INSERT INTO numeric_range (paramid, gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value, in_words, default_result)
      SELECT ${param0} + 1 + n.i, b.column2, b.column3, b.column4, b.column5, b.column6, b.column7, b.column8, b.column9, b.column10
      FROM n CROSS JOIN (${REPORT_BANDS}) b
      WHERE (n.i + ${salt}) % 7 <> 0 AND ((n.i + ${salt}) % 7 <> 1 OR b.column1 = 5)
      ORDER BY n.i, b.column1`)
    await run(`${upTo(shape.categories)} INSERT INTO panel (panel_id, panel_name, catid, interpretation)
      SELECT ${panel0} + 1 + i, 'Panel ' || i, ${cat0} + 1 + i, CASE i % 2 WHEN 0 THEN '<p>Panel note ' || i || '</p>' ELSE '' END FROM n`)
    // A panel's second test is stored first.
    await run(`${upTo(shape.categories)} INSERT INTO panel_test (panel_id, testid)
      SELECT ${panel0} + 1 + i, ${test0} + 2 + i * ${perCategory} FROM n UNION ALL SELECT ${panel0} + 1 + i, ${test0} + 1 + i * ${perCategory} FROM n`)
    pkg = (await run("INSERT INTO package (package_name) VALUES ('Health Check')")).lastInsertId
    await run(`${upTo(shape.categories)} INSERT INTO package_test (package_id, testid) SELECT ?, ${test0} + ${perCategory} + i * ${perCategory} FROM n`, [pkg])
    await run('INSERT INTO package_panel (package_id, panel_id) VALUES (?, ?)', [pkg, panel0 + 1])
    await run('INSERT INTO rate_package (rateid, package_id) VALUES (?, ?)', [await rateOf('Health Check'), pkg])
    for (let c = 0; c < shape.categories; c++) {
      await run('INSERT INTO rate_panel (rateid, panel_id) VALUES (?, ?)', [await rateOf(`Panel ${c}`), panel0 + 1 + c])
      for (let t = c === 0 ? 0 : 2; t < perCategory - 1; t++) {
        await run('INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', [await rateOf(`Test ${c * perCategory + t}`), test0 + 1 + c * perCategory + t])
      }
    }
  }
  const referrer = await addReferrer({ title: 'Dr.', first: 'Kiran', last: 'Das', degree: 'MBBS' })
  const { case_id } = await saveCaseRegistration({
    patient: { title: '', first_name: `Report${random.int(100, 999)}`, last_name: 'Test', mobile: '9000000000', ...shape.patient },
    refer_id: referrer,
    collection_charges: 0,
    caseLabSelectedRates: formRecord(items, 0),
    amountReceived: 0,
    paymentMode: 'cash',
    discountType: '',
    operator,
  })
  if (shape.results && shape.categories > 0) {
    // Parameter k of test i (category i / perCategory, place i % perCategory): panel tests under their panel,
    // the last test of a category under the package, the rest under neither.
    const place = `((p.testid - ${test0} - 1) % ${perCategory})`
    const k = `(p.paramid - ${param0} - 1)`
    await run(`INSERT INTO result (case_id, testid, package_id, panel_id, paramid, result_value)
      SELECT ?, p.testid, CASE WHEN ${place} = ${perCategory - 1} THEN ? END,
             CASE WHEN ${place} < 2 THEN ${panel0} + 1 + (p.testid - ${test0} - 1) / ${perCategory} WHEN ${k} = 2 * ${perTest} THEN 'null' END,
             p.paramid, CASE WHEN ${k} % 6 = 2 THEN '' ELSE 'v' || ${k} END
      FROM parameters p WHERE p.paramid > ? AND p.paramid <= ? AND ${k} % 4 <> 1 ORDER BY p.paramid`,
      [case_id, pkg, param0, param0 + tests * perTest])
    await run("INSERT INTO result (case_id, testid, package_id, panel_id, paramid, result_value) VALUES (?, 1, NULL, NULL, 999999999, 'stale')", [case_id])
  }
  return { case_id, categories: Array.from({ length: shape.categories }, (_, c) => cat0 + 1 + c) }
}

// ---- Small exact shapes -----------------------------------------------------------------------
// One patient, one case with given items and money, one payment, one set of results: written by
// the real writers, at the moment a test names. Catalogue rows (rates, referrers) are the
// generator's own, as above.

// The writers book at Date.now(): a shape's moment stands in for it while the shape writes (a
// fake clock of the test, if any, comes back afterwards).
async function at<T>(moment: number | undefined, write: () => Promise<T>): Promise<T> {
  if (moment === undefined) return write()
  const clock = Date.now
  Date.now = () => moment
  try {
    return await write()
  } finally {
    Date.now = clock
  }
}

// A number a test chose for a row the writer has just added (no child row points at it yet).
async function renumber(table: 'patient' | 'case_table', column: string, from: number, to: number | undefined, on = { execute: dbExecute }) {
  if (to === undefined || to === from) return from
  await on.execute(`UPDATE ${table} SET ${column} = ? WHERE ${column} = ?`, [to, from])
  return to
}

export interface RateShape {
  // The rate number the test names; the next free one when not given.
  id?: number
  name: string
  price?: number
  labType?: string
  gender?: string
  share?: number
  booking?: string
}

export async function addRate({ id, name, price = 0, labType = 'lab', gender = 'Both', share = 0, booking = 'yes' }: RateShape): Promise<number> {
  const { lastInsertId } = await dbExecute(
    'INSERT INTO rate (rateid, rate_test_name, rate, share_amount, for_gender, lab_type, test_booking_allowed) VALUES (?, ?, ?, ?, ?, ?, ?)',
    [id ?? null, name, price, share, gender, labType, booking],
  )
  return id ?? lastInsertId
}

export interface ReferrerShape {
  first: string
  last?: string
  title?: string
  degree?: string | null
  active?: string
  id?: number
}

export async function addReferrer({ first, last = 'Rao', title = 'Dr.', degree = 'MD', active = 'true', id }: ReferrerShape): Promise<number> {
  const { lastInsertId } = await dbExecute(
    'INSERT INTO referrer (referrer_id, ref_title, ref_first_name, ref_last_name, degree, active, reg_date) VALUES (?, ?, ?, ?, ?, ?, 0)',
    [id ?? null, title, first, last, degree, active],
  )
  return id ?? lastInsertId
}

// A panel, a package and a report template as their editors save them; each answers its number.
export async function addTestPanel({ name, fee, tests = [] }: { name: string; fee: number; tests?: number[] }): Promise<number> {
  const [category] = await dbSelect<{ catid: number }>('SELECT catid FROM categories ORDER BY catid LIMIT 1')
  await addPanel({ panel_name: name, catid: category.catid, rate: fee, hide_test_details: 0, interpretation: '', selected_tests: tests })
  return (await dbSelect<{ id: number }>('SELECT max(panel_id) AS id FROM panel WHERE panel_name = ?', [name]))[0].id
}

export async function addTestPackage({ name, fee, tests = [] }: { name: string; fee: number; tests?: number[] }): Promise<number> {
  await addNewPackage({ rate_test_name: name, rate: fee, for_gender: 'Any', selected_tests: tests })
  return (await dbSelect<{ id: number }>('SELECT max(package_id) AS id FROM package WHERE package_name = ?', [name]))[0].id
}

export function addReportTemplate({ name, type = 'usg', fee = 0, content = '' }: { name: string; type?: string; fee?: number; content?: string }): Promise<number> {
  return addTemplate({ name, report_title: name.toUpperCase(), template_type: type, sex: 'Both', report_content: content, rate: fee })
}

export interface PatientShape extends Partial<NewPatientRecord> {
  first_name: string
  patient_id?: number
  registered_on?: number
}

// A patient as the registration form writes one (Mr., male, 30 years unless told).
export async function addPatient({ patient_id, registered_on, ...fields }: PatientShape): Promise<number> {
  const record: NewPatientRecord = { title: 'Mr.', last_name: '', sex: 'Male', years: 30, months: 0, days: 0, ...fields }
  return at(registered_on, async () => renumber('patient', 'patient_id', (await addNewPatient(record)).lastInsertId, patient_id))
}

export interface PaymentShape {
  at: number
  kind: PaymentRecord['pay_type']
  amount: number
  mode?: string
  userId?: number
  receivedBy?: string
}

export interface CaseShape {
  // The case number the test names; the next free one when not given.
  id?: number
  // A stored patient's id, or the fields of a new one.
  patient: number | PatientShape
  referrer?: number
  // The registration time.
  date?: number
  // Rate ids; each is booked at its rate's price, as the form books it.
  items: number[]
  // Per department: [lab type, paid, discount]; the other departments hold nothing.
  money?: Array<[string, number, number]>
  charge?: number
  payments?: PaymentShape[]
  // The writers' rule from the due when not given.
  status?: 'due' | 'no due' | 'cancelled'
  paymentMode?: string
  discountPaidBy?: string
  by?: Operator
  // A Final's report date.
  reportDate?: number
}

// One case with exactly these items, money rows and payments, written in one transaction by
// the writers of the New Case form.
export async function addCase(shape: CaseShape): Promise<number> {
  const patientId = typeof shape.patient === 'number' ? shape.patient : await addPatient(shape.patient)
  const referrer = shape.referrer ?? Number((await dbSelect('SELECT MIN(referrer_id) AS id FROM referrer'))[0]?.id ?? 1)
  const by = { userid: 1, username: 'admin', role: 'admin', ...shape.by }
  const rates = await dbSelect(`SELECT rateid, rate, lab_type FROM rate WHERE rateid IN (${shape.items.map(() => '?').join(', ') || 'NULL'})`, shape.items)
  const record: CaseMoneyRecord = {
    payment: DEPARTMENTS.map((labtype) => {
      const [, paid = 0, discount = 0] = shape.money?.find(([department]) => department === labtype) ?? []
      const amounttobepaid = rates.filter((rate) => rate.lab_type === labtype).reduce((sum, rate) => sum + Number(rate.rate), 0)
      return { labtype, amounttobepaid, paid, discount }
    }),
  }
  for (const department of DEPARTMENTS) {
    record[`ratelist_${department}`] = rates.filter((rate) => rate.lab_type === department).map((rate) => `${rate.rateid}-${rate.rate}`)
  }
  return at(shape.date, () =>
    dbTransaction(async (tx) => {
      const added = await addNewCase(
        { patient_id: patientId, refer_id: referrer, collection_charges: shape.charge ?? 0, created_by_user_id: by.userid, created_by_username: by.username ?? '', created_by_role: by.role ?? '' },
        tx,
      )
      const caseId = await renumber('case_table', 'case_id', added.lastInsertId, shape.id, tx)
      const written = { case_id: caseId, caseLabSelectedRates: record }
      await addCaseAmountforLabType(written, 'new', by.userid, tx)
      await addRateToCase(written, 'new', by.userid, tx)
      for (const payment of shape.payments ?? []) {
        await addPayment(
          { case_id: caseId, pay_date_time: payment.at, pay_type: payment.kind, amount: payment.amount, mode: payment.mode ?? 'cash', user_id: payment.userId ?? by.userid, received_by: payment.receivedBy ?? by.username ?? '' },
          tx,
        )
      }
      await updateCaseStatus(caseId, shape.status ?? statusForDue(await checkDuePaymentForCase(caseId, tx)), tx)
      if (shape.discountPaidBy) await updateDiscountPaidBy(shape.discountPaidBy, caseId, tx)
      await updatePaymentMode(shape.paymentMode ?? 'cash', caseId, tx)
      if (shape.reportDate !== undefined) await updateReportDate(caseId, shape.reportDate, tx)
      return caseId
    }),
  )
}

export async function addCasePayment(caseId: number, payment: PaymentShape): Promise<void> {
  await addPayment({ case_id: caseId, pay_date_time: payment.at, pay_type: payment.kind, amount: payment.amount, mode: payment.mode ?? 'cash', user_id: payment.userId ?? 1, received_by: payment.receivedBy ?? 'admin' })
}


// A case's saved results as the report page saves them (all of them at once); with a report
// date, as a Final.
export async function saveResults(caseId: number, results: ResultEntry[], reportDate: number | null = null): Promise<void> {
  await finalResults({ case_id: caseId, data: results }, reportDate)
}

// A case item's report copy as the template editor saves it.
export async function saveReportCopy(caseId: number, rateId: number, html: string): Promise<void> {
  await updateResultTemplate(caseId, rateId, html)
}
