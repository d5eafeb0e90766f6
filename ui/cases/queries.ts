// The reading half of the cases method set: one case's detail, items, payments and activity,
// the case lists and the day's income. None of them writes.
import { dbSelect, type Row, type StoredValue } from '../core/db'
import { failureText } from '../core/db/layer'
import { LIKE_ESCAPE, likePattern, nameMatch } from '../core/db/like'
import {
  caseDiscountSql, caseDueOfRowSql, casePaidSql, caseReceivedSql, caseSumsSql, caseTotalSql, OWING_CASE_TABLES, OWING_HAS_ITEMS_SQL, owingStatusSql,
} from '../core/db/case-sums'
import { keptSumsSql, OWING_PERIOD_QUERY, OWING_TOTAL_QUERY } from '../core/db/owing-cases'
import type {
  CaseItemDetailRow, CaseItemTableRow, CaseSums, CaseTableRow, PatientTableRow, PaymentTableRow, RateTableRow, ReferrerTableRow,
} from '../core/db/tables'
import { caseDue } from './money'
import { amountOf } from '../core/lists/list-kit'

// ---- Per-case sums shared by the lists and the due ----------------------------------------

// The case total, paid and discount sums: the one integer cut of the bill (core/db/case-sums).
export { caseDiscountSql, casePaidSql, caseTotalSql } from '../core/db/case-sums'

// What a list shows in a case row's status: its due, or "cancelled".
export type ListedStatus = { status: number | 'cancelled' }

// A case with one of its items (any), its patient, referrer and sums: the patient's cases.
export type PatientCaseRow = CaseItemDetailRow & CaseSums & ListedStatus

// A row of the all-cases list.
export type ListedCaseRow = CaseTableRow &
  Pick<PatientTableRow, 'title' | 'first_name' | 'last_name' | 'sex' | 'years' | 'months' | 'days'> &
  Pick<ReferrerTableRow, 'ref_first_name'> & CaseSums & ListedStatus

// An activity with its operator and detail columns (ACTIVITY_ROWS), or a deletion log row
// shaped like one.
export interface ActivityRow extends Row {
  act_datetime: StoredValue
  operator_username: string
  operator_fullname: string
  operator_role: string
}

// A payment of a case with its operator.
export type PaymentHistoryRow = PaymentTableRow & {
  operator_username: string | null
  operator_fullname: string | null
  operator_role: string | null
}

// A case still owing with its patient and referrer, its sums read as numbers and its due as its
// status.
export type DueCaseRow = CaseTableRow & PatientTableRow & ReferrerTableRow & Omit<CaseSums, 'paid' | 'discount'> & { paid: number; discount: number; status: number }

// A row of the outsource list: the case and its outsourced items' money.
export type OutsourceCaseRow = {
  case_id: number
  title: string | null
  first_name: string | null
  last_name: string | null
  case_date: StoredValue
  ref_first_name: string | null
  total_rate: StoredValue
  rate_names: string | null
  total_paid: StoredValue
  total_discount: StoredValue
}

// A row of the lab-report lists.
export type LabReportCaseRow = {
  case_id: number
  case_status: string | null
  case_date: StoredValue
  report_date: StoredValue
  title: string | null
  last_name: string | null
  sex: string | null
  first_name: string | null
  years: StoredValue
  months: StoredValue
  days: StoredValue
  ref_first_name: string | null
  lab_rate_names: string
  outsource_rate_names: string
  total_paid: StoredValue
  total_discount: StoredValue
}

// A list row's due from its sums and its collection charge, as the bill counts it.
const dueOfRow = (row: CaseSums & { collection_charges?: StoredValue }) => caseDue({ ...row, collection_charges: row.collection_charges, case_status: null })

// What a list shows in a case row's status: its due, or "cancelled" for a cancelled case.
export const listedCaseStatus = (row: CaseSums & { case_status: string | null; collection_charges?: StoredValue }): number | 'cancelled' => (row.case_status === 'cancelled' ? 'cancelled' : dueOfRow(row))

