// What the result grid shows where: the heading rules of categories, packages and panels, the
// order of tests and parameter rows, and which parts the "Print Ready" ticks leave out of print.
// Pure: the report page hands in its tree, names and ticks.
import type { CaseParameterRow, CaseRowTree } from './resultsMixin'

export interface PanelListEntry {
  panel_id: unknown
  panel_name?: string | null
}

/** What the grid reads besides the tree: category names and the catalogue's panels. */
export interface GridNames {
  categoryNames: Record<string, Array<{ catname?: string | null }>>
  allPanels: PanelListEntry[]
}

/** The "Print Ready" ticks: panel key → ticked, test id → ticked. */
export interface PrintTicks {
  hidePanelForKey: Record<string, boolean>
  hideSpacerRowForTest: Record<string, boolean>
}

export interface GridGroup {
  categoryId: string
  panelKey: string
  tests: Array<[testId: string, rows: CaseParameterRow[]]>
}

const byNumber = (a: string, b: string) => Number(a) - Number(b)
const keyOrder = (a: string, b: string) => (a === 'null' ? 1 : 0) - (b === 'null' ? 1 : 0) || byNumber(a, b)
const text = (value: unknown) => (value === null || value === undefined ? '' : String(value))

export function orderedTestEntries(tests: Record<string, CaseParameterRow[]>): Array<[string, CaseParameterRow[]]> {
  return Object.keys(tests).sort(keyOrder).map((id) => [id, tests[id]])
}

export function orderedCategoryIds(tree: CaseRowTree): string[] {
  return Object.keys(tree).sort(keyOrder)
}

export function categoryGroups(tree: CaseRowTree, categoryId: string): GridGroup[] {
  const panels = tree[categoryId] ?? {}
  return Object.keys(panels).sort(keyOrder).map((panelKey) => ({ categoryId, panelKey, tests: orderedTestEntries(panels[panelKey]) }))
}

/** Every group of the tree in drawing order: the order every "first occurrence" follows. */
export function allGroups(tree: CaseRowTree): GridGroup[] {
  return orderedCategoryIds(tree).flatMap((categoryId) => categoryGroups(tree, categoryId))
}

export function firstRow(group: GridGroup): CaseParameterRow | undefined {
  return group.tests[0]?.[1]?.[0]
}

export function getPackageNameFromCar(group: GridGroup): string {
  return text(firstRow(group)?.package_name)
}

export function hasPackageInRecord(tree: CaseRowTree, categoryId: string): boolean {
  return categoryGroups(tree, categoryId).some((group) => getPackageNameFromCar(group) !== '')
}

export function categoryName(names: GridNames, categoryId: string): string {
  return text(names.categoryNames[categoryId]?.[0]?.catname)
}

export function getCategoryNameForCar(group: GridGroup, names: GridNames): string {
  return text(firstRow(group)?.catname) || categoryName(names, group.categoryId)
}

export function getCategoryDisplayKey(group: GridGroup, names: GridNames): string {
  return getCategoryNameForCar(group, names).trim().toUpperCase()
}

export function getPanelName(panelKey: string, names: GridNames): string {
  if (panelKey === 'null') return ''
  return text(names.allPanels.find((panel) => Number(panel.panel_id) === Number(panelKey))?.panel_name)
}

export function getResolvedPanelName(group: GridGroup, names: GridNames): string {
  if (group.panelKey === 'null') return ''
  return getPanelName(group.panelKey, names) || text(firstRow(group)?.panel_name)
}

export function getPanelDisplayKey(group: GridGroup, names: GridNames): string {
  return `${getPackageNameFromCar(group) || '__NO_PACKAGE__'}::${getResolvedPanelName(group, names)}`
}

function isFirstBy(tree: CaseRowTree, group: GridGroup, key: (g: GridGroup) => string): boolean {
  const wanted = key(group)
  const first = allGroups(tree).find((g) => key(g) === wanted)
  return first !== undefined && first.categoryId === group.categoryId && first.panelKey === group.panelKey
}

export function isFirstPackageOccurrence(tree: CaseRowTree, group: GridGroup): boolean {
  return isFirstBy(tree, group, getPackageNameFromCar)
}

