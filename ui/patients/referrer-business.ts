// The referrers' business over a period of registration dates: the list, the statement's
// case rows and item counts, and the case-wise report's rows of one day and department.
// Bounds are bound in the order the conditions read: the end before the start.
import { dbSelect, type StoredValue } from '../core/db'
import { departmentTotalSql } from '../core/db/case-sums'
import type { ReferrerTableRow } from '../core/db/tables'
import { amountOf } from '../core/lists/list-kit'

const ITEMS = `FROM case_table c INNER JOIN case_lab cl ON cl.case_id = c.case_id INNER JOIN rate r ON r.rateid = cl.rateid`
const UP_TO_FROM = 'c.case_date <= ? AND c.case_date >= ?'

export type ReferrerCasesRow = Pick<ReferrerTableRow, 'referrer_id' | 'ref_title' | 'ref_first_name' | 'ref_last_name' | 'degree'> & { count_case: number }

export function getReferrerByDate(start: number, end: number): Promise<ReferrerCasesRow[]> {
  return dbSelect<ReferrerCasesRow>(
    `SELECT ref.referrer_id, ref.ref_title, ref.ref_first_name, ref.ref_last_name, ref.degree, COUNT(c.case_id) AS count_case
     FROM referrer ref INNER JOIN case_table c ON c.referrer_id = ref.referrer_id
     WHERE c.case_date >= ? AND c.case_date <= ? GROUP BY c.referrer_id`,
    [Number(start), Number(end)],
  )
}

interface CaseDepartmentQuery {
  referrerId?: number | string
  start: number
  end: number
  department?: string
  // The case-wise report's extra columns: the patient's title and last name and the referrer.
  caseWise?: boolean
}

// A case's items of one department with the department's money row and the patient.
export type CaseDepartmentRow = {
  case_id: number
  case_status: string | null
  case_date: StoredValue
  discount_type: string | null
  payment_mode: string | null
  lab_type: string | null
  total_rate: StoredValue
  concatenated_tests: string | null
  patient_id: number | null
  first_name: string | null
  total_shareamount: StoredValue
  total_paid: StoredValue
  total_discount: StoredValue
}

// The case-wise report's row: the same with the patient's title and last name and the referrer.
export type CaseWiseRow = CaseDepartmentRow & Pick<ReferrerTableRow, 'ref_title' | 'ref_first_name' | 'ref_last_name'> & {
  referrer_id: number | null
  title: string | null
  last_name: string | null
}

// An item count of one department.
export type DepartmentCountRow = { lab_type: string | null; lab_type_count: number }

// One row per case and department with items: the items' price (the department's total cut as
// the bill cuts it), names and share, then the department's money row and the patient (and, case-wise, the referrer), newest case first.
function caseDepartmentRows<T extends CaseDepartmentRow>(query: CaseDepartmentQuery): Promise<T[]> {
  const conditions: string[] = []
  const params: unknown[] = []
  if (query.referrerId !== undefined) {
    conditions.push('c.referrer_id = ?')
    params.push(Number(query.referrerId))
  }
  conditions.push(UP_TO_FROM)
  params.push(Number(query.end), Number(query.start))
  if (query.department !== undefined) {
    conditions.push('r.lab_type = ?')
    params.push(query.department)
  }
  const extra = query.caseWise
    ? ', i.referrer_id, p.title, p.last_name, ref.ref_title, ref.ref_first_name, ref.ref_last_name'
    : ''
  return dbSelect<T>(
    `SELECT i.case_id, i.case_status, i.case_date, i.discount_type, i.payment_mode, i.lab_type, i.total_rate, i.concatenated_tests,
       p.patient_id, p.first_name${extra}, i.total_shareamount,
       COALESCE(SUM(m.paid), 0) AS total_paid, COALESCE(SUM(m.discount), 0) AS total_discount
     FROM (SELECT c.case_id, r.lab_type, ${departmentTotalSql('cl', 'r')} AS total_rate,
             group_concat(r.rate_test_name, ', ') AS concatenated_tests, c.discount_type, c.payment_mode, c.case_date,
             c.case_status, c.patient_id, c.referrer_id, SUM(r.share_amount) AS total_shareamount
           ${ITEMS} WHERE ${conditions.join(' AND ')}
           GROUP BY c.case_id, r.lab_type, c.case_date, c.case_status, c.patient_id) i
     LEFT JOIN case_lab_pay m ON m.case_id = i.case_id AND m.lab_type = i.lab_type
     LEFT JOIN patient p ON p.patient_id = i.patient_id
     ${query.caseWise ? 'LEFT JOIN referrer ref ON ref.referrer_id = i.referrer_id' : ''}
     GROUP BY i.case_id, i.lab_type
     ORDER BY i.case_id DESC`,
    params,
  )
}