// ---- Helpers ------------------------------------------------------------------------------

const given = (value: unknown) => value !== undefined && value !== null && value !== '' && value !== 0
// A bound given at all (0, the epoch, is one).
const present = (value: unknown) => value !== undefined && value !== null && value !== ''

// A failure gets a console line and goes on to the caller.
export async function reported<T>(name: string, work: () => Promise<T>): Promise<T> {
  try {
    return await work()
  } catch (error) {
    console.error(`[Cases] ${name} failed:`, failureText(error))
    throw error
  }
}

// Conditions joined by AND with their bound values, in the order added.
class Where {
  readonly conditions: string[] = []
  readonly params: unknown[] = []
  add(condition: string, ...values: unknown[]): this {
    this.conditions.push(condition)
    this.params.push(...values)
    return this
  }
  when(value: unknown, condition: string, ...bounds: unknown[]): this {
    return given(value) ? this.add(condition, ...(bounds.length > 0 ? bounds : [value])) : this
  }
  get text(): string {
    return this.conditions.length > 0 ? ` WHERE ${this.conditions.join(' AND ')}` : ''
  }
}

// Only a whole number is a case number; anything else finds nothing.
const caseNumber = (value: unknown) => (/^\d+$/.test(String(value).trim()) ? Number(value) : null)

const FIVE_TABLES = `FROM case_table c
  INNER JOIN patient p ON c.patient_id = p.patient_id
  INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id
  INNER JOIN case_lab cl ON cl.case_id = c.case_id
  INNER JOIN rate r ON r.rateid = cl.rateid`

// ---- Detail of one case ---------------------------------------------------------------------

// The case with its patient, referrer, items and their rates: one row per item.
export function getSingleCaseDetail(caseId: number | string, labType: string = ''): Promise<CaseItemDetailRow[]> {
  return reported('getSingleCaseDetail', () => {
    const where = new Where().add('c.case_id = ?', Number(caseId)).when(labType, 'r.lab_type = ?')
    return dbSelect<CaseItemDetailRow>(`SELECT c.*, p.*, ref.*, cl.*, r.* ${FIVE_TABLES}${where.text}`, where.params)
  })
}

// The case's items of one department (letter case ignored) with their rates.
export function getCaseRate(caseId: number | string, labType: string): Promise<Array<CaseTableRow & CaseItemTableRow & RateTableRow>> {
  return reported('getCaseRate', () =>
    dbSelect<CaseTableRow & CaseItemTableRow & RateTableRow>(
      `SELECT c.*, cl.*, r.* FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid
       WHERE c.case_id = ? AND r.lab_type LIKE ? ${LIKE_ESCAPE}`,
      [Number(caseId), likePattern(labType)],
    ),
  )
}

export function getPaymentHistoryById(caseId: number | string): Promise<PaymentHistoryRow[]> {
  return reported('getPaymentHistoryById', () =>
    dbSelect<PaymentHistoryRow>(
      `SELECT h.*, u.username AS operator_username, u.full_name AS operator_fullname, u.role AS operator_role
       FROM case_pay_history h LEFT JOIN user u ON h.user_id = u.userid WHERE h.case_id = ? ORDER BY h.pay_date_time ASC`,
      [Number(caseId)],
    ),
  )
}

// Activities with their operator and six detail tables; `case_id` keeps the registration
// discount's number (the table joined last), `actid` the parent's.
const ACTIVITY_ROWS = `SELECT a.act_datetime, a.userid, COALESCE(u.username, '') AS operator_username,
         COALESCE(u.full_name, '') AS operator_fullname, COALESCE(u.role, '') AS operator_role,
         ad.*, ap.*, ar.*, aref.*, arc.*, anc.*,
         ad.case_id AS act_dist_case_id, ar.case_id AS act_rate_case_id,
         anc.case_id AS act_new_case_dis_case_id, ap.case_id AS act_pat_case_id, a.actid
       FROM activity a
       LEFT JOIN user u ON a.userid = u.userid
       LEFT JOIN activity_discount ad ON ad.actid = a.actid
       LEFT JOIN activity_patient ap ON ap.actid = a.actid
       LEFT JOIN activity_rate ar ON ar.actid = a.actid
       LEFT JOIN activity_referrer aref ON aref.actid = a.actid
       LEFT JOIN activity_referrer_case_change arc ON arc.actid = a.actid
       LEFT JOIN activity_new_case_discount anc ON anc.actid = a.actid`

