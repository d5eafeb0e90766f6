// The laboratory report of one case as the report page draws it, read in one call: a fixed
// number of statements whatever the number of categories, tests or parameters. The shaping
// (value entries, saved values, reference defaults, print ticks) is pure and below.
import type { CaseItemDetailRow } from '../core/db/tables'
import { getAllPanels } from '@/catalogue'
import { getSingleCaseDetail } from '@/cases'
import { entryFor, testGroups, type ValueEntry } from './calculated'
import { referenceText, type ReferenceRecord } from './flags'
import * as grid from './report-grid'
import {
  chooseReferences, readCaseRowTree, readCategoryNames, readSavedResults, type AgeReference, type CaseParameterRow, type CaseRowTree,
  type CategoryName, type SavedResultRow,
} from './resultsMixin'

export type RangeRecord = ReferenceRecord & { paramid: unknown; default_result?: unknown; numeric_range_id?: number }

export interface CaseReport {
  caseId: number
  /** The case header row (patient, referrer, items), null when the case has none. */
  header: CaseItemDetailRow | null
  panels: grid.PanelListEntry[]
  tree: CaseRowTree
  /** One value entry per grid row in tree order, with its saved or default value. */
  entries: ValueEntry[]
  categoryNames: Record<string, CategoryName[]>
  /** Reference text and chosen range by parameter id. */
  references: Record<string, string>
  ranges: Record<string, RangeRecord>
  /** The "Print Ready" ticks as a load sets them. */
  panelTicks: Record<string, boolean>
  testTicks: Record<string, boolean>
  /** The groups (`groupId`) whose panel interpretation was loaded. */
  interpretationGroups: Set<string>
  /** The row tree or the saved results could not be read: finalising would wipe saved results. */
  incomplete: boolean
}

export const zeroRange = (paramid: unknown): RangeRecord => ({ lower_value: 0, upper_value: 0, paramid })

export function groupId(group: grid.GridGroup): string {
  return `${group.categoryId}|${group.panelKey}`
}

// ---- Shaping ------------------------------------------------------------------------------------

/** Every panel group with a panel name and every test of every group start ticked. */
export function printReadyTicks(tree: CaseRowTree, panels: grid.PanelListEntry[]) {
  const panelTicks: Record<string, boolean> = {}
  const testTicks: Record<string, boolean> = {}
  const names: grid.GridNames = { categoryNames: {}, allPanels: panels }
  for (const group of grid.allGroups(tree)) {
    if (grid.getResolvedPanelName(group, names)) panelTicks[group.panelKey] = true
    for (const [testId] of group.tests) testTicks[testId] = true
  }
  return { panelTicks, testTicks }
}

export function interpretationGroupIds(tree: CaseRowTree): Set<string> {
  return new Set(grid.allGroups(tree).filter((group) => grid.firstRow(group)?.panel_interpretation).map(groupId))
}

/**
 * One entry per row in tree order holding the parameter's default; each saved row, in the order
 * read, then sets the first entry it matches (an empty saved value too). Saved rows that match
 * nothing are dropped.
 */
export function valueEntries(tree: CaseRowTree, saved: readonly SavedResultRow[]): ValueEntry[] {
  const entries: ValueEntry[] = testGroups(tree).flatMap(({ rows }) =>
    (rows as CaseParameterRow[]).map((row) => ({
      testid: row.testid,
      package_id: row.package_id,
      panel_id: row.panel_id,
      paramid: row.paramid,
      result_value: row.default_result ? String(row.default_result) : '',
      has_saved_result: false,
    })),
  )
  for (const result of saved) {
    const entry = entryFor(entries, result)
    if (!entry) continue
    entry.result_value = result.result_value === null || result.result_value === undefined ? '' : String(result.result_value)
    entry.has_saved_result = true
  }
  return entries
}

/**
 * Reference text and range of each parameter of the entries (a zero range where none was
 * chosen); an entry without a saved value takes its range's default when that is not empty.
 */
export function applyReferences(entries: ValueEntry[], chosen: ReadonlyMap<string, AgeReference>) {
  const references: Record<string, string> = {}
  const ranges: Record<string, RangeRecord> = {}
  for (const entry of entries) {
    const id = String(entry.paramid)
    if (!(id in ranges)) {
      const range = chosen.get(id)
      references[id] = referenceText(range)
      ranges[id] = range ?? zeroRange(entry.paramid)
    }
    const fallback = ranges[id].default_result
    if (!entry.has_saved_result && fallback !== undefined && fallback !== null && String(fallback) !== '') {
      entry.result_value = String(fallback)
    }
  }
  return { references, ranges }
}

// ---- Loading ------------------------------------------------------------------------------------

// A failed read is logged and answered by the caller's empty value.
const logged = (message: string) => (error: unknown) => {
  console.error(message, error)
  return undefined
}

/**
 * The case's report. A failed header read is passed on; the other reads answer empty, and a
 * failed row tree or saved-results read marks the report incomplete.
 */
export async function loadCaseReport(caseId: number): Promise<CaseReport> {
  let incomplete = false
  const marked = (message: string) => (error: unknown) => {
    incomplete = true
    return logged(message)(error)
  }

  const panels: grid.PanelListEntry[] = await getAllPanels()
  const [header] = await getSingleCaseDetail(caseId, '')
  const tree: CaseRowTree = (await readCaseRowTree(caseId).catch(marked('Error getting rate by case:'))) ?? {}
  const saved = (await readSavedResults(caseId).catch(marked('Error getting results by case ID:'))) ?? []
  const entries = valueEntries(tree, saved)
  const categoryIds = Object.keys(tree)
  const categoryNames =
    (await readCategoryNames(categoryIds).catch(logged('Error fetching category names:'))) ??
    Object.fromEntries(categoryIds.map((id) => [id, [] as CategoryName[]]))
  const chosen =
    (await chooseReferences(caseId, entries.map((entry) => entry.paramid)).catch(logged('Error getting reference based on age:'))) ??
    new Map<string, AgeReference>()
  const { references, ranges } = applyReferences(entries, chosen)

  return {
    caseId,
    header: header ?? null,
    panels,
    tree,
    entries,
    categoryNames,
    references,
    ranges,
    ...printReadyTicks(tree, panels),
    interpretationGroups: interpretationGroupIds(tree),
    incomplete,
  }
}
