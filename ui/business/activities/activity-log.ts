// The activity log: its periods, the load that merges activities with deletions and resolves
// names and item sentences from maps, the type filter and search, and the wording of each
// timeline entry as parts the page draws (bold, struck through).
import dayjs from 'dayjs'
import type { Row } from '../../core/db'
import { getDataByTableName } from '../../core/common/common'
import { dateText } from '../../core/dates'
import { amountOf, dayEnd, dayStart, presetRangeOf, type PeriodPreset } from '../../core/lists/list-kit'
import { activityAll, activityByDate, getCaseDeletionLogs, type ActivityRow } from '@/cases'

export type ActivityMode = 'today' | 'week' | '15days' | '1month' | 'custom' | 'all'
export type ActivityType = 'all' | 'investigation' | 'discount' | 'patient' | 'referrer' | 'deletion'

// Each period counts today in: "Week" is today and the 6 days before.
export const ACTIVITY_MODES: ReadonlyArray<PeriodPreset<ActivityMode>> = [
  { key: 'today', label: 'Today', span: 'today' },
  { key: 'week', label: 'Week', span: { days: 6 } },
  { key: '15days', label: '15 Days', span: { days: 14 } },
  { key: '1month', label: '1 Month', span: { days: 29 } },
  { key: 'custom', label: 'Custom Date' },
  { key: 'all', label: 'All Time' },
]

export const ACTIVITY_TYPES: ReadonlyArray<{ key: ActivityType; label: string }> = [
  { key: 'all', label: 'All Activity Types' },
  { key: 'investigation', label: 'Investigations' },
  { key: 'discount', label: 'Discounts' },
  { key: 'patient', label: 'Patient Edits' },
  { key: 'referrer', label: 'Referrer Edits' },
  { key: 'deletion', label: 'Deletions' },
]

// A custom range of two "YYYY-MM-DD" days, or nothing while incomplete.
export type DayRange = [string, string] | null

const completeRange = (range: DayRange): range is [string, string] => Array.isArray(range) && Boolean(range[0]) && Boolean(range[1])
const localDay = (text: string) => dayjs(text).toDate()

// The bounds of a mode in epoch milliseconds; none for "all". An incomplete custom range
// reaches from the epoch to the end of today.
export function activityBounds(mode: ActivityMode, range: DayRange, now: number | Date = Date.now()): [number, number] | null {
  if (mode === 'all') return null
  if (mode === 'custom') return completeRange(range) ? [dayStart(localDay(range[0])), dayEnd(localDay(range[1]))] : [0, dayEnd(now)]
  return presetRangeOf(ACTIVITY_MODES, mode, now)
}

// The range a custom mode starts from: 7 days before today to today.
export function defaultCustomRange(now: number | Date = Date.now()): [string, string] {
  const today = dayjs(now)
  return [today.subtract(7, 'day').format('YYYY-MM-DD'), today.format('YYYY-MM-DD')]
}

const shownDay = (text: string) => dayjs(text).format('DD/MM/YYYY')

export function periodLine(mode: ActivityMode, range: DayRange): string {
  switch (mode) {
    case 'today': return 'Showing records for Today'
    case 'week': return 'Showing records for Past 7 Days (Week)'
    case '15days': return 'Showing records for Past 15 Days'
    case '1month': return 'Showing records for Past 1 Month (30 Days)'
    case 'custom': return completeRange(range) ? `Custom Period: ${shownDay(range[0])} to ${shownDay(range[1])}` : 'Custom Date Range'
    case 'all': return 'All Recorded Activities'
  }
}

export function emptyMessage(mode: ActivityMode, search: string): string {
  if (search !== '') return `No activities match "${search}"`
  return {
    today: 'No activities recorded for today',
    week: 'No activities recorded in the last 7 days',
    '15days': 'No activities recorded in the last 15 days',
    '1month': 'No activities recorded in the last month',
    custom: 'No activities found in selected date range',
    all: 'No activity records found',
  }[mode]
}