// The activity log of one case, its referrer changes included.
export function activityForCase(caseId: number | string): Promise<ActivityRow[]> {
  const id = Number(caseId)
  return reported('activityForCase', () =>
    dbSelect<ActivityRow>(
      `${ACTIVITY_ROWS}
       WHERE ad.case_id = ? OR ar.case_id = ? OR anc.case_id = ? OR ap.case_id = ? OR arc.ref_case_id = ?`,
      [id, id, id, id, id],
    ),
  )
}

// Every activity, in no particular order.
export async function activityAll(): Promise<ActivityRow[]> {
  try {
    return await dbSelect<ActivityRow>(ACTIVITY_ROWS)
  } catch (error) {
    console.error('Error retrieving all activities:', error)
    throw error
  }
}

// The activities of a period (both bounds inclusive), newest first.
export async function activityByDate(start: number, end: number): Promise<ActivityRow[]> {
  try {
    return await dbSelect<ActivityRow>(`${ACTIVITY_ROWS} WHERE a.act_datetime >= ? AND a.act_datetime <= ? ORDER BY a.act_datetime DESC`, [Number(start), Number(end)])
  } catch (error) {
    console.error('Error retrieving activities by date:', error)
    throw error
  }
}

// The deletion log of a period (every row without both bounds), newest first, shaped as the
// activity rows; an empty list on failure.
export async function getCaseDeletionLogs(start?: number | null, end?: number | null): Promise<ActivityRow[]> {
  const bounded = present(start) && present(end)
  try {
    return await dbSelect<ActivityRow>(
      `SELECT del_id, case_id, patient_id, patient_name, total_amount, paid_amount, case_date, patient_deleted, other_cases_count,
         deleted_by_user_id, deleted_by_username, deleted_by_role, deleted_at AS act_datetime, reason,
         deleted_by_username AS operator_username, deleted_by_username AS operator_fullname, deleted_by_role AS operator_role,
         1 AS is_deletion_log
       FROM case_deletion_log${bounded ? ' WHERE deleted_at >= ? AND deleted_at <= ?' : ''} ORDER BY deleted_at DESC`,
      bounded ? [Number(start), Number(end)] : [],
    )
  } catch (error) {
    console.error('Could not fetch case deletion logs:', error)
    return []
  }
}

// ---- Case lists -----------------------------------------------------------------------------

const SUMS = caseSumsSql('c.case_id')

export interface DueCaseFilter {
  date1?: number | string | null
  date2?: number | string | null
  // A page of the list: the rows after case `after` (none: from the first), `limit` of them.
  after?: number | null
  limit?: number
  // Newest first (case date, then case number, both descending) instead of by case number;
  // a page of it holds the rows after the row `before` (none: from the newest).
  newestFirst?: boolean
  before?: DueCursor | null
}
export type DueCursor = { case_date: StoredValue; case_id: StoredValue }

// The cases still owing are picked on their status (its index), and in the period when both
// dates are given: those with items, a patient and a referrer.
function owingCases(filter: DueCaseFilter): Where {
  const where = new Where().add(owingStatusSql('c'))
  if (present(filter.date1) && present(filter.date2)) where.add('c.case_date >= ? AND c.case_date <= ?', Number(filter.date1), Number(filter.date2))
  if (present(filter.after)) where.add('c.case_id > ?', Number(filter.after))
  if (filter.before) where.add('(c.case_date, c.case_id) < (?, ?)', Number(filter.before.case_date), Number(filter.before.case_id))
  return where.add(OWING_HAS_ITEMS_SQL)
}