export function isFirstCategoryOccurrence(tree: CaseRowTree, group: GridGroup, names: GridNames): boolean {
  return isFirstBy(tree, group, (g) => getCategoryDisplayKey(g, names))
}

export function isFirstPanelOccurrence(tree: CaseRowTree, group: GridGroup, names: GridNames): boolean {
  return isFirstBy(tree, group, (g) => getPanelDisplayKey(g, names))
}

export function isPanelNameSameAsCategory(group: GridGroup, names: GridNames): boolean {
  return getResolvedPanelName(group, names).trim().toLowerCase() === getCategoryNameForCar(group, names).trim().toLowerCase()
}

export function shouldShowCategoryHeader(tree: CaseRowTree, categoryId: string): boolean {
  return !hasPackageInRecord(tree, categoryId)
}

export function shouldShowPackageHeader(tree: CaseRowTree, group: GridGroup): boolean {
  return getPackageNameFromCar(group) !== '' && isFirstPackageOccurrence(tree, group)
}

/** The category heading inside a category that holds package rows. */
export function shouldShowCategoryUnderPackage(tree: CaseRowTree, group: GridGroup, names: GridNames): boolean {
  return hasPackageInRecord(tree, group.categoryId) && isFirstCategoryOccurrence(tree, group, names)
}

export type PanelHeading = 'none' | 'tick' | 'full'

/** A panel's heading: once per display key; in final mode none when it repeats the category's name. */
export function shouldShowPanelHeader(tree: CaseRowTree, group: GridGroup, names: GridNames, final: boolean): PanelHeading {
  if (group.panelKey === 'null' || !isFirstPanelOccurrence(tree, group, names)) return 'none'
  if (!isPanelNameSameAsCategory(group, names)) return 'full'
  return final ? 'none' : 'tick'
}

const ticked = (value: boolean | undefined) => value !== false

export function isTestTicked(ticks: PrintTicks, testId: string): boolean {
  return ticked(ticks.hideSpacerRowForTest[testId])
}

export function isGroupPrinted(ticks: PrintTicks, group: GridGroup): boolean {
  return group.panelKey === 'null' || ticked(ticks.hidePanelForKey[group.panelKey])
}

export function shouldShowTableHeader(ticks: PrintTicks, group: GridGroup): boolean {
  if (group.panelKey !== 'null') return ticked(ticks.hidePanelForKey[group.panelKey])
  return group.tests.some(([testId]) => isTestTicked(ticks, testId))
}

/** No column header when the group's first test is a "document". */
export function hasColumnHeader(group: GridGroup): boolean {
  return text(firstRow(group)?.test_type) !== 'document'
}

export function isCategoryHidden(tree: CaseRowTree, categoryId: string, ticks: PrintTicks): boolean {
  return categoryGroups(tree, categoryId).every((group) =>
    group.panelKey === 'null' ? group.tests.every(([testId]) => !isTestTicked(ticks, testId)) : !isGroupPrinted(ticks, group),
  )
}

const titledTestTypes = ['multi-parameter', 'multi-parameter-nested', 'document']

export function hasTestTitle(rows: CaseParameterRow[]): boolean {
  const first = rows[0]
  return !!first && text(first.test_name) !== '' && titledTestTypes.includes(text(first.test_type))
}

export interface GroupedParam {
  row: CaseParameterRow
  /** The sub-heading drawn before the row, or '' for none. */
  heading: string
}

/** Rows without `group_by` first, then by `group_by` in code-point order, each order kept stable. */
export function groupedParams(rows: CaseParameterRow[]): GroupedParam[] {
  const indexed = rows.map((row, index) => ({ row, index, group: text(row.group_by) }))
  indexed.sort((a, b) => {
    if (a.group === b.group) return a.index - b.index
    if (a.group === '') return -1
    if (b.group === '') return 1
    return a.group < b.group ? -1 : 1
  })
  return indexed.map((item, i) => {
    const previous = i > 0 ? indexed[i - 1].group : ''
    return { row: item.row, heading: item.group !== '' && item.group !== previous ? item.group : '' }
  })
}

/** The unit column: the text "null" shows as nothing. */
export function unitText(row: CaseParameterRow): string {
  const unit = text(row.unitname)
  return unit === 'null' ? '' : unit
}
