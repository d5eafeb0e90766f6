// What the business pages share: day bounds, each page's periods, its money format and
// currency fallback (they differ on purpose), and the figures each page draws from its rows.
import type { Columns, Row, StoredValue } from '../core/db'
import { STORAGE_KEYS } from '../core/services/browser-storage'
import { dateText } from '../core/dates'
import { amountOf, amountText, dayEnd, dayShortcut, daysBack, dayStart, moneyText, presetRangeOf, rollingShortcut, type PeriodPreset } from '../core/lists/list-kit'
import { departmentRowDue, isOutgoing, roundMoney, type DepartmentFiguresRow, type PaymentListRow, type PeriodFiguresRow } from '@/cases'
import type { CaseDepartmentRow } from '@/patients'

export { dayEnd, dayStart }

const whole = (value: unknown) => Math.trunc(amountOf(value))
// Rounding to the nearest whole number, halves upward.
export const roundHalfUp = (value: number) => Math.floor(value + 0.5)
const trimmedJoin = (...parts: unknown[]) => parts.map((part) => String(part ?? '')).join(' ').trim()

// The symbol as stored, nothing when unset (the statement and the case-wise report).
export function storedCurrencySymbol(): string {
  try {
    return globalThis.localStorage?.getItem(STORAGE_KEYS.centreCurrencySymbol) ?? ''
  } catch {
    return ''
  }
}

// ---- Payments ledger ------------------------------------------------------------------------

export type LedgerPresetKey = 'today' | 'yesterday' | 'week' | 'month' | 'last30' | 'all'

// The raw range a preset sets; the search widens it to whole days. "All Time" has none.
export const LEDGER_PRESETS: ReadonlyArray<PeriodPreset<LedgerPresetKey>> = [
  { key: 'today', label: 'Today', span: 'today' },
  { key: 'yesterday', label: 'Yesterday', span: 'yesterday' },
  { key: 'week', label: 'This Week', span: { rolling: 7 } },
  { key: 'month', label: 'This Month', span: 'month' },
  { key: 'last30', label: 'Last 30 Days', span: { rolling: 30 } },
  { key: 'all', label: 'All Time' },
]

export const ledgerPresetRange = (key: LedgerPresetKey, moment: number = Date.now()) => presetRangeOf(LEDGER_PRESETS, key, moment)

export const PICKER_SHORTCUTS = [
  rollingShortcut('Today', 0),
  rollingShortcut('Last 7 days', 7),
  rollingShortcut('Last 30 days', 30),
  rollingShortcut('Last 3 months', 90),
]


type PaymentColumns<K extends keyof PaymentListRow> = Columns<PaymentListRow, K>

export interface LedgerTotals {
  totalIncome: number
  totalRefund: number
  netTurnover: number
  incomeCount: number
  refundCount: number
  cashTotal: number
  upiTotal: number
  cardTotal: number
}

export function ledgerTotals(rows: PaymentColumns<'amount' | 'pay_type' | 'mode'>[]): LedgerTotals {
  const totals: LedgerTotals = { totalIncome: 0, totalRefund: 0, netTurnover: 0, incomeCount: 0, refundCount: 0, cashTotal: 0, upiTotal: 0, cardTotal: 0 }
  for (const row of rows) {
    const amount = amountOf(row.amount)
    const outgoing = isOutgoing(row.pay_type)
    if (outgoing) {
      totals.totalRefund += amount
      totals.refundCount += 1
    } else {
      totals.totalIncome += amount
      totals.incomeCount += 1
    }
    const signed = outgoing ? -amount : amount
    const mode = String(row.mode ?? '').toLowerCase()
    if (mode === 'cash') totals.cashTotal += signed
    else if (mode === 'upi' || mode === 'online') totals.upiTotal += signed
    else if (mode === 'card') totals.cardTotal += signed
  }
  for (const key of ['totalIncome', 'totalRefund', 'cashTotal', 'upiTotal', 'cardTotal'] as const) totals[key] = roundMoney(totals[key])
  totals.netTurnover = roundMoney(totals.totalIncome - totals.totalRefund)
  return totals
}