// How many cases owe and what they owe in all, of all time: the total the database keeps as the
// cases change, counted as the lists count them only where an older database lacks it.
export function owingTotalsOfAllTime(): Promise<{ count: number; due: number }> {
  return keptElseCounted(
    async () => {
      const [row] = await dbSelect(OWING_TOTAL_QUERY)
      return row ? { count: amountOf(row.cases), due: amountOf(row.due) } : null
    },
    async () => {
      const { count, due } = await countedOwingTotals()
      return { count, due }
    },
  )
}

// What the database keeps of its owing cases (see owing-cases.ts); `counted` where an older
// database lacks it (the read fails or finds nothing).
async function keptElseCounted<T>(kept: () => Promise<T | null>, counted: () => Promise<T>): Promise<T> {
  let found: T | null = null
  try {
    found = await kept()
  } catch {
    // Counted below.
  }
  return found ?? counted()
}

// The cases still owing with their sums: status "due" and a due above 0, in the period when both
// dates are given, ascending case number (or newest first). A case without money rows owes its
// whole price (its paid and discount sums are 0). Read from the owing cases the database keeps,
// counted one by one only where an older database lacks them.
export async function searchPaymentStartEndDate(filter: DueCaseFilter = {}): Promise<DueCaseRow[]> {
  try {
    return owingRows(await keptElseCounted(() => keptDueCases(filter), () => countedDueCases(filter)))
  } catch (error) {
    console.error('Error searching payment start/end date:', error)
    throw error
  }
}

const owingRows = (rows: DueCaseRow[]): DueCaseRow[] => {
  const owing: DueCaseRow[] = []
  for (const row of rows) {
    const status = dueOfRow(row)
    if (status > 0) owing.push(Object.assign(row, { paid: amountOf(row.paid), discount: amountOf(row.discount), status }))
  }
  return owing
}

const dueCaseOrder = (filter: DueCaseFilter, row: string) =>
  `ORDER BY ${filter.newestFirst ? `${row}.case_date DESC, ${row}.case_id DESC` : `${row}.case_id`}${filter.limit !== undefined ? ' LIMIT ?' : ''}`
const withLimit = (filter: DueCaseFilter, params: unknown[]) => (filter.limit !== undefined ? [...params, filter.limit] : params)

// The rows from the owing cases the database keeps with their sums (see owing-cases.ts): no sum
// is worked out here. Fails where an older database lacks them.
function keptDueCases(filter: DueCaseFilter): Promise<DueCaseRow[]> {
  const where = new Where()
  if (present(filter.date1) && present(filter.date2)) where.add('o.case_date >= ? AND o.case_date <= ?', Number(filter.date1), Number(filter.date2))
  if (present(filter.after)) where.add('o.case_id > ?', Number(filter.after))
  if (filter.before) where.add('(o.case_date, o.case_id) < (?, ?)', Number(filter.before.case_date), Number(filter.before.case_id))
  return dbSelect<DueCaseRow>(
    `SELECT c.*, p.*, ref.*, ${keptSumsSql('o')} FROM owing_case o
       CROSS JOIN case_table c ON c.case_id = o.case_id
       CROSS JOIN patient p ON c.patient_id = p.patient_id
       CROSS JOIN referrer ref ON c.referrer_id = ref.referrer_id${where.text} ${dueCaseOrder(filter, 'o')}`,
    withLimit(filter, where.params),
  )
}

// The same rows with their sums worked out over every owing case of the filter. With a limit
// the due is tested in the statement, so a page holds owing cases only.
export function countedDueCases(filter: DueCaseFilter = {}): Promise<DueCaseRow[]> {
  const where = owingCases(filter)
  if (filter.limit !== undefined) where.add(`${caseDueOfRowSql('c')} > 0`)
  return dbSelect<DueCaseRow>(`SELECT c.*, p.*, ref.*, ${SUMS} ${OWING_CASE_TABLES}${where.text} ${dueCaseOrder(filter, 'c')}`, withLimit(filter, where.params))
}

