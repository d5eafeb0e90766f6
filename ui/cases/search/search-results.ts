// What the global search sends and shows: the filter of a keyword, mode and period, and the
// texts of one result card.
import dayjs from 'dayjs'
import type { GlobalSearchFilter, GlobalSearchRow } from '../casesMixin'
import { convertTimeStampToDate } from '../../core/common/common'
import { storedMobile } from '@/patients'

export type SearchMode = 'first_name' | 'patient_id' | 'mobile'
export type SearchPeriod = 'all' | '7' | '30' | '90'

// Null: the keyword is blank and no query runs.
export function searchFilter(keyword: string, mode: SearchMode, period: SearchPeriod, now = dayjs()): GlobalSearchFilter | null {
  const text = keyword.trim()
  if (!text) return null
  const days = period === 'all' ? 0 : Number(period)
  return {
    case_id: mode === 'patient_id' ? text : '',
    first_name: mode === 'first_name' ? text : '',
    mobile_number: mode === 'mobile' ? text : '',
    fromdate: days ? now.subtract(days, 'day').valueOf() : 0,
    todate: days ? now.valueOf() : 0,
  }
}

export function patientName(row: Pick<GlobalSearchRow, 'title' | 'first_name' | 'last_name'>): string {
  const title = row.title ? `${row.title} ` : ''
  return `${title}${row.first_name ?? ''} ${row.last_name ?? ''}`.trimEnd()
}

export function caseLine(row: Pick<GlobalSearchRow, 'case_id' | 'case_date' | 'mobile'>): string {
  const parts = [`Case #${row.case_id}`]
  const date = row.case_date ? convertTimeStampToDate(row.case_date) : ''
  if (date) parts.push(date)
  const mobile = storedMobile(row.mobile)
  if (mobile) parts.push(mobile)
  return parts.join(' • ')
}