// Newest first; a row without a time by its receipt number; ties keep their order (the sort
// is stable). Each row's key is read once, not at each of a week's hundred thousand comparisons.
export function byNewestPayment<R extends PaymentColumns<'pay_date_time' | 'cphid'>>(rows: R[]): R[] {
  return rows
    .map((row) => ({ row, key: Number(row.pay_date_time || row.cphid || 0) || 0 }))
    .sort((a, b) => b.key - a.key)
    .map(({ row }) => row)
}

// The free text over receipt, case, patient, mobile, referrer and mode.
type SearchedPaymentColumns = 'cphid' | 'case_id' | 'title' | 'first_name' | 'last_name' | 'mobile' | 'ref_mobile' | 'ref_title' | 'ref_first_name' | 'ref_last_name' | 'mode'
// A row's searched fields, lower-cased once for the row: each letter typed over a week's
// thousands of payments only compares them. A list's rows are never edited, only replaced.
const searchedFields = new WeakMap<object, string[]>()
function paymentFields(row: PaymentColumns<SearchedPaymentColumns>): string[] {
  let fields = searchedFields.get(row)
  if (fields === undefined) {
    fields = [
      row.cphid,
      row.case_id,
      [row.title, row.first_name, row.last_name].map((part) => part ?? '').join(' '),
      row.mobile || row.ref_mobile,
      [row.ref_title, row.ref_first_name, row.ref_last_name].map((part) => part ?? '').join(' '),
      row.mode,
    ].map((field) => String(field ?? '').toLowerCase())
    searchedFields.set(row, fields)
  }
  return fields
}

export function filterPayments<R extends PaymentColumns<SearchedPaymentColumns>>(rows: R[], text: string): R[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return rows
  return rows.filter((row) => paymentFields(row).some((field) => field.includes(needle)))
}

export const PAYMENT_MODES = ['cash', 'upi', 'card', 'cheque', 'tpa']

export function formatModeLabel(mode: unknown): string {
  const text = String(mode ?? '')
  if (!text) return 'All'
  if (text === 'upi') return 'UPI / Online'
  if (text === 'card') return 'Debit / Credit Card'
  return text.charAt(0).toUpperCase() + text.slice(1)
}

export function formatDoctorName(row: PaymentColumns<'ref_title' | 'ref_first_name' | 'ref_last_name'>): string {
  const names = trimmedJoin(row.ref_first_name, row.ref_last_name)
  if (!names) return 'Self / Direct'
  return `${row.ref_title ? `${row.ref_title} ` : 'Dr. '}${names}`
}

export const referrerOption = (row: Row) =>
  `#${row.referrer_id} - ${[row.ref_title || 'Dr.', row.ref_first_name ?? '', row.ref_last_name ?? ''].join(' ')}`

export function modeClass(mode: unknown): string {
  const text = String(mode ?? '').toLowerCase()
  if (text === 'cash') return 'mode-cash'
  if (text === 'upi' || text === 'online') return 'mode-upi'
  if (text === 'card') return 'mode-card'
  if (text === 'tpa' || text === 'insurance') return 'mode-tpa'
  return 'mode-other'
}

export const ledgerPatient = (row: PaymentColumns<'title' | 'first_name' | 'last_name'>) => `${row.title ? `${row.title} ` : ''}${row.first_name ?? ''} ${row.last_name ?? ''}`

export function ledgerPatientDetails(row: PaymentColumns<'sex' | 'years'>): string {
  const sex = row.sex ? String(row.sex).toUpperCase() : ''
  const years = row.years !== null && row.years !== undefined && row.years !== '' ? `${row.years} Y` : ''
  return [sex, years].filter(Boolean).join(' / ')
}

