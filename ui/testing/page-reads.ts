// Each list page's and business report's reads for one of its periods, on the generated
// laboratory they are tried on: the plans guard (plans-db.test.ts) and the growth figure
// (growth.benchmark.test.ts) send the same ones.
import { vi } from 'vitest'
import { sql } from '../core/bridge'
import { dbSelect } from '../core/db/index'
import { addRefunds, fillActivities, fillLaboratory } from './laboratory'
import { dayEnd, dayStart, wholeDayBounds } from '../core/lists/list-kit'
import {
  amountPaidPerDay, CaseTypeBusinessAnalysis, collectionPerDay, ForBusinessAnalysis, GetAllCasesCount, GetRefundTotal, GetTotalIncome,
  globalSearchCases, incomeSplitPerDay, labReport, searchCases, searchCasesByDate, searchCasesTemplates, searchOutsourceCases, searchPayments,
  searchPaymentByDate,
} from '../cases'
import {
  getCaseWiseData, getReferrerBusinessCountByLabType, getReferrerBusinessPreview, getReferrerBusinessPreviewAllLabType, getReferrerByDate,
  getReferrerStatementTotals, patientSearch, referrerQuerySearch, refCountByLabType,
} from '../patients'
import {
  analysisPresetRange, DUE_WIDGET_PAGE, dueCasesAfter, dueRange, ledgerPresetRange, loadActivities, loadDues, loadDuesPage, loadDueTotals, loadKpiMetrics, referrerPeriods,
} from '../business'

export const NOW = new Date(2026, 5, 20, 14, 0).getTime()
const DAY = 86_400_000

// The plans guard's laboratory, `scale` times as many cases, patients, referrers and activities
// over `scale` times the days back from NOW: the same rows in any recent period, whatever the
// scale (the cases go to the same 40 referrers).
export async function fillPageReadsLaboratory(scale = 1): Promise<void> {
  const cases = 12_000 * scale
  const spanDays = 730 * scale
  const [{ last }] = await dbSelect('SELECT COALESCE(MAX(case_id), 0) AS last FROM case_table')
  await fillLaboratory({
    patients: 3_000 * scale, cases, seed: 5, now: NOW, spanDays, registrationDays: spanDays, referrers: 40, idleReferrers: 40 * (scale - 1),
    splitPayments: true,
  })
  await addRefunds(Number(last) + 1, 7)
  await fillActivities({ activities: 3_000 * scale, deletions: 200 * scale, now: NOW, spanDays, firstCase: Number(last) + 1, cases })
}

// The statements a page's reads send for its period, in the order sent.
export async function statementsOf(reads: () => Promise<unknown>): Promise<Array<[string, unknown[]]>> {
  const select = vi.spyOn(sql, 'select')
  try {
    await reads()
    return select.mock.calls.map(([, query, values]) => [query, (values ?? []) as unknown[]] as [string, unknown[]]).filter(([query]) => query !== 'SELECT 1')
  } finally {
    select.mockRestore()
  }
}

const [weekFrom, weekTo] = [dayStart(NOW - 7 * DAY), dayEnd(NOW)]
const day = { date1: dayStart(NOW - DAY), date2: dayEnd(NOW - DAY) }
const [, , , thisMonth] = referrerPeriods(NOW)
const busiestReferrer = async () => Number((await dbSelect('SELECT MIN(referrer_id) AS id FROM referrer'))[0]!.id)

// Every row of the dashboard's dues widget, as it shows them scrolled to its end.
export async function dueWidgetToTheEnd(): Promise<Awaited<ReturnType<typeof dueCasesAfter>>> {
  const rows: Awaited<ReturnType<typeof dueCasesAfter>> = []
  for (;;) {
    const page = await dueCasesAfter(rows.at(-1) ?? null)
    rows.push(...page)
    if (page.length < DUE_WIDGET_PAGE) return rows
  }
}

// Each page's reads for one of its periods (the pages' own presets where they have them).
export const PAGE_READS: Array<[string, () => Promise<unknown>]> = [
  ['payments ledger, "This Week"', () => searchPayments(wholeDayBounds(ledgerPresetRange('week', NOW)))],
  ['daily business, one day', async () => {
    await searchPaymentByDate(day.date1, day.date2)
    await searchCasesByDate(day.date1, day.date2)
    await incomeSplitPerDay(day)
    await collectionPerDay(day)
    await amountPaidPerDay(day)
  }],
  ['business analysis, "Last 30 Days"', async () => {
    const [from, to] = analysisPresetRange('30days', NOW)!
    for (const read of [ForBusinessAnalysis, CaseTypeBusinessAnalysis, GetAllCasesCount, GetRefundTotal, GetTotalIncome]) await read(from, to)
  }],
  ['referrer list and statement, this month', async () => {
    const id = await busiestReferrer()
    const [from, to] = [thisMonth!.start_date, thisMonth!.end_date]
    await getReferrerByDate(from, to)
    await getReferrerBusinessPreviewAllLabType(id, from, to)
    await getReferrerStatementTotals(id, from, to)
    await getReferrerBusinessPreview(id, from, to, 'lab')
    await getReferrerBusinessCountByLabType(id, from, to, 'lab')
    await refCountByLabType(id, from, to)
  }],
  ['case-wise report, one day', () => getCaseWiseData(day.date1, day.date2, 'lab')],
  ['dashboard, today and its dues of all time', async () => {
    await loadKpiMetrics(NOW)
    await dueCasesAfter(null)
  }],
  ['dues list, "This Month"', () => loadDues(dueRange('month', NOW))],
  ['dues list, "All Time (1 Year)" a page at a time, and its cards', async () => {
    const range = dueRange('all', NOW)
    const first = await loadDuesPage(range, null, 25)
    await loadDuesPage(range, first.at(-1) ?? null, 25)
    await loadDueTotals(range)
  }],
  ['activity log, one week', () => loadActivities('week', null, NOW)],
  ['cases list, "This Week" and its searches', async () => {
    await searchCases({ fromdate: weekFrom, todate: weekTo })
    await searchCases({ case_id: 42 })
    await searchCases({ first_name: 'Rahul', fromdate: weekFrom, todate: weekTo })
    await searchCases({ first_name: 'sharma', fromdate: weekFrom, todate: weekTo })
    await searchCases({ refer_id: await busiestReferrer(), fromdate: weekFrom, todate: weekTo })
  }],
  ['outsourced cases, "This Week"', () => searchOutsourceCases({ fromdate: weekFrom, todate: weekTo })],
  ['lab reports, "This Week", a case and a name', async () => {
    await labReport({ fromDate: weekFrom, toDate: weekTo })
    await labReport({ case_id: 42 })
    await labReport({ first_name: 'rahul', fromDate: weekFrom, toDate: weekTo })
  }],
  ['template case search, "Last 14 Days" and a case', async () => {
    await searchCasesTemplates({ labType: 'usg', fromDate: dayStart(NOW - 13 * DAY), toDate: weekTo })
    await searchCasesTemplates({ case_id: 42 })
  }],
  ['global search, a name and a period', async () => {
    await globalSearchCases({ case_id: '', first_name: 'Ra', mobile_number: '', fromdate: 0, todate: 0 })
    await globalSearchCases({ case_id: '', first_name: '', mobile_number: '', fromdate: weekFrom, todate: weekTo })
  }],
  ['patient and referrer directories, a period', async () => {
    await patientSearch({ fromdate: weekFrom, todate: weekTo })
    await referrerQuerySearch({ fromdate: weekFrom, todate: weekTo })
  }],
]