// ---- Loading ------------------------------------------------------------------------------

const set = (value: unknown) => value !== undefined && value !== null && value !== ''
const key = (id: unknown) => String(Number(id))

export function referrerNames(referrers: Row[]): Map<string, string> {
  return new Map(referrers.map((r) => [key(r.referrer_id), [r.ref_title ?? '', r.ref_first_name ?? '', r.ref_last_name ?? ''].join(' ').trim()]))
}

export function rateMap(rates: Row[]): Map<string, Row> {
  return new Map(rates.map((rate) => [key(rate.rateid), rate]))
}

const ids = (list: unknown) => String(list ?? '').split(',').map((id) => id.trim()).filter((id) => id !== '')

// The items sentence: per department, in order of first appearance (added before removed).
export function formatRateActivityFast(added: unknown, removed: unknown, rates: Map<string, Row>): string {
  const group = (list: unknown) => {
    const groups = new Map<string, string[]>()
    for (const id of ids(list)) {
      const rate = rates.get(key(id))
      if (!rate) continue
      const labType = String(rate.lab_type || 'lab')
      groups.set(labType, [...(groups.get(labType) ?? []), String(rate.rate_test_name ?? '')])
    }
    return groups
  }
  const adds = group(added)
  const removes = group(removed)
  const labTypes = [...new Set([...adds.keys(), ...removes.keys()])]
  return labTypes
    .map((labType) => {
      const a = (adds.get(labType) ?? []).join(', ')
      const r = (removes.get(labType) ?? []).join(', ')
      if (a && r) return `${a} were added to ${labType} case, & ${r} were removed from ${labType} case`
      return a ? `${a} were added to ${labType} case` : `${r} were removed from ${labType} case`
    })
    .join(', ')
}

// The items sentence is worked out the first time it is read, then kept: the page reads it only
// for the rows it draws (and search for the rows it tests), not for every row of a long period.
// One getter serves every row (a getter of its own per row costs more than the names), and
// reaches the load's catalogue through the row.
const CATALOGUE = Symbol('the catalogue of the load')
type ItemsRow = Row & { [CATALOGUE]: () => Map<string, Row> }
const ITEMS_SENTENCE: PropertyDescriptor = {
  enumerable: true,
  configurable: true,
  get(this: ItemsRow) {
    const value = formatRateActivityFast(this.rate_ids_added, this.rate_ids_removed, this[CATALOGUE]())
    Object.defineProperty(this, 'rateActivity', { value, enumerable: true, configurable: true, writable: true })
    return value
  },
}

// Activity rows given their referrer names and items sentence from the two tables, deletion
// rows as they are. The rows are the load's own, so they gain the fields in place (no copy of
// thousands).
export function resolveActivities<R extends Row>(rows: R[], referrers: Row[], rates: Row[]): Array<R & Row> {
  const names = referrerNames(referrers)
  let catalogue: Map<string, Row> | undefined
  const rateRows = () => (catalogue ??= rateMap(rates))
  for (const row of rows) {
    if (row.is_deletion_log) continue
    const named: Row = row
    if (set(row.old_referrer_id)) named.old_ref_name = names.get(key(row.old_referrer_id)) ?? ''
    if (set(row.new_referrer_id)) named.new_ref_name = names.get(key(row.new_referrer_id)) ?? ''
    if (set(row.act_rate_id)) {
      ;(row as ItemsRow)[CATALOGUE] = rateRows
      Object.defineProperty(row, 'rateActivity', ITEMS_SENTENCE)
    }
  }
  return rows
}

const newestFirst = (a: Row, b: Row) => (Number(b.act_datetime) || 0) - (Number(a.act_datetime) || 0)