export function ledgerReceiver(row: PaymentColumns<'operator_role' | 'operator_fullname' | 'operator_username' | 'received_by'>): { role: 'Admin' | 'Staff'; name: string } {
  const role = !row.operator_role || row.operator_role === 'admin' ? 'Admin' : 'Staff'
  return { role, name: String(row.operator_fullname || row.operator_username || row.received_by || 'Admin') }
}

// ---- Daily business -------------------------------------------------------------------------

export const dayRangeOf = (day: number | Date) => ({ date1: dayStart(day), date2: dayEnd(day) })

export function formatTransType(kind: unknown): string {
  const text = String(kind ?? '').toLowerCase()
  if (text === 'refund') return 'Refund'
  if (text === 'collection') return 'Home Collection'
  if (text === 'collection_refund') return 'Collection Refund'
  return 'Payment (Bill)'
}

export function transClass(kind: unknown): string {
  const text = String(kind ?? '').toLowerCase()
  if (text.includes('refund')) return 'trans-refund'
  return text === 'collection' ? 'trans-collection' : 'trans-payment'
}

export function dailyModeClass(mode: unknown): string {
  const text = String(mode ?? '').toLowerCase()
  if (text === 'card') return 'mode-card'
  if (text === 'upi' || text === 'online') return 'mode-upi'
  if (text === 'insurance') return 'mode-tpa'
  return 'mode-cash'
}

export function paymentDisplayRow(row: Row, time: (value: number) => string): Row {
  return {
    cphid: row.cphid,
    case_id: row.case_id,
    pay_date_time: row.pay_date_time,
    first_last_name: trimmedJoin(row.first_name, row.last_name),
    ref_first_last_name: trimmedJoin(row.ref_first_name, row.ref_last_name),
    payment_time: time(Number(row.pay_date_time)),
    pay_type: row.pay_type,
    amount: row.amount,
    mode: row.mode || 'cash',
    received_by: row.received_by || row.operator_fullname || row.operator_username || 'Admin',
    operator_role: row.operator_role || 'admin',
  }
}

// Newest first by one time column; rows of the same time keep their order. Each row's time is
// read once, not at every comparison (a day holds over a thousand payments).
export const newestBy = <K extends string>(column: K) => <R extends { [key in K]?: unknown }>(rows: R[]): R[] => {
  const times = rows.map((row) => amountOf(row[column]))
  return rows
    .map((_, index) => index)
    .sort((a, b) => times[b] - times[a])
    .map((index) => rows[index])
}

// The latest of several loads wins: a load for another day that ends late is dropped.
export function latestOnly() {
  let issued = 0
  return async <T>(load: () => Promise<T>, apply: (value: T) => void): Promise<void> => {
    const mine = ++issued
    const value = await load()
    if (mine === issued) apply(value)
  }
}

// ---- Business analysis ----------------------------------------------------------------------

export type AnalysisPresetKey = 'today' | 'week' | 'month' | '30days' | '90days'

// Each period ends with today and counts today in: "This Week" is today and the 6 days before.
export const ANALYSIS_PRESETS: ReadonlyArray<PeriodPreset<AnalysisPresetKey | 'custom'>> = [
  { key: 'today', label: ' Today ', span: 'today' },
  { key: 'week', label: ' This Week ', span: { days: 6 } },
  { key: 'month', label: ' This Month ', span: 'month' },
  { key: '30days', label: ' Last 30 Days ', span: { days: 29 } },
  { key: '90days', label: ' Last 3 Months ', span: { days: 89 } },
  { key: 'custom', label: ' Custom Range ' },
]

export const analysisPresetRange = (key: string, moment: number = Date.now()) => presetRangeOf<string>(ANALYSIS_PRESETS, key, moment)

// A department's figures as the analysis reads them.
type DepartmentFigures = Pick<DepartmentFiguresRow, 'case_count' | 'total_rate' | 'sum_discount' | 'sum_paid'>