// The number of the cases still owing and the sums of their dues, totals and paid amounts, as
// the list above counts them, in one statement: each due is computed once.
export interface OwingTotals {
  count: number
  due: number
  total: number
  paid: number
}
// A period's from the figures the database keeps as the cases change (see owing-cases.ts); the
// counted ones only where an older database lacks them, and without a period.
export function owingTotals(filter: Pick<DueCaseFilter, 'date1' | 'date2'> = {}): Promise<OwingTotals> {
  if (!present(filter.date1) || !present(filter.date2)) return countedOwingTotals(filter)
  return keptElseCounted(
    async () => {
      const [row] = await dbSelect(OWING_PERIOD_QUERY, [Number(filter.date1), Number(filter.date2)])
      return row ? totalsOf(row) : null
    },
    () => countedOwingTotals(filter),
  )
}

const totalsOf = (row: Partial<Record<keyof OwingTotals, StoredValue>> | undefined): OwingTotals => ({
  count: amountOf(row?.count), due: amountOf(row?.due), total: amountOf(row?.total), paid: amountOf(row?.paid),
})

// The same figures counted over every owing case of the period, each due computed once.
export async function countedOwingTotals(filter: Pick<DueCaseFilter, 'date1' | 'date2'> = {}): Promise<OwingTotals> {
  const where = owingCases(filter)
  const [row] = await reported('owingTotals', () =>
    dbSelect<Record<keyof OwingTotals, StoredValue>>(
      `WITH owing AS MATERIALIZED (SELECT c.case_id, c.case_status, c.collection_charges, ${caseTotalSql('c.case_id')} AS total, ${casePaidSql('c.case_id')} AS paid
         ${OWING_CASE_TABLES}${where.text}),
       dues AS MATERIALIZED (SELECT ${caseDueOfRowSql('o', 'o.total')} AS due, total, paid FROM owing o)
       SELECT COUNT(*) AS count, COALESCE(SUM(due), 0) AS due, COALESCE(SUM(total), 0) AS total, COALESCE(SUM(paid), 0) AS paid FROM dues WHERE due > 0`,
      where.params,
    ),
  )
  return totalsOf(row)
}

// A patient's cases for the transactions tab: sums 0 when empty, status the due.
export async function getAllCasesByPatientId(patientId: number | string): Promise<PatientCaseRow[]> {
  const rows = await reported('getAllCasesByPatientId', () =>
    dbSelect<CaseItemDetailRow & CaseSums>(
      `SELECT c.*, p.*, ref.*, cl.*, r.*, COALESCE(${caseTotalSql('c.case_id')}, 0) AS total,
         COALESCE(${casePaidSql('c.case_id')}, 0) AS paid, COALESCE(${caseDiscountSql('c.case_id')}, 0) AS discount, ${caseReceivedSql('c.case_id')}
       ${FIVE_TABLES} WHERE c.patient_id = ? GROUP BY c.case_id`,
      [Number(patientId)],
    ),
  )
  return rows.map((row) => ({ ...row, status: dueOfRow(row) }))
}

// The cases tab of the patient page (all cases without a patient id); empty on failure.
export async function searchCasesByPatientId(patientId?: number | string | null): Promise<PatientCaseRow[]> {
  const where = new Where().when(patientId, 'c.patient_id = ?', Number(patientId))
  try {
    const rows = await dbSelect<CaseItemDetailRow & CaseSums>(`SELECT c.*, p.*, ref.*, cl.*, r.*, ${SUMS} ${FIVE_TABLES}${where.text} GROUP BY c.case_id`, where.params)
    return rows.map((row) => ({ ...row, status: dueOfRow(row) }))
  } catch (error) {
    console.error('[Cases] searchCasesByPatientId failed:', failureText(error))
    return []
  }
}

export interface CaseListFilter {
  case_id?: number | string
  first_name?: string
  refer_id?: number | string
  fromdate?: number
  todate?: number
}