// The rows of a mode, newest first: two statements for the period, one read of each table,
// queued together so the connection's queue runs them as one batch.
export async function loadActivities(mode: ActivityMode, range: DayRange, now: number | Date = Date.now()): Promise<ActivityRow[]> {
  const bounds = activityBounds(mode, range, now)
  const deletionLog = (bounds ? getCaseDeletionLogs(bounds[0], bounds[1]) : getCaseDeletionLogs()).catch((error: unknown): ActivityRow[] => {
    console.error('Could not load deletion logs:', error)
    return []
  })
  const [activities, deletions, referrers, rates] = await Promise.all([
    bounds ? activityByDate(bounds[0], bounds[1]) : activityAll(),
    deletionLog,
    getDataByTableName('referrer'),
    getDataByTableName('rate'),
  ])
  const merged = [...activities, ...deletions]
  if (merged.length === 0) return []
  return resolveActivities(merged, referrers, rates).sort(newestFirst)
}

// ---- Filtering ----------------------------------------------------------------------------

const OF_TYPE: Record<ActivityType, (row: Row) => boolean> = {
  all: () => true,
  investigation: (row) => set(row.act_rate_id),
  discount: (row) => set(row.act_dis_id) || set(row.act_new_case_dis_id),
  patient: (row) => set(row.act_pat_id),
  referrer: (row) => set(row.act_ref_id) || set(row.act_ref_case_change),
  deletion: (row) => Boolean(row.is_deletion_log),
}

function searchedTexts(row: Row): unknown[] {
  if (row.is_deletion_log) {
    return [Number(row.case_id) > 0 ? row.case_id : null, row.patient_id, row.patient_name, row.reason, row.operator_fullname, row.operator_username]
  }
  return [
    row.act_dist_case_id, row.act_pat_case_id, row.act_rate_case_id, row.case_id, row.ref_case_id,
    row.old_name, row.new_name, row.old_ref_name, row.new_ref_name, row.rateActivity, row.operator_fullname, row.operator_username,
  ]
}

// With no type and no search the rows are answered as they are (no copy per draw).
export function filterActivities<R extends Row>(rows: R[], type: ActivityType, search: string): R[] {
  const text = search.trim().toLowerCase()
  if (type === 'all' && text === '') return rows
  return rows.filter(
    (row) => OF_TYPE[type](row) && (text === '' || searchedTexts(row).some((value) => set(value) && String(value).toLowerCase().includes(text))),
  )
}

// ---- Wording ------------------------------------------------------------------------------

export interface Part {
  text: string
  bold?: boolean
  struck?: boolean
}

export interface EntryBlock {
  badge: string
  parts: Part[]
  note?: { text: string; tone: 'danger' | 'muted' }
  money?: Part[]
  meta?: Part[]
  // The case whose bill the block's "View Bill →" opens (items changes only).
  bill?: number | null
}

export interface TimelineEntry {
  time: string
  deletion: boolean
  blocks: EntryBlock[]
  operator: { tag: 'Admin' | 'Staff'; name: string } | null
}

const bold = (text: unknown): Part => ({ text: String(text ?? ''), bold: true })
const plain = (text: unknown): Part => ({ text: String(text ?? '') })
const struck = (text: unknown): Part => ({ text: String(text ?? ''), struck: true })
const firstOrLast = (value: unknown) => (value === 'first' || value === 'last' ? value : '')
const regNo = (value: unknown): Part[] | undefined => (set(value) ? [plain('Reg. No: '), bold(value)] : undefined)

