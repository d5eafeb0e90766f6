// The payment listings: each payment with its case, referrer, patient and operator, and its
// day and time at UTC+05:30 as text (the payment time cut to whole seconds first).
import { dbSelect } from '../core/db'
import type { CaseTableRow, PatientTableRow, PaymentTableRow, ReferrerTableRow } from '../core/db/tables'

const AT_IST = "CAST(cph.pay_date_time AS INTEGER) / 1000 + 19800, 'unixepoch'"

export const PAYMENT_ROWS = `SELECT c.*, cph.*, ref.*, p.*,
    COALESCE(u.username, '') AS operator_username, COALESCE(u.full_name, '') AS operator_fullname, COALESCE(u.role, '') AS operator_role,
    strftime('%d-%m-%Y', ${AT_IST}) AS Date, strftime('%I:%M %p', ${AT_IST}) AS Time
  FROM case_table c
  INNER JOIN case_pay_history cph ON cph.case_id = c.case_id
  INNER JOIN referrer ref ON ref.referrer_id = c.referrer_id
  INNER JOIN patient p ON p.patient_id = c.patient_id
  LEFT JOIN user u ON u.userid = cph.user_id`

// A payment with its case, referrer, patient and operator, as PAYMENT_ROWS reads it.
export type PaymentListRow = CaseTableRow & PaymentTableRow & ReferrerTableRow & PatientTableRow & {
  operator_username: string
  operator_fullname: string
  operator_role: string
  Date: string | null
  Time: string | null
}

const present = (value: unknown) => value !== undefined && value !== null && value !== ''

// The payments of a time range (both bounds inclusive; every payment without both), unordered.
export async function searchPaymentByDate(from?: number | null, to?: number | null): Promise<PaymentListRow[]> {
  const bounded = present(from) && present(to)
  try {
    return await dbSelect<PaymentListRow>(`${PAYMENT_ROWS}${bounded ? ' WHERE cph.pay_date_time >= ? AND cph.pay_date_time <= ?' : ''}`, bounded ? [Number(from), Number(to)] : [])
  } catch (error) {
    console.error('Error searching payments by specific date:', error)
    throw error
  }
}