// The all-cases list: one row per case that has items, with the case's columns, the patient's
// and referrer's that the list shows, and its sums, all read by the one list statement (the
// case indexes keep the per-case sums cheap); a cancelled case keeps its status.
// The filters pick the cases on the case and patient alone: joined with the items at once, the
// planner walks every item of every case to look up its date. An arbitrary item's columns are
// left out: they say nothing of the case and tripled what every search hands over.
export async function searchCases(filter: CaseListFilter = {}): Promise<ListedCaseRow[]> {
  const where = new Where()
    .when(filter.case_id, 'c.case_id = ?', caseNumber(filter.case_id))
    .when(filter.first_name?.trim(), ...nameMatch('p', filter.first_name))
    .when(filter.refer_id, 'c.referrer_id = ?', Number(filter.refer_id))
    .when(filter.fromdate, 'c.case_date >= ?', Number(filter.fromdate))
    .when(filter.todate, 'c.case_date <= ?', Number(filter.todate))
  const rows = await reported('searchCases', () =>
    dbSelect<ListedCaseRow>(
      `WITH picked AS MATERIALIZED (SELECT c.case_id FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id${where.text})
       SELECT c.*, p.title, p.first_name, p.last_name, p.sex, p.years, p.months, p.days, ref.ref_first_name, ${SUMS}
       FROM picked
       CROSS JOIN case_table c ON c.case_id = picked.case_id
       CROSS JOIN patient p ON c.patient_id = p.patient_id
       CROSS JOIN referrer ref ON c.referrer_id = ref.referrer_id
       WHERE EXISTS (SELECT 1 FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = c.case_id)`,
      where.params,
    ),
  )
  // The rows are the statement's own, fresh from the bridge: their status is written in place,
  // not into a copy of every row.
  for (const row of rows) row.status = listedCaseStatus(row)
  return rows
}

export interface GlobalSearchFilter {
  case_id: string | number
  first_name: string
  mobile_number: string
  fromdate: number
  todate: number
}

export interface GlobalSearchRow extends Row {
  case_id: number
  case_date: number | null
  case_status: string
  patient_id: number
  title: string | null
  first_name: string | null
  last_name: string | null
  sex: string | null
  years: number | null
  months: number | null
  days: number | null
  mobile: string | null
  registered_on: number | null
}

// Cases with their patients; prefixes match with LIKE (case ignored for A to Z), so the
// indexes on the patient's first name and mobile in NOCASE order serve them.
export async function globalSearchCases(filter: GlobalSearchFilter): Promise<GlobalSearchRow[]> {
  const where = new Where()
    .when(filter.case_id, 'c.case_id = ?', caseNumber(filter.case_id))
    .when(filter.first_name, `p.first_name LIKE ? ${LIKE_ESCAPE}`, likePattern(filter.first_name, { suffix: '%' }))
    .when(filter.mobile_number, `p.mobile LIKE ? ${LIKE_ESCAPE}`, likePattern(filter.mobile_number, { suffix: '%' }))
  // With a keyword the period only narrows its hits: "+" keeps the planner on the keyword's
  // index instead of walking every case of the period.
  const dateColumn = where.conditions.length > 0 ? '+c.case_date' : 'c.case_date'
  where
    .when(filter.fromdate, `${dateColumn} >= ?`, Number(filter.fromdate))
    .when(filter.todate, `${dateColumn} <= ?`, Number(filter.todate))
  return dbSelect<GlobalSearchRow>(
    'SELECT c.case_id, c.case_date, c.case_status, p.patient_id, p.title, p.first_name, p.last_name, p.sex, p.years, p.months, p.days, p.mobile, p.registered_on' +
      ` FROM case_table c INNER JOIN patient p ON c.patient_id = p.patient_id${where.text} ORDER BY c.case_date DESC`,
    where.params,
  )
}

// The outsourced items and money row of a case are read per case of the period, one row a case
// without grouping: summed for every case at once, every item was walked whatever the period,
// and grouped by case, every case.
const outsourced = (value: string) =>
  `(SELECT ${value} FROM case_lab ol INNER JOIN rate orr ON orr.rateid = ol.rateid WHERE ol.case_id = c.case_id AND orr.lab_type = 'outsource')`
