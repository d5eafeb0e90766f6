// The report model on a real database: it answers what the report page read before with one
// statement per category and two or three per parameter, and its number of statements does
// not grow with the report.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { sql } from '../core/bridge'
import { dbSelect } from '../core/db'
import type { NumericRangeRow } from '../core/db/tables'
import { failNextCall } from '../testing/pagehost'
import { addReportCase, type ReportCaseShape } from '../testing/laboratory'
import { useSeedDatabase } from '../testing/seed-copy'
import { getAllPanels, getCategoryNameById } from '@/catalogue'
import { getSingleCaseDetail } from '@/cases'
import { applyReferences, interpretationGroupIds, loadCaseReport, printReadyTicks, valueEntries, type CaseReport } from './report-model'
import { ageInDays, getRateByCase, getResultByCaseId, rangeSex, type AgeReference } from './resultsMixin'

useSeedDatabase()
afterEach(() => void vi.restoreAllMocks())

// The range choice as two statements per parameter (the first choice, then the fallback).
const days = (column: string, unknownUnit: number) =>
  `(CASE LOWER(COALESCE(NULLIF(TRIM(${column}_unit), ''), 'Years'))
     WHEN 'days' THEN ${column} WHEN 'months' THEN ${column} * 30 WHEN 'years' THEN ${column} * 365 ELSE ${unknownUnit} END)`
const preference = `CASE WHEN LOWER(gender) = LOWER(?) THEN 0 WHEN LOWER(gender) = 'any' THEN 1 ELSE 2 END, numeric_range_id ASC`
const firstChoice = `SELECT * FROM numeric_range WHERE (LOWER(gender) = LOWER(?) OR LOWER(gender) = 'any') AND paramid = ?
  AND ? >= ${days('min_age', 0)} AND ? <= ${days('max_age', 1000000)} ORDER BY ${preference} LIMIT 1`
const fallback = `SELECT * FROM numeric_range WHERE paramid = ? ORDER BY ${preference} LIMIT 1`

// The report as the page assembled it read by read: each category's name and each
// parameter's range on their own.
async function readOneByOne(caseId: number): Promise<CaseReport> {
  const panels = (await getAllPanels()) as CaseReport['panels']
  const [header] = await getSingleCaseDetail(caseId, '')
  const tree = await getRateByCase(caseId)
  const entries = valueEntries(tree, await getResultByCaseId(caseId))
  const categoryNames: CaseReport['categoryNames'] = {}
  for (const id of Object.keys(tree)) categoryNames[id] = await getCategoryNameById(id)
  const chosen = new Map<string, AgeReference>()
  for (const paramid of new Set(entries.map((entry) => Number(entry.paramid)))) {
    const [patient] = await dbSelect(
      'SELECT patient.sex, patient.years, patient.months, patient.days FROM case_table INNER JOIN patient ON case_table.patient_id = patient.patient_id WHERE case_id = ?',
      [caseId],
    )
    const [age, sex] = [ageInDays(patient), rangeSex(patient?.sex)]
    let [range] = await dbSelect<NumericRangeRow>(firstChoice, [sex, paramid, age, age, sex])
    if (!range) [range] = await dbSelect<NumericRangeRow>(fallback, [paramid, sex])
    if (range) {
      const { numeric_range_id, lower_value, upper_value, in_words, default_result, show_in_words } = range
      chosen.set(String(paramid), { numeric_range_id, lower_value, upper_value, in_words: in_words ?? '', paramid: range.paramid, default_result, show_in_words })
    }
  }
  const { references, ranges } = applyReferences(entries, chosen)
  return {
    caseId, header: header ?? null, panels, tree, entries, categoryNames, references, ranges,
    ...printReadyTicks(tree, panels), interpretationGroups: interpretationGroupIds(tree), incomplete: false,
  }
}

const adult = { sex: 'Male', years: 40, months: 0, days: 0 }
const shape = (over: Partial<ReportCaseShape>): ReportCaseShape => ({
  seed: 7, categories: 3, testsPerCategory: 4, parameters: 3, patient: adult, results: true, ...over,
})

// Statements the page's database layer sends while `read` runs, without the connection check
// it makes before each of them.
async function statementsOf(read: () => Promise<unknown>): Promise<number> {
  const select = vi.spyOn(sql, 'select')
  const execute = vi.spyOn(sql, 'execute')
  await read()
  const count = [...select.mock.calls, ...execute.mock.calls].filter(([, query]) => query !== 'SELECT 1').length
  select.mockRestore()
  execute.mockRestore()
  return count
}

