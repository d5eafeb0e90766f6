// The display rows of the payment list and the activity log of one case.
import { convertTimeStampToDate, convertTimeStampToTimeAMPM } from '../../core/common/common'
import type { Row, StoredValue } from '../../core/db'
import type { ActivityRow, PaymentHistoryRow } from '../queries'

const given = (value: unknown) => value !== null && value !== undefined && value !== ''

export interface PaymentLine {
  cphid: number
  date: string
  time: string
  pay_type: string
  amount: unknown
  received_by: string
  operator_role: string
}

// What a payment line reads of a payment row; a row read without its operator has none.
type PaymentLineRow = Pick<PaymentHistoryRow, 'cphid' | 'pay_date_time' | 'pay_type' | 'amount'> &
  Partial<Pick<PaymentHistoryRow, 'received_by' | 'operator_fullname' | 'operator_username' | 'operator_role'>>

export function paymentLine(row: PaymentLineRow): PaymentLine {
  return {
    cphid: row.cphid,
    date: convertTimeStampToDate(row.pay_date_time),
    time: convertTimeStampToTimeAMPM(row.pay_date_time),
    pay_type: String(row.pay_type ?? ''),
    amount: row.amount,
    received_by: [row.received_by, row.operator_fullname, row.operator_username].find(given) ?? 'Admin',
    operator_role: row.operator_role || 'admin',
  }
}

export const isAdminRole = (role: unknown) => role === 'admin'

// Newest first; equal times keep the order of the read (the sort is stable).
export const newestFirst = <R extends { act_datetime: StoredValue }>(rows: R[]) => [...rows].sort((a, b) => Number(b.act_datetime) - Number(a.act_datetime))

// The detail columns are those of the one activity table the row joined.
export function activitySummary(row: Row): string {
  if (given(row.act_dis_id)) return `Discount modified to ₹${row.discount_new} from ₹${row.discount_old}`
  if (given(row.act_pat_id)) return `Patient ${row.firstorlast} name changed from ${row.old_name} to ${row.new_name}`
  if (given(row.act_rate_id)) return `Investigation added: ${row.rateActivity ?? ''}`
  if (given(row.act_ref_case_change)) {
    return `Referrer changed from ${row.old_ref_name ?? ''} to ${row.new_ref_name ?? ''} (Reg. No: ${row.ref_case_id})`
  }
  if (given(row.act_new_case_dis_id)) return `New discount added: ₹${row.new_case_discount}`
  return '-'
}

export const activityDate = (row: ActivityRow) => convertTimeStampToDate(row.act_datetime)
export const activityTime = (row: ActivityRow) => convertTimeStampToTimeAMPM(row.act_datetime)
export const activityBy = (row: ActivityRow) => row.operator_fullname || row.operator_username || 'Admin'
