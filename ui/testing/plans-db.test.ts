// Every statement of the business reports and the list pages, for a period or a day, on a
// generated database: none may walk the case, item, money-row or payment tables whole, so each
// stays flat as the database grows. The dues of all time are found by their status.
import { beforeAll, describe, expect, it } from 'vitest'
import { CASE_MONEY_TABLES, fullWalks, planOf } from './plans'
import { usePageHostDatabase } from './pagehost'
import { fillPageReadsLaboratory, NOW, PAGE_READS as PAGES, statementsOf } from './page-reads'
import { labReport, searchCases, searchPaymentStartEndDate } from '../cases'
import { dueRange, loadDues, loadDuesPage } from '../business'
import { patientSearch, referrerQuerySearch } from '../patients'

usePageHostDatabase()

beforeAll(() => fillPageReadsLaboratory(), 600_000)

describe('statement plans on a generated database', () => {
  it('the guard names a walk of each of the four tables', async () => {
    const walks = await Promise.all(
      CASE_MONEY_TABLES.map((table) => fullWalks(`SELECT COUNT(*) AS n FROM ${table} t WHERE t.case_id + 0 > ?`, [0], CASE_MONEY_TABLES)),
    )
    expect(walks.map((found) => found.map((step) => step.replace(/ USING .*/, '')))).toEqual(CASE_MONEY_TABLES.map(() => ['SCAN t']))
  })

  it('every case still owing, whenever registered, is found by its status, and each of its sums by its case', async () => {
    const statements = await statementsOf(() => searchPaymentStartEndDate({}))
    expect(statements.length).toBe(1)
    for (const [query, values] of statements) expect(await fullWalks(query, values, CASE_MONEY_TABLES)).toEqual([])
  })

  // Read from the owing cases the database keeps, each case then by its number.
  it("a period's owing cases are found by their date among the kept owing cases, not among every case", async () => {
    const statements = await statementsOf(() => loadDues(dueRange('month', NOW)))
    expect(statements.length).toBe(1)
    const [[query, values]] = statements as [[string, unknown[]]]
    const plan = await planOf(query, values)
    expect(plan.filter((step) => /^SEARCH o /.test(step))).toEqual([expect.stringMatching(/USING INDEX owing_case_by_date \(case_date>\? AND case_date<\?\)$/)])
    expect(plan.filter((step) => /^SEARCH c /.test(step))).toEqual(['SEARCH c USING INTEGER PRIMARY KEY (rowid=?)'])
  })

  it("a page of a period's owing cases, newest first, follows the kept owing cases' date index from its cursor, sorting nothing", async () => {
    const range = dueRange('all', NOW)
    const first = await loadDuesPage(range, null, 25)
    expect(first).toHaveLength(25)
    const statements = await statementsOf(() => loadDuesPage(range, first.at(-1)!, 25))
    expect(statements.length).toBe(1)
    const [[query, values]] = statements as [[string, unknown[]]]
    const plan = await planOf(query, values)
    expect(plan.filter((step) => /^SEARCH o /.test(step))).toEqual([expect.stringMatching(/USING INDEX owing_case_by_date \(/)])
    expect(plan.filter((step) => /TEMP B-TREE FOR .*ORDER BY/.test(step))).toEqual([])
  })

  it("the directories' periods are read through the registration dates, not by walking patients or referrers", async () => {
    const statements = await statementsOf(async () => {
      await patientSearch({ fromdate: NOW - 7 * 86_400_000, todate: NOW })
      await referrerQuerySearch({ fromdate: NOW - 7 * 86_400_000, todate: NOW })
    })
    expect(statements.length).toBe(2)
    for (const [query, values] of statements) expect(await fullWalks(query, values, ['patient', 'referrer'])).toEqual([])
  })

  it('a patient name over all dates is read through the name indexes, not by walking patients or cases', async () => {
    const statements = await statementsOf(async () => {
      await searchCases({ first_name: 'sharma' })
      await labReport({ first_name: 'Rahul' })
    })
    expect(statements.length).toBe(2)
    for (const [query, values] of statements) expect(await fullWalks(query, values, ['patient', ...CASE_MONEY_TABLES])).toEqual([])
  })

  it.each(PAGES)('%s walks none of them', async (_, reads) => {
    const statements = await statementsOf(reads)
    expect(statements.length).toBeGreaterThan(0)
    const walks = []
    for (const [query, values] of statements) {
      const found = await fullWalks(query, values, CASE_MONEY_TABLES)
      if (found.length > 0) walks.push({ query: query.replace(/\s+/g, ' ').slice(0, 200), found })
    }
    expect(walks).toEqual([])
  })
})