describe('the report model', () => {
  it.each<[string, Partial<ReportCaseShape>]>([
    ['an adult man with saved results', {}],
    ['a girl of eight: no band fits, the fallback chooses', { seed: 8, patient: { sex: 'F', years: 8, months: 0, days: 0 } }],
    ['an infant of 60 days: two bands fit, the lower id wins', { seed: 9, patient: { sex: 'female', years: 0, months: 2, days: 0 } }],
    ['single-parameter tests over many categories', { seed: 10, categories: 6, testsPerCategory: 3, parameters: 1 }],
    ['a case without saved results', { seed: 11, results: false }],
    ['a case without laboratory items', { seed: 12, categories: 0 }],
  ])('answers what the reads one by one give: %s', async (_name, over) => {
    const { case_id } = await addReportCase(shape(over))
    const report = await loadCaseReport(case_id)
    expect(report).toEqual(await readOneByOne(case_id))
  })

  it('carries the shapes the page draws', async () => {
    const { case_id, categories } = await addReportCase(shape({ seed: 13, patient: { sex: 'Female', years: 30, months: 0, days: 0 } }))
    const report = await loadCaseReport(case_id)
    expect(Object.keys(report.tree)).toEqual(categories.map(String))
    const first = report.tree[String(categories[0])]
    // The first category: its panel, the same panel inside the package, its directly ordered tests.
    expect(Object.keys(first)).toEqual([expect.any(String), 'null'])
    const panelRows = Object.values(first[Object.keys(first)[0]]).flat()
    expect(new Set(panelRows.map((row) => row.package_id === null))).toEqual(new Set([true, false]))
    expect(report.categoryNames[String(categories[1])]).toEqual([{ catname: 'Category 1' }])
    expect(report.entries.some((entry) => entry.has_saved_result && entry.result_value === '')).toBe(true)
    expect(Object.values(report.ranges).some((range) => range.default_result === 'open')).toBe(true)
    expect(Object.values(report.references)).toContain('5 to 15')
    expect(report.header).toMatchObject({ case_id, sex: 'Female' })
  })

  it('reads with the same number of statements for 1 and 8 categories', async () => {
    const small = await addReportCase(shape({ seed: 14, categories: 1, testsPerCategory: 3, parameters: 1 }))
    const large = await addReportCase(shape({ seed: 15, categories: 8, testsPerCategory: 4, parameters: 3 }))
    const [few, many] = [await statementsOf(() => loadCaseReport(small.case_id)), await statementsOf(() => loadCaseReport(large.case_id))]
    expect((await loadCaseReport(large.case_id)).entries.length).toBeGreaterThan(8 * 4 * 3)
    expect(many).toBe(few)
    expect(many).toBeLessThan(await statementsOf(() => readOneByOne(large.case_id)))
  })

  it.each<[string, RegExp, Partial<CaseReport>]>([
    ['the row tree', /FROM tests INNER JOIN parameters/, { incomplete: true }],
    ['the saved results', /FROM result WHERE case_id/, { incomplete: true }],
    ['the category names', /FROM categories WHERE catid IN/, { incomplete: false }],
    ['the ranges', /FROM numeric_range WHERE paramid IN/, { incomplete: false }],
  ])('a failed read of %s answers empty', async (_name, query, expected) => {
    const { case_id } = await addReportCase(shape({ seed: 16, categories: 1, testsPerCategory: 3 }))
    const whole = await loadCaseReport(case_id)
    failNextCall((cmd, args) => cmd === 'plugin:sql|select' && query.test(String(args.query)), 'SQL logic error')
    const report = await loadCaseReport(case_id)
    expect(report).toMatchObject(expected)
    expect(report).not.toEqual(whole)
    expect(report.header).toEqual(whole.header)
  })

  it('a failed header read is passed on', async () => {
    const { case_id } = await addReportCase(shape({ seed: 17, categories: 1, testsPerCategory: 3 }))
    failNextCall((cmd, args) => cmd === 'plugin:sql|select' && /FROM case_table c/.test(String(args.query)), 'SQL logic error')
    await expect(loadCaseReport(case_id).catch(String)).resolves.toMatch(/SQL logic error/)
  })
})