const outsourceMoney = (column: string) => `(SELECT SUM(${column}) FROM case_lab_pay om WHERE om.case_id = c.case_id AND om.lab_type = 'outsource')`

// Cases holding outsourced items, with those items' sum and names, and the paid amount and
// discount of the case's outsource money row: the due is the outsourced items' own.
export function searchOutsourceCases(filter: { fromdate?: number; todate?: number } = {}): Promise<OutsourceCaseRow[]> {
  const where = new Where()
    .when(filter.fromdate, 'c.case_date >= ?', Number(filter.fromdate))
    .when(filter.todate, 'c.case_date <= ?', Number(filter.todate))
    .add(`EXISTS ${outsourced('1')}`)
  return reported('searchOutsourceCases', () =>
    dbSelect<OutsourceCaseRow>(
      `SELECT c.case_id, p.title, p.first_name, p.last_name, c.case_date, ref.ref_first_name,
         ${outsourced('SUM(COALESCE(ol.applied_rate, orr.rate))')} AS total_rate, ${outsourced("group_concat(orr.rate_test_name, ', ')")} AS rate_names,
         ${outsourceMoney('paid')} AS total_paid, ${outsourceMoney('discount')} AS total_discount
       FROM case_table c
       INNER JOIN patient p ON c.patient_id = p.patient_id
       INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id${where.text}`,
      where.params,
    ),
  )
}

export interface LabReportFilter {
  fromDate?: number
  toDate?: number
  case_id?: number | string
  first_name?: string
  refer_id?: number | string
}

const namesOf = (department: string) =>
  `COALESCE((SELECT group_concat(nr.rate_test_name, ', ') FROM case_lab nl INNER JOIN rate nr ON nr.rateid = nl.rateid
     WHERE nl.case_id = c.case_id AND nr.lab_type = '${department}'), '')`

// The lab-report lists: every case with items, its lab and outsourced names, its money and
// its report date (set when the report was finalised). One row per case without grouping the
// item join: the names and sums are read per case, so a month's cases need no sort.
export function labReport(filter: LabReportFilter = {}): Promise<LabReportCaseRow[]> {
  const where = new Where()
    .when(filter.fromDate, 'c.case_date >= ?', Number(filter.fromDate))
    .when(filter.toDate, 'c.case_date <= ?', Number(filter.toDate))
    .when(filter.case_id, 'c.case_id = ?', caseNumber(filter.case_id))
    .when(filter.first_name?.trim(), ...nameMatch('p', filter.first_name))
    .when(filter.refer_id, 'c.referrer_id = ?', Number(filter.refer_id))
    .add('EXISTS (SELECT 1 FROM case_lab il INNER JOIN rate ir ON ir.rateid = il.rateid WHERE il.case_id = c.case_id)')
  return reported('labReport', () =>
    dbSelect<LabReportCaseRow>(
      `SELECT c.case_id, c.case_status, c.case_date, c.report_date, p.title, p.last_name, p.sex, p.first_name, p.years, p.months, p.days, ref.ref_first_name,
         ${namesOf('lab')} AS lab_rate_names, ${namesOf('outsource')} AS outsource_rate_names,
         COALESCE(${casePaidSql('c.case_id')}, 0) AS total_paid, COALESCE(${caseDiscountSql('c.case_id')}, 0) AS total_discount
       FROM case_table c
       INNER JOIN patient p ON c.patient_id = p.patient_id
       INNER JOIN referrer ref ON c.referrer_id = ref.referrer_id${where.text}`,
      where.params,
    ),
  )
}

export interface TemplateCaseFilter {
  labType?: string
  fromDate?: number
  toDate?: number
  case_id?: number | string
  first_name?: string
  refer_id?: number | string
  investigation?: string
}

export const INVESTIGATION_SEPARATOR = '|||#|||'