function deletionBlock(row: Row, symbol: string): EntryBlock {
  const caseId = Number(row.case_id) || 0
  const money = (value: unknown) => `${symbol} ${value}`
  const meta: Part[] = caseId > 0 ? [plain('Reg. No: '), bold(`#${caseId}`)] : set(row.patient_id) ? [plain('Patient ID: '), bold(`#${row.patient_id}`)] : []
  if (set(row.reason)) meta.push(plain(`${meta.length > 0 ? ' ' : ''}Reason: ${row.reason}`))
  if (caseId === 0) {
    return {
      badge: 'Patient Profile Deleted',
      parts: [plain('Patient '), bold(row.patient_name || 'Patient'), ...(set(row.patient_id) ? [plain(` (ID: #${row.patient_id})`)] : []), plain(' was permanently deleted. ')],
      note: { text: '⚠️ Patient profile was permanently deleted (no cases were registered).', tone: 'danger' },
      meta,
    }
  }
  const others = Number(row.other_cases_count) || 0
  const total = amountOf(row.total_amount)
  const paid = amountOf(row.paid_amount)
  const moneyParts: Part[] = [
    ...(total > 0 ? [plain('Case Total: '), bold(money(row.total_amount))] : []),
    ...(paid > 0 ? [plain(`${total > 0 ? ' ' : ''}Paid: `), bold(money(row.paid_amount))] : []),
  ]
  return {
    badge: row.patient_deleted ? 'Case & Patient Deleted' : 'Case Deleted',
    parts: [plain('Case '), bold(`#${caseId}`), ...(set(row.patient_name) ? [plain(' for patient '), bold(row.patient_name)] : []), plain(' was permanently deleted. ')],
    note: row.patient_deleted
      ? { text: '⚠️ Patient profile was permanently deleted with this case.', tone: 'danger' }
      : { text: `ℹ️ Patient profile preserved (${others} other case${others === 1 ? '' : 's'} remaining).`, tone: 'muted' },
    ...(moneyParts.length > 0 ? { money: moneyParts } : {}),
    meta,
  }
}

function activityBlocks(row: Row, symbol: string): EntryBlock[] {
  const money = (value: unknown) => `${symbol} ${value ?? ''}`
  const blocks: EntryBlock[] = []
  if (set(row.act_dis_id)) {
    blocks.push({
      badge: 'Discount Modified',
      parts: [plain('Discount modified to '), bold(money(row.discount_new)), plain(' from '), struck(money(row.discount_old))],
      meta: regNo(row.act_dist_case_id),
    })
  }
  if (set(row.act_pat_id)) {
    blocks.push({
      badge: 'Patient Name Changed',
      parts: [plain(`Patient ${firstOrLast(row.firstorlast)} name changed from `), struck(row.old_name), plain(' to '), bold(row.new_name)],
      meta: regNo(row.act_pat_case_id),
    })
  }
  if (set(row.act_rate_id)) {
    const billCase = set(row.act_rate_case_id) ? row.act_rate_case_id : row.case_id
    blocks.push({
      badge: 'Investigation Added',
      parts: [plain(row.rateActivity ?? '')],
      meta: regNo(billCase),
      bill: set(billCase) ? Number(billCase) : null,
    })
  }
  if (set(row.act_ref_id)) {
    blocks.push({
      badge: 'Referrer Doctor Modified',
      parts: [plain(`Doctor ${firstOrLast(row.ref_first_last)} name changed from `), struck(row.ref_old_name), plain(' to '), bold(row.ref_new_name)],
    })
  }
  if (set(row.act_ref_case_change)) {
    blocks.push({
      badge: 'Case Referrer Changed',
      parts: [plain('Referrer changed from '), struck(row.old_ref_name), plain(' to '), bold(row.new_ref_name)],
      meta: regNo(row.ref_case_id),
    })
  }
  if (set(row.act_new_case_dis_id)) {
    blocks.push({
      badge: 'Discount Added',
      parts: [plain('Discount of '), bold(money(row.new_case_discount)), plain(' applied')],
      meta: regNo(row.case_id),
    })
  }
  return blocks
}

export function timelineEntry(row: Row, symbol: string): TimelineEntry {
  const name = row.operator_fullname || row.operator_username
  return {
    time: dateText(row.act_datetime, 'dayTime'),
    deletion: Boolean(row.is_deletion_log),
    blocks: row.is_deletion_log ? [deletionBlock(row, symbol)] : activityBlocks(row, symbol),
    operator: name ? { tag: row.operator_role === 'admin' ? 'Admin' : 'Staff', name: String(name) } : null,
  }
}

export const partsText = (parts: Part[] | undefined) => (parts ?? []).map((part) => part.text).join('')
