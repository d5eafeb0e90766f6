// The payment listings: each payment with its case, referrer, patient and operator, and its
// day and time as text in the machine's local time, as every other page shows times (the page
// formats them: the engine's clock may stand in another zone than the page's).
import { dbSelect } from '../core/db'
import { dateText, storedInstant } from '../core/dates'
import type { CaseTableRow, PatientTableRow, PaymentTableRow, ReferrerTableRow } from '../core/db/tables'

export const PAYMENT_ROWS = `SELECT c.*, cph.*, ref.*, p.*,
    COALESCE(u.username, '') AS operator_username, COALESCE(u.full_name, '') AS operator_fullname, COALESCE(u.role, '') AS operator_role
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

// The rows of PAYMENT_ROWS with their day ("17-12-2026") and time ("09:15 PM"), set in place.
export function withShownTimes(rows: PaymentListRow[]): PaymentListRow[] {
  for (const row of rows) {
    const at = storedInstant(row.pay_date_time)
    row.Date = at && dateText(at, 'dayDashed')
    row.Time = at && dateText(at, 'clockTwoDigit')
  }
  return rows
}

const present = (value: unknown) => value !== undefined && value !== null && value !== ''

// The payments of a time range (both bounds inclusive; every payment without both), unordered.
export async function searchPaymentByDate(from?: number | null, to?: number | null): Promise<PaymentListRow[]> {
  const bounded = present(from) && present(to)
  try {
    return withShownTimes(await dbSelect<PaymentListRow>(`${PAYMENT_ROWS}${bounded ? ' WHERE cph.pay_date_time >= ? AND cph.pay_date_time <= ?' : ''}`, bounded ? [Number(from), Number(to)] : []))
  } catch (error) {
    console.error('Error searching payments by specific date:', error)
    throw error
  }
}
