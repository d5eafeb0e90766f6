// The business reports' reads of the case tables: the ledger's payments (the rows of the payment
// listings), one day's figures and cases, and a period's analysis by registration date. None
// of them writes.
import { dbSelect, type StoredValue } from '../core/db'
import { caseSumsSql } from '../core/db/case-sums'
import type { CaseSums, CaseTableRow, PatientTableRow, ReferrerTableRow } from '../core/db/tables'
import { amountOf } from '../core/lists/list-kit'
import { PAYMENT_ROWS, withShownTimes, type PaymentListRow } from './payment-listing'
import { listedCaseStatus, type ListedStatus } from './queries'

export interface PaymentFilter {
  refer_id?: number | string | null
  mode?: string | null
  receipt?: string | null
  fromdate?: number | null
  todate?: number | null
}

export interface DayRange {
  date1: number
  date2: number
}

const given = (value: unknown) => value !== undefined && value !== null && value !== ''

function whereOf(parts: Array<[unknown, string]>): { text: string; params: unknown[] } {
  const used = parts.filter(([value]) => given(value))
  return { text: used.length > 0 ? ` WHERE ${used.map(([, condition]) => condition).join(' AND ')}` : '', params: used.map(([value]) => value) }
}

export async function searchPayments(filter: PaymentFilter = {}): Promise<PaymentListRow[]> {
  const where = whereOf([
    [given(filter.refer_id) ? Number(filter.refer_id) : null, 'c.referrer_id = ?'],
    [filter.mode, 'cph.mode = ?'],
    [filter.receipt, 'cph.pay_type = ?'],
    [given(filter.fromdate) ? Number(filter.fromdate) : null, 'cph.pay_date_time >= ?'],
    [given(filter.todate) ? Number(filter.todate) : null, 'cph.pay_date_time <= ?'],
  ])
  try {
    return withShownTimes(await dbSelect<PaymentListRow>(`${PAYMENT_ROWS}${where.text}`, where.params))
  } catch (error) {
    console.error('Error searching payments:', error)
    throw error
  }
}

// ---- One day ------------------------------------------------------------------------------

const IN_DAY = 'pay_date_time >= ? AND pay_date_time <= ?'
const dayParams = (range: DayRange) => [Number(range.date1), Number(range.date2)]

export interface IncomeSplit {
  cash: number
  card: number
  online: number
  insurance: number
}

// The day's income rows by mode; modes compared exactly as stored.
export async function incomeSplitPerDay(range: DayRange): Promise<IncomeSplit> {
  try {
    const [row] = await dbSelect<Record<keyof IncomeSplit, StoredValue>>(
      `SELECT COALESCE(SUM(CASE WHEN mode = 'cash' THEN amount END), 0) AS cash,
         COALESCE(SUM(CASE WHEN mode = 'card' THEN amount END), 0) AS card,
         COALESCE(SUM(CASE WHEN mode IN ('upi', 'online') THEN amount END), 0) AS online,
         COALESCE(SUM(CASE WHEN mode IN ('tpa', 'insurance') THEN amount END), 0) AS insurance
       FROM case_pay_history WHERE ${IN_DAY} AND pay_type = 'income'`,
      dayParams(range),
    )
    return { cash: amountOf(row?.cash), card: amountOf(row?.card), online: amountOf(row?.online), insurance: amountOf(row?.insurance) }
  } catch (error) {
    console.error('Error calculating income split per day:', error)
    return { cash: 0, card: 0, online: 0, insurance: 0 }
  }
}

// Collection charges less their refunds; may be below 0.
export async function collectionPerDay(range: DayRange): Promise<number> {
  try {
    const [row] = await dbSelect<{ collection: StoredValue }>(
      `SELECT COALESCE((SELECT SUM(amount) FROM case_pay_history WHERE ${IN_DAY} AND pay_type = 'collection'), 0)
            - COALESCE((SELECT SUM(amount) FROM case_pay_history WHERE ${IN_DAY} AND pay_type = 'collection_refund'), 0) AS collection`,
      [...dayParams(range), ...dayParams(range)],
    )
    return amountOf(row?.collection)
  } catch (error) {
    console.error('Error calculating collection per day:', error)
    return 0
  }
}

// A case of the day with its patient, referrer and sums (0 when empty).
export type CaseOfDayRow = CaseTableRow & PatientTableRow & ReferrerTableRow & CaseSums & ListedStatus