// Ultrasound and X-ray cases for the template reports, with their items' ids and names in
// the same order. The join order is fixed (CROSS JOIN): with a period or a case number the
// cases come first (date index, primary key), then their items; with neither, the
// department's few rates lead to their items (rate index), then the cases. Left to itself
// the planner walks every item of every case.
export type TemplateCaseRow = Pick<CaseTableRow, 'case_id' | 'case_date' | 'case_status'> &
  Pick<PatientTableRow, 'title' | 'first_name' | 'last_name' | 'sex' | 'years' | 'months' | 'days'> &
  Pick<ReferrerTableRow, 'ref_first_name'> & {
    // The items' ids joined by commas, their names by the separator, in booking order.
    rateids: string
    investigations: string
  }

export function searchCasesTemplates(filter: TemplateCaseFilter = {}): Promise<TemplateCaseRow[]> {
  const department = String(filter.labType ?? '').toLowerCase()
  const departments = department === 'usg' || department === 'xray' ? [department] : ['usg', 'xray']
  const where = new Where()
    .add(`r.lab_type IN (${departments.map(() => '?').join(', ')})`, ...departments)
    .when(filter.fromDate, 'c.case_date >= ?', Number(filter.fromDate))
    .when(filter.toDate, 'c.case_date <= ?', Number(filter.toDate))
    .when(filter.case_id, 'c.case_id = ?', caseNumber(filter.case_id))
    .when(filter.first_name, `p.first_name LIKE ? ${LIKE_ESCAPE}`, likePattern(filter.first_name, { prefix: '%', suffix: '%' }))
    .when(filter.refer_id, 'c.referrer_id = ?', Number(filter.refer_id))
  const investigation = given(filter.investigation) ? [likePattern(filter.investigation, { prefix: '%', suffix: '%' })] : []
  const itemsFirst = !given(filter.fromDate) && !given(filter.case_id)
  const items = itemsFirst
    ? 'rate r CROSS JOIN case_lab cl ON cl.rateid = r.rateid CROSS JOIN case_table c ON c.case_id = cl.case_id'
    : 'case_table c CROSS JOIN case_lab cl ON cl.case_id = c.case_id CROSS JOIN rate r ON r.rateid = cl.rateid'
  return reported('searchCasesTemplates', () =>
    dbSelect<TemplateCaseRow>(
      `SELECT c.case_id, c.case_date, c.case_status, p.title, p.first_name, p.last_name, p.sex, p.years, p.months, p.days, ref.ref_first_name,
         group_concat(cl.rateid, ',' ORDER BY cl.rowid) AS rateids,
         group_concat(COALESCE(r.rate_test_name, ''), '${INVESTIGATION_SEPARATOR}' ORDER BY cl.rowid) AS investigations
       FROM ${items}
       CROSS JOIN patient p ON c.patient_id = p.patient_id
       CROSS JOIN referrer ref ON c.referrer_id = ref.referrer_id${where.text}
       GROUP BY c.case_date, c.case_id${investigation.length > 0 ? ` HAVING investigations LIKE ? ${LIKE_ESCAPE}` : ''}
       ORDER BY c.case_date DESC`,
      [...where.params, ...investigation],
    ),
  )
}

// ---- Day total ----------------------------------------------------------------------------

// Income minus refunds of a period, never below 0; collections are not counted. 0 on failure.
export async function amountPaidPerDay(period: { date1: number; date2: number }): Promise<number> {
  try {
    const [row] = await dbSelect<{ net: StoredValue }>(
      `SELECT COALESCE(SUM(CASE WHEN pay_type = 'income' THEN amount END), 0) - COALESCE(SUM(CASE WHEN pay_type = 'refund' THEN amount END), 0) AS net
       FROM case_pay_history WHERE pay_date_time >= ? AND pay_date_time <= ? AND pay_type IN ('income', 'refund')`,
      [Number(period.date1), Number(period.date2)],
    )
    return Math.max(0, amountOf(row?.net))
  } catch (error) {
    console.error('[Cases] amountPaidPerDay failed:', failureText(error))
    return 0
  }
}