export interface AnalysisInput {
  business: Array<Pick<PeriodFiguresRow, 'total_rate'>>
  departments: DepartmentFigures[]
  count: Array<{ total_count: number }>
  refund: Array<{ total_refund: StoredValue }>
  income: Array<{ total_income: StoredValue }>
}

export const departmentDue = (row: Omit<DepartmentFigures, 'case_count'>) => Math.max(0, roundMoney(amountOf(row.total_rate) - amountOf(row.sum_discount) - amountOf(row.sum_paid)))
// The department's cases among the period's: a case of several items counts once.
export const modalityShare = (row: Pick<DepartmentFigures, 'case_count'>, cases: number) => (cases <= 0 ? 0 : roundHalfUp((amountOf(row.case_count) / cases) * 100))
export function modalityCollectionPct(row: Pick<DepartmentFigures, 'total_rate' | 'sum_paid'>): number {
  const rate = amountOf(row.total_rate)
  return rate <= 0 ? 0 : Math.min(100, roundHalfUp((amountOf(row.sum_paid) / rate) * 100))
}

export function analysisFigures(input: AnalysisInput) {
  const calTotal = amountOf(input.count[0]?.total_count)
  const calRefund = amountOf(input.refund[0]?.total_refund)
  const calTotalRate = whole(input.business[0]?.total_rate)
  const calTotalPaid = amountOf(input.income[0]?.total_income)
  const calTotalDiscount = roundMoney(input.departments.reduce((sum, row) => sum + amountOf(row.sum_discount), 0))
  const calTotalDue = roundMoney(input.departments.reduce((sum, row) => sum + departmentDue(row), 0))
  const base = calTotalRate - calTotalDiscount
  return {
    calTotal,
    calRefund,
    calTotalRate,
    calTotalPaid,
    calTotalDiscount,
    calTotalDue,
    netIncome: Math.max(0, roundMoney(calTotalPaid - calRefund)),
    collectionRate: base <= 0 ? 0 : Math.min(100, roundHalfUp((calTotalPaid / base) * 100)),
    avgRevenuePerCase: calTotal <= 0 ? 0 : roundHalfUp(calTotalRate / calTotal),
  }
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December']
const pad = (value: number) => String(value).padStart(2, '0')
const shortDay = (moment: number) => {
  const day = new Date(moment)
  return `${pad(day.getDate())} ${MONTHS[day.getMonth()]!.slice(0, 3)} ${day.getFullYear()}`
}
export const periodLabel = (range: [number, number] | null | undefined) => (range?.length === 2 ? `${shortDay(range[0])} – ${shortDay(range[1])}` : '')

export function formatModalityName(value: unknown): string {
  const text = String(value ?? '').toLowerCase()
  const named: Record<string, string> = { lab: 'Laboratory / Pathology', usg: 'Ultrasound / Radiology', outsource: 'Outsourced Tests', ecg: 'ECG / Cardiology' }
  return named[text] ?? (text ? text.toUpperCase() : 'General')
}

// ---- Referrer business and statement --------------------------------------------------------

export interface Period {
  text: string
  start_date: number
  end_date: number
}

// The six periods, read from the date once.
export function referrerPeriods(moment: number = Date.now()): Period[] {
  const now = new Date(moment)
  const yesterday = daysBack(now, 1)
  const month = (back: number) => {
    const first = new Date(now.getFullYear(), now.getMonth() - back, 1)
    return { first, last: new Date(first.getFullYear(), first.getMonth() + 1, 0), name: MONTHS[first.getMonth()]! }
  }
  const [current, previous, before] = [month(0), month(1), month(2)]
  const period = (text: string, start: Date, end: Date): Period => ({ text, start_date: dayStart(start), end_date: dayEnd(end) })
  return [
    period('Today', now, now),
    period('Yesterday', yesterday, yesterday),
    period('Last Week', daysBack(now, 7), yesterday),
    period(`This Month (${current.name})`, current.first, current.last),
    period(`Last Month (${previous.name})`, previous.first, previous.last),
    period(before.name, before.first, before.last),
  ]
}

export const byMostCases = (rows: Row[]) =>
  [...rows].sort((a, b) => amountOf(b.count_case) - amountOf(a.count_case) || amountOf(a.referrer_id) - amountOf(b.referrer_id))

export function filterReferrers(rows: Row[], text: string): Row[] {
  const needle = text.trim().toLowerCase()
  if (!needle) return rows
  return rows.filter(
    (row) =>
      String(row.referrer_id ?? '').includes(needle) ||
      [row.ref_title, row.ref_first_name, row.ref_last_name].map((part) => part ?? '').join(' ').toLowerCase().includes(needle),
  )
}

// A case row of the statement and the case-wise report: only the columns each helper reads.
type CaseColumns<K extends keyof CaseDepartmentRow> = Columns<CaseDepartmentRow, K>
type CaseMoney = CaseColumns<'case_status' | 'total_rate' | 'total_paid' | 'total_discount'>

export const isCancelled = (row: CaseColumns<'case_status'>) => row.case_status === 'cancelled'

// The referrer's share of a case in a department: a referrer-borne discount comes off it.
export function shareOf(row: CaseColumns<'case_status' | 'total_shareamount' | 'discount_type' | 'total_discount'>): number {
  if (isCancelled(row)) return 0
  const share = amountOf(row.total_shareamount)
  return roundMoney(row.discount_type === 'referrer' ? Math.max(0, share - amountOf(row.total_discount)) : share)
}

// A case's due in one department, as the bill counts a case's due.
export const rowDue = (row: CaseColumns<'total_rate' | 'total_paid' | 'total_discount'>) => departmentRowDue({ total: row.total_rate, paid: row.total_paid, discount: row.total_discount })

export interface SectionTotals {
  price: number
  discount: number
  collected: number
  share: number
  due: number
}

// Totals over the rows of cases that are not cancelled; money by integer parts.
type SectionRow = CaseMoney & Parameters<typeof shareOf>[0]
export function sectionTotals(rows: SectionRow[]): SectionTotals {
  const live = rows.filter((row) => !isCancelled(row))
  const sum = (read: (row: SectionRow) => number) => live.reduce((total, row) => total + read(row), 0)
  const price = sum((row) => whole(row.total_rate))
  const discount = sum((row) => whole(row.total_discount))
  const collected = sum((row) => whole(row.total_paid))
  return { price, discount, collected, share: roundMoney(sum(shareOf)), due: price - discount - collected }
}

export const caseTypesLine = (rows: Row[]) => rows.map((row) => `${row.lab_type}(${row.lab_type_count})`).join(', ')
export const statementMoney = (symbol: string, value: unknown) => moneyText(symbol, value, 'plain')
export const referrerHeading = (row: Row) =>
  `${[row.ref_title ?? '', row.ref_first_name ?? '', row.ref_last_name ?? ''].join(' ')} (#${row.referrer_id})`
export const listDoctorName = (row: Row) => `${row.ref_title ? `${row.ref_title} ` : 'Dr. '}${row.ref_first_name ?? ''} ${row.ref_last_name ?? ''}`

export const STATEMENT_PRINT_HEAD =
  '<meta http-equiv="Content-Language" content="en"><style>body{margin:0;padding:10px}@page{size:auto;margin:5mm}</style>'

// ---- Case-wise report -----------------------------------------------------------------------

export const CASE_TYPES = [
  { value: 'lab', label: 'Lab' },
  { value: 'usg', label: 'USG' },
  { value: 'xray', label: 'X-Ray' },
  { value: 'digitalxray', label: 'Digital X-Ray' },
  { value: 'outsource', label: 'Outsource' },
] as const

export const DATE_PRESETS = [
  { label: 'Today', days: 0 },
  { label: 'Yesterday', days: 1 },
  { label: '2 Days Ago', days: 2 },
  { label: 'A Week Ago', days: 7 },
]

// The day picker's own shortcuts.
export const DAY_SHORTCUTS = [dayShortcut('Today', 0), dayShortcut('Yesterday', 1), dayShortcut('A week ago', 7)]

// The day a chip names: now moved back by calendar days, the time of day kept.
export function daysAgo(days: number, moment: number = Date.now()): number {
  const now = new Date(moment)
  return new Date(now.getFullYear(), now.getMonth(), now.getDate() - days, now.getHours(), now.getMinutes(), now.getSeconds(), now.getMilliseconds()).getTime()
}

// The ticked departments in the fixed order; all five when none is ticked.
export const reportDepartments = (ticked: readonly string[]) =>
  CASE_TYPES.map((type) => type.value).filter((value) => ticked.length === 0 || ticked.includes(value))

// A cancelled case owes nothing: its due shows settled and adds nothing to the total due.
export const caseWiseDue = (row: CaseMoney) => (isCancelled(row) ? 0 : rowDue(row))

// A cancelled case is listed, marked as such, and counts in no money total.
export function caseWiseTotals(rows: CaseMoney[]) {
  const live = rows.filter((row) => !isCancelled(row))
  const sum = (read: (row: CaseMoney) => number) => live.reduce((total, row) => total + read(row), 0)
  return {
    totalRate: sum((row) => whole(row.total_rate)),
    totalDiscount: sum((row) => whole(row.total_discount)),
    totalPaid: sum((row) => whole(row.total_paid)),
    totalDue: sum(caseWiseDue),
  }
}

// The report's "Total Cases": a case with items in several departments is one case.
export const distinctCases = (tables: ReadonlyArray<{ rows: ReadonlyArray<{ case_id?: unknown }> }>) =>
  new Set(tables.flatMap((table) => table.rows.map((row) => Number(row.case_id)))).size

export const caseWiseDayTitle = (moment: number) =>
  new Date(moment).toLocaleDateString('en-IN', { weekday: 'short', day: '2-digit', month: 'short', year: 'numeric' })
export const caseWiseRowDate = (moment: unknown) => dateText(moment, 'dayShort')

export interface StatementLine {
  caseId: unknown
  date: string
  patient: string
  price: string[]
  collected: string[]
  share: string
  tests: string
}

// A case row of a statement section as the lines of its cells. The lab section notes the
// discount and the due under the price and their amounts under the collected amount; the USG
// section writes them out beside their amounts.
type StatementRow = SectionRow & CaseColumns<'case_id' | 'case_date' | 'first_name' | 'concatenated_tests'>
export function statementLine(row: StatementRow, department: 'lab' | 'usg', symbol: string, date: (value: number) => string): StatementLine {
  const money = (value: unknown) => statementMoney(symbol, value)
  const line = { caseId: row.case_id, date: date(amountOf(row.case_date)), patient: `${row.first_name ?? ''} ${row.case_id}`, tests: String(row.concatenated_tests ?? '') }
  if (isCancelled(row)) return { ...line, price: [money(row.total_rate)], collected: ['0', '0'], share: 'Cancelled' }
  const discount = amountOf(row.total_discount)
  const due = rowDue(row)
  const noted = (shown: boolean, text: string) => (shown ? [text] : [])
  // A discount stored before its type was required has none: it reads plain "discount".
  const discountNote = row.discount_type ? `${row.discount_type} discount` : 'discount'
  return department === 'lab'
    ? {
        ...line,
        price: [money(row.total_rate), ...noted(discount > 0, discountNote), ...noted(due > 0, 'Due')],
        collected: [money(row.total_paid), ...noted(discount > 0, money(row.total_discount)), ...noted(due > 0, money(due))],
        share: amountText(shareOf(row), 'plain'),
      }
    : {
        ...line,
        price: [money(row.total_rate)],
        collected: [money(row.total_paid), ...noted(discount > 0, `${discountNote} ${money(row.total_discount)}`), ...noted(due > 0, `due ${money(due)}`)],
        share: amountText(shareOf(row), 'plain'),
      }
}