export function getReferrerBusinessPreview(referrerId: number | string, start: number, end: number, department: string): Promise<CaseDepartmentRow[]> {
  return caseDepartmentRows({ referrerId, start, end, department })
}

export async function getReferrerBusinessPreviewAllLabType(referrerId: number | string, start: number, end: number): Promise<CaseDepartmentRow[]> {
  try {
    return await caseDepartmentRows({ referrerId, start, end })
  } catch (error) {
    console.error('Error getting referrer business preview:', error)
    return []
  }
}

export interface StatementTotals {
  collected: number
  discount: number
  share: number
}

// The statement header's three totals over every department, summed where the rows are: a busy
// referrer's month is megabytes of rows the header alone would read. The sums the page makes of
// those rows (each case and department, its items' share and its money rows): cancelled cases
// left out, paid and discount cut to their integer part per row, a referrer-borne discount taken
// off that row's share down to 0.
export async function getReferrerStatementTotals(referrerId: number | string, start: number, end: number): Promise<StatementTotals> {
  try {
    const [row] = await dbSelect<Record<keyof StatementTotals, StoredValue>>(
      `SELECT COALESCE(SUM(CAST(paid AS INTEGER)), 0) AS collected, COALESCE(SUM(CAST(discount AS INTEGER)), 0) AS discount,
         COALESCE(SUM(CASE WHEN discount_type = 'referrer' THEN MAX(0, share - discount) ELSE share END), 0) AS share
       FROM (SELECT i.case_status, i.discount_type, COALESCE(i.share, 0) AS share, COALESCE(SUM(m.paid), 0) AS paid, COALESCE(SUM(m.discount), 0) AS discount
             FROM (SELECT c.case_id, r.lab_type, c.case_status, c.discount_type, SUM(r.share_amount) AS share
                   ${ITEMS} WHERE c.referrer_id = ? AND ${UP_TO_FROM} GROUP BY c.case_id, r.lab_type) i
             LEFT JOIN case_lab_pay m ON m.case_id = i.case_id AND m.lab_type = i.lab_type
             GROUP BY i.case_id, i.lab_type)
       WHERE case_status IS NOT 'cancelled'`,
      [Number(referrerId), Number(end), Number(start)],
    )
    return { collected: amountOf(row?.collected), discount: amountOf(row?.discount), share: amountOf(row?.share) }
  } catch (error) {
    console.error('Error getting referrer statement totals:', error)
    return { collected: 0, discount: 0, share: 0 }
  }
}

function itemCounts(referrerId: number | string, start: number, end: number, department?: string): Promise<DepartmentCountRow[]> {
  return dbSelect<DepartmentCountRow>(
    `SELECT r.lab_type, COUNT(*) AS lab_type_count ${ITEMS}
     WHERE c.referrer_id = ? AND ${UP_TO_FROM}${department === undefined ? '' : ' AND r.lab_type = ?'}
     GROUP BY r.lab_type ORDER BY r.lab_type`,
    [Number(referrerId), Number(end), Number(start), ...(department === undefined ? [] : [department])],
  )
}

export function getReferrerBusinessCountByLabType(referrerId: number | string, start: number, end: number, department: string): Promise<DepartmentCountRow[]> {
  return itemCounts(referrerId, start, end, department)
}

export function refCountByLabType(referrerId: number | string, start: number, end: number): Promise<DepartmentCountRow[]> {
  return itemCounts(referrerId, start, end)
}

// Every case of the day in one department, whatever its referrer or status.
export async function getCaseWiseData(start: number, end: number, department: string): Promise<CaseWiseRow[]> {
  try {
    return await caseDepartmentRows<CaseWiseRow>({ start, end, department, caseWise: true })
  } catch (error) {
    console.error('Error getting case-wise data:', error)
    return []
  }
}

export const referrerBusinessMethods = {
  getReferrerByDate,
  getReferrerBusinessPreview,
  getReferrerBusinessPreviewAllLabType,
  getReferrerStatementTotals,
  getReferrerBusinessCountByLabType,
  refCountByLabType,
  getCaseWiseData,
}