// The day's cases that have an item with a rate, once each, with their total, paid and
// discount sums folded into the one statement, counted as the bill counts them.
export async function searchCasesByDate(from?: number | null, to?: number | null): Promise<CaseOfDayRow[]> {
  const bounded = given(from) && given(to)
  try {
    const rows = await dbSelect<CaseTableRow & PatientTableRow & ReferrerTableRow & CaseSums>(
      `SELECT c.*, p.*, ref.*,
         ${caseSumsSql('c.case_id')}
       FROM case_table c
       INNER JOIN patient p ON c.patient_id = p.patient_id
       INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id
       WHERE EXISTS (SELECT 1 FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = c.case_id)
       ${bounded ? 'AND c.case_date >= ? AND c.case_date <= ?' : ''}`,
      bounded ? [Number(from), Number(to)] : [],
    )
    return rows.map((row) => ({ ...row, total: row.total ?? 0, paid: row.paid ?? 0, discount: row.discount ?? 0, status: listedCaseStatus(row) }))
  } catch (error) {
    console.error('Error searching cases by date:', error)
    return []
  }
}

// ---- A period by registration date --------------------------------------------------------

const IN_PERIOD = 'c.case_date >= ? AND c.case_date <= ?'
const LIVE = "c.case_status <> 'cancelled'"

async function periodSelect<T extends object>(failure: string, fallback: T[], sql: string, times: number, from: number, to: number): Promise<T[]> {
  try {
    return await dbSelect<T>(sql, Array.from({ length: times }, () => [Number(from), Number(to)]).flat())
  } catch (error) {
    console.error(failure, error)
    return fallback
  }
}

// The cases are counted through the period's cases and their items (EXISTS), never by walking
// every item to find those of the period.
export type PeriodFiguresRow = { distinct_case_count: number; total_rate: StoredValue; total_paid: StoredValue }

export function ForBusinessAnalysis(from: number, to: number): Promise<PeriodFiguresRow[]> {
  return periodSelect<PeriodFiguresRow>(
    'Error in business analysis:',
    [],
    `SELECT (SELECT COUNT(*) FROM case_table c
              WHERE ${IN_PERIOD} AND ${LIVE} AND EXISTS (SELECT 1 FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = c.case_id)) AS distinct_case_count,
       (SELECT COALESCE(SUM(COALESCE(cl.applied_rate, r.rate)), 0) FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid
              WHERE ${IN_PERIOD} AND ${LIVE}) AS total_rate,
       (SELECT SUM(m.paid) FROM case_table c INNER JOIN case_lab_pay m ON m.case_id = c.case_id WHERE ${IN_PERIOD} AND ${LIVE}) AS total_paid`,
    3, from, to,
  )
}

// Items and money rows summed apart and joined by department: joined row by row, every money
// row would count once per item.
export type DepartmentFiguresRow = {
  lab_type: string | null
  count_lab: number
  case_count: number
  total_rate: StoredValue
  sum_discount: StoredValue
  sum_paid: StoredValue
}

export function CaseTypeBusinessAnalysis(from: number, to: number): Promise<DepartmentFiguresRow[]> {
  return periodSelect<DepartmentFiguresRow>(
    'Error in case type business analysis:',
    [],
    `SELECT items.lab_type, items.count_lab, items.case_count, items.total_rate, money.sum_discount, money.sum_paid
     FROM (SELECT r.lab_type, COUNT(*) AS count_lab, COUNT(DISTINCT c.case_id) AS case_count, SUM(COALESCE(cl.applied_rate, r.rate)) AS total_rate
           FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid
           WHERE ${IN_PERIOD} AND ${LIVE} GROUP BY r.lab_type) items
     LEFT JOIN (SELECT m.lab_type, SUM(m.discount) AS sum_discount, SUM(m.paid) AS sum_paid
           FROM case_table c INNER JOIN case_lab_pay m ON m.case_id = c.case_id
           WHERE ${IN_PERIOD} AND ${LIVE} GROUP BY m.lab_type) money ON money.lab_type = items.lab_type
     ORDER BY items.lab_type`,
    2, from, to,
  )
}

// The analysis says "Cancelled cases excluded": its case count leaves them out too.
export function GetAllCasesCount(from: number, to: number): Promise<Array<{ total_count: number }>> {
  return periodSelect<{ total_count: number }>('Error fetching all cases count:', [{ total_count: 0 }],
    `SELECT COUNT(DISTINCT c.case_id) AS total_count FROM case_table c WHERE ${IN_PERIOD} AND ${LIVE}`, 1, from, to)
}

const kindTotal = (kind: string, column: string) =>
  `SELECT COALESCE(SUM(h.amount), 0) AS ${column} FROM case_table c INNER JOIN case_pay_history h ON h.case_id = c.case_id
   WHERE h.pay_type = '${kind}' AND ${IN_PERIOD}`

export function GetRefundTotal(from: number, to: number): Promise<Array<{ total_refund: StoredValue }>> {
  return periodSelect<{ total_refund: StoredValue }>('Error fetching refund total:', [{ total_refund: 0 }], kindTotal('refund', 'total_refund'), 1, from, to)
}

export function GetTotalIncome(from: number, to: number): Promise<Array<{ total_income: StoredValue }>> {
  return periodSelect<{ total_income: StoredValue }>('Error fetching total income:', [{ total_income: 0 }], kindTotal('income', 'total_income'), 1, from, to)
}
