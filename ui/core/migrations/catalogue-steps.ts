// The five built-in catalogue items, written under fixed ids at every open of the database.
// Their rows come from the definition shared with the panel-update program (each row holds that
// program's values; its "desktop" member the columns this program writes differently, "only"
// marks a row one of the two writes alone). Each step is an ordered list of parts that one
// runner turns into statements.
import catalogue from '../../../resources/catalogue/new_panels.json'
import { failureText, type Connection } from '../db/layer'
import { executeAll, type Statement } from './statements'

export interface UnitRow { unitid: number; unitname: string }
export interface TestRow {
  testid: number
  test_name: string
  short_name: string
  test_type: string
  orderid: number
  catid: number
  method: string
  instrument: string
  interpretation: string
  notes: string
  fee: number
  comments: string
  bold: number
  display_test_name_in_report: number
}
export interface ParameterRow {
  paramid: number
  testid: number
  orderid: number
  parm_name: string
  unitid: number
  input_type: string
  group_by: string
  default_result: string
  optional: number
  removed: number
}
export interface RangeRow {
  numeric_range_id: number
  paramid: number
  gender: string
  min_age: number
  max_age: number
  min_age_unit: string
  max_age_unit: string
  lower_value: number
  upper_value: number
  in_words: string
  default_result: string
}
export interface PanelRow { panel_id: number; panel_name: string; catid: number; interpretation: string; hide_test_details: number; orderid: number }
export interface RateRow {
  rateid: number
  rate_test_name: string
  rate: number
  for_gender: string
  share_amount: number
  test_booking_allowed: string
  lab_type: string
  lab_id: number
}
export type RateLink = { rate: RateRow } & ({ panel_id: number } | { testid: number })

export type StepPart =
  | { kind: 'units'; rows: UnitRow[] }
  | { kind: 'tests'; rows: TestRow[] }
  | { kind: 'parameters'; rows: ParameterRow[] }
  // keepOtherRanges: the range is replaced by its key only, the parameter's other ranges stay.
  | { kind: 'ranges'; rows: RangeRow[]; keepOtherRanges?: boolean }
  // Rewrites the naming columns of an existing test and leaves the rest of it alone.
  | { kind: 'testHeading'; row: TestRow }
  | { kind: 'statement'; sql: string; values: unknown[]; ignoreFailure?: boolean }
  | { kind: 'panel'; panel: PanelRow; testids: number[] }
  | { kind: 'rate'; link: RateLink }

export interface CatalogueStep {
  key: string
  warning: string
  parts: StepPart[]
}

// ---- The desktop view of the shared definition.

type DefinitionRow = Record<string, unknown> & { desktop?: Record<string, unknown>; only?: string }

function desktopRows<T>(rows: DefinitionRow[] | undefined): T[] {
  return (rows ?? [])
    .filter((row) => row.only !== 'trellick')
    .map(({ desktop, only: _only, values_indent: _indent, ...row }) => ({ ...row, ...desktop }) as T)
}

interface PanelDefinition {
  migration_key: string
  units?: DefinitionRow[]
  tests: DefinitionRow[]
  parameters: DefinitionRow[]
  numeric_range: DefinitionRow[]
  panel: DefinitionRow[]
  panel_test: DefinitionRow[]
  rate: DefinitionRow[]
  rate_panel?: DefinitionRow[]
  rate_test?: DefinitionRow[]
}

function rateLinks(definition: Pick<PanelDefinition, 'rate' | 'rate_panel' | 'rate_test'>): StepPart[] {
  const rates = desktopRows<RateRow>(definition.rate)
  const rateOf = (rateid: number) => {
    const rate = rates.find((r) => r.rateid === rateid)
    if (!rate) throw new Error(`the catalogue definition links rate ${rateid} without its row`)
    return rate
  }
  return [
    ...desktopRows<{ rateid: number; panel_id: number }>(definition.rate_panel).map(
      ({ rateid, panel_id }): StepPart => ({ kind: 'rate', link: { rate: rateOf(rateid), panel_id } }),
    ),
    ...desktopRows<{ rateid: number; testid: number }>(definition.rate_test).map(
      ({ rateid, testid }): StepPart => ({ kind: 'rate', link: { rate: rateOf(rateid), testid } }),
    ),
  ]
}

// Desktop clean-ups of the complete blood count step: a stray test and a stale rate link of
// older installations.
const CBC_KEY = 'add_cbc_new_panel_v2'
const cbcCleanups = {
  afterUnits: catalogue.removed_test.map(
    ({ testid, test_name }): StepPart => ({
      kind: 'statement',
      sql: 'DELETE FROM tests WHERE testid = ? AND test_name = ?',
      values: [testid, test_name],
      ignoreFailure: true,
    }),
  ),
  beforePanel: [
    { kind: 'statement', sql: 'DELETE FROM rate_panel WHERE rateid = 335 AND panel_id = 23', values: [], ignoreFailure: true },
  ] as StepPart[],
}

// Order within a panel step: units; parameters of tests that only the seed holds; tests billed on
// their own (with their range, beside any others of the parameter); the panel's tests, parameters
// and ranges; the panel with its test list; the rates with their links.
function panelStep(definition: PanelDefinition): CatalogueStep {
  const [panel] = desktopRows<PanelRow>(definition.panel)
  if (!panel) throw new Error(`the catalogue definition ${definition.migration_key} has no panel`)
  const tests = desktopRows<TestRow>(definition.tests)
  const parameters = desktopRows<ParameterRow>(definition.parameters)
  const ranges = desktopRows<RangeRow>(definition.numeric_range)
  const panelTestIds = desktopRows<{ testid: number }>(definition.panel_test).map((row) => row.testid)
  const ownTests = new Set(tests.map((t) => t.testid))
  const parametersOf = (testRows: TestRow[]) => parameters.filter((p) => testRows.some((t) => t.testid === p.testid))
  const rangesOf = (parameterRows: ParameterRow[]) => ranges.filter((r) => parameterRows.some((p) => p.paramid === r.paramid))
  const isCbc = definition.migration_key === CBC_KEY

  const parts: StepPart[] = []
  const units = desktopRows<UnitRow>(definition.units)
  if (units.length > 0) parts.push({ kind: 'units', rows: units })
  if (isCbc) parts.push(...cbcCleanups.afterUnits)
  const seedParameters = parameters.filter((p) => !ownTests.has(p.testid))
  if (seedParameters.length > 0) parts.push({ kind: 'parameters', rows: seedParameters })
  for (const groupTests of [tests.filter((t) => !panelTestIds.includes(t.testid)), tests.filter((t) => panelTestIds.includes(t.testid))]) {
    if (groupTests.length === 0) continue
    const groupParameters = parametersOf(groupTests)
    const standalone = !panelTestIds.includes(groupTests[0]?.testid ?? -1)
    parts.push(
      { kind: 'tests', rows: groupTests },
      { kind: 'parameters', rows: groupParameters },
      { kind: 'ranges', rows: rangesOf(groupParameters), keepOtherRanges: standalone },
    )
  }
  if (isCbc) parts.push(...cbcCleanups.beforePanel)
  parts.push({ kind: 'panel', panel, testids: panelTestIds }, ...rateLinks(definition))
  return { key: definition.migration_key, warning: `[DB] ${panel.panel_name} panel migration warning:`, parts }
}

// The urine routine test keeps its other columns; its parameter list is rebuilt whole.
function urineStep(definition: typeof catalogue.urine_routine): CatalogueStep {
  const [test] = desktopRows<TestRow>(definition.tests)
  if (!test) throw new Error('the catalogue definition of the urine routine test has no test')
  return {
    key: definition.migration_key,
    warning: `[DB] ${test.test_name} migration warning:`,
    parts: [
      { kind: 'testHeading', row: test },
      { kind: 'statement', sql: 'DELETE FROM parameters WHERE testid = ?', values: [test.testid] },
      { kind: 'parameters', rows: desktopRows<ParameterRow>(definition.parameters) },
      ...rateLinks(definition),
    ],
  }
}

function stepsInOrder(): CatalogueStep[] {
  const panels = new Map(
    (catalogue.panels as unknown as PanelDefinition[]).map((definition) => [definition.migration_key, panelStep(definition)]),
  )
  const urine = urineStep(catalogue.urine_routine)
  const order = ['add_cbc_new_panel_v2', 'add_lipid_profile_new_panel_v2', 'add_kft_new_panel_v2', urine.key, 'add_lft_new_panel_v2']
  return order.map((key) => {
    const step = key === urine.key ? urine : panels.get(key)
    if (!step) throw new Error(`the catalogue definition has no step ${key}`)
    return step
  })
}

export const catalogueSteps: CatalogueStep[] = stepsInOrder()

// ---- Statements.

const TEST_COLUMNS = [
  'testid', 'test_name', 'short_name', 'test_type', 'orderid', 'catid', 'method', 'instrument', 'interpretation', 'notes',
  'fee', 'comments', 'bold', 'display_test_name_in_report',
] as const
const PARAMETER_COLUMNS = [
  'paramid', 'testid', 'orderid', 'parm_name', 'unitid', 'input_type', 'group_by', 'default_result', 'optional', 'removed',
] as const
const RANGE_COLUMNS = [
  'numeric_range_id', 'paramid', 'gender', 'min_age', 'max_age', 'min_age_unit', 'max_age_unit', 'lower_value', 'upper_value',
  'in_words', 'default_result',
] as const

// One statement writes all the rows of a part: each statement costs the engine far more than
// a row of it, and the engine takes the rows in their order, as one statement each would.
function insertRows<T>(verb: string, table: string, columns: readonly (keyof T & string)[], rows: T[]): Statement[] {
  if (rows.length === 0) return []
  const tuple = `(${columns.map(() => '?').join(', ')})`
  return [
    {
      sql: `${verb} INTO ${table} (${columns.join(', ')}) VALUES ${rows.map(() => tuple).join(', ')}`,
      values: rows.flatMap((row) => columns.map((column) => row[column])),
    },
  ]
}

const placeholders = (count: number) => Array.from({ length: count }, () => '?').join(', ')

// Range rows cut where a parameter comes again: within a run, deleting every parameter's ranges
// first and then inserting the rows leaves what deleting and inserting row by row leaves (a row
// is never deleted by another parameter's delete); a repeated parameter's later delete removes
// its earlier row, so it starts a new run.
function runsOfDistinctParameters(rows: RangeRow[]): RangeRow[][] {
  const runs: RangeRow[][] = []
  let seen = new Set<number>()
  for (const row of rows) {
    if (runs.length === 0 || seen.has(row.paramid)) {
      runs.push([])
      seen = new Set()
    }
    seen.add(row.paramid)
    runs[runs.length - 1]?.push(row)
  }
  return runs
}

// A row that may exist is updated and otherwise inserted: the insert after the update is ignored
// when the row is there, so the columns the update leaves out keep their values.
const updateOrInsert = (update: Statement, insert: Statement[]): Statement[] => [update, ...insert]

function statementsOf(part: StepPart): Statement[] {
  switch (part.kind) {
    case 'units':
      return insertRows('INSERT OR REPLACE', 'units', ['unitid', 'unitname'], part.rows)
    case 'tests':
      return insertRows('INSERT OR REPLACE', 'tests', TEST_COLUMNS, part.rows)
    case 'parameters':
      return insertRows('INSERT OR REPLACE', 'parameters', PARAMETER_COLUMNS, part.rows)
    case 'ranges':
      if (part.keepOtherRanges) return insertRows('INSERT OR REPLACE', 'numeric_range', RANGE_COLUMNS, part.rows)
      return runsOfDistinctParameters(part.rows).flatMap((run) => [
        { sql: `DELETE FROM numeric_range WHERE paramid IN (${placeholders(run.length)})`, values: run.map((r) => r.paramid) },
        ...insertRows('INSERT OR REPLACE', 'numeric_range', RANGE_COLUMNS, run),
      ])
    case 'testHeading': {
      const t = part.row
      return updateOrInsert(
        {
          sql: 'UPDATE tests SET test_name = ?, short_name = ?, test_type = ?, orderid = ?, catid = ?, interpretation = ? WHERE testid = ?',
          values: [t.test_name, t.short_name, t.test_type, t.orderid, t.catid, t.interpretation, t.testid],
        },
        insertRows('INSERT OR IGNORE', 'tests', TEST_COLUMNS, [t]),
      )
    }
    case 'statement':
      return [{ sql: part.sql, values: part.values }]
    case 'panel':
      return panelStatements(part.panel, part.testids)
    case 'rate':
      return rateStatements(part.link)
  }
}

// A panel keeps its place in the panel list; its test list is rebuilt in the definition's order.
// Stored results of the panel are kept, also those of tests no longer in it: they are patients' records.
function panelStatements(panel: PanelRow, testids: number[]): Statement[] {
  return [
    ...updateOrInsert(
      {
        sql: 'UPDATE panel SET panel_name = ?, catid = ?, interpretation = ?, hide_test_details = ? WHERE panel_id = ?',
        values: [panel.panel_name, panel.catid, panel.interpretation, panel.hide_test_details, panel.panel_id],
      },
      insertRows('INSERT OR IGNORE', 'panel', ['panel_id', 'panel_name', 'catid', 'interpretation', 'hide_test_details', 'orderid'], [panel]),
    ),
    { sql: 'DELETE FROM panel_test WHERE panel_id = ?', values: [panel.panel_id] },
    ...insertRows('INSERT', 'panel_test', ['panel_id', 'testid'], testids.map((testid) => ({ panel_id: panel.panel_id, testid }))),
  ]
}

// A rate keeps its price and its referrer share (past statements read the share); everything
// else of it is the definition's. A panel is billed by its rate alone; a test's link to its rate
// is written once.
function rateStatements(link: RateLink): Statement[] {
  const { rate } = link
  const linkStatements =
    'panel_id' in link
      ? [
          { sql: 'DELETE FROM rate_panel WHERE panel_id = ?', values: [link.panel_id] },
          { sql: 'INSERT INTO rate_panel (rateid, panel_id) VALUES (?, ?)', values: [rate.rateid, link.panel_id] },
        ]
      : [
          { sql: 'DELETE FROM rate_test WHERE rateid = ? AND testid = ?', values: [rate.rateid, link.testid] },
          { sql: 'INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', values: [rate.rateid, link.testid] },
        ]
  return [
    ...updateOrInsert(
      {
        sql:
          'UPDATE rate SET rate_test_name = ?, for_gender = ?, test_booking_allowed = ?, lab_type = ?, lab_id = ? WHERE rateid = ?',
        values: [rate.rate_test_name, rate.for_gender, rate.test_booking_allowed, rate.lab_type, rate.lab_id, rate.rateid],
      },
      insertRows(
        'INSERT OR IGNORE',
        'rate',
        ['rateid', 'rate_test_name', 'rate', 'for_gender', 'share_amount', 'test_booking_allowed', 'lab_type', 'lab_id'],
        [rate],
      ),
    ),
    ...linkStatements,
  ]
}

const STEPS_SAVEPOINT = 'catalogue_steps'

const booking = (step: CatalogueStep): Statement => ({ sql: 'INSERT OR REPLACE INTO app_migrations (migration_key) VALUES (?)', values: [step.key] })
const appliedLine = (step: CatalogueStep) => `[DB] Migration: Successfully applied ${step.key}`

// A statement that goes ahead of the steps in their transaction; when the lot fails it runs by
// itself, its failure writing its warning.
export interface LeadingStatement extends Statement {
  warning: string
}

// All the steps of an open in one transaction: one commit for the lot, where each step's own
// commit cost more than its statements. At a usual open every statement succeeds, so the lot goes
// in one service call. When any fails, what that call wrote is rolled back and the steps run one
// by one: a step's failure then ends only that step (its savepoint keeps what ran before it, as
// without the transaction).
export async function runCatalogueSteps(
  connection: Connection,
  steps: CatalogueStep[] = catalogueSteps,
  leading: LeadingStatement[] = [],
): Promise<void> {
  const statements = [...leading, ...steps.flatMap((step) => [...step.parts.flatMap(statementsOf), booking(step)])]
  const texts = [`SAVEPOINT ${STEPS_SAVEPOINT}`, ...statements.map((statement) => statement.sql), `RELEASE ${STEPS_SAVEPOINT}`]
  try {
    await connection.execute(texts.join(';\n'), statements.flatMap((statement) => statement.values))
    for (const step of steps) console.log(appliedLine(step))
    return
  } catch {
    // Step by step, below.
  }
  const began = await connection.execute(`ROLLBACK TO ${STEPS_SAVEPOINT}`).then(
    () => true,
    (error: unknown) => (console.warn('[DB] Catalogue steps run one by one:', failureText(error)), false),
  )
  for (const { sql, values, warning } of leading) {
    await connection.execute(sql, values).catch((error: unknown) => console.warn(warning, failureText(error)))
  }
  for (const step of steps) await runCatalogueStep(connection, step)
  // An engine that ended the transaction itself (a full disk) leaves nothing to release.
  if (began) await connection.execute(`RELEASE ${STEPS_SAVEPOINT}`).catch(() => {})
}

export async function runCatalogueStep(connection: Connection, step: CatalogueStep): Promise<void> {
  try {
    let pending: Statement[] = []
    for (const part of step.parts) {
      if (part.kind === 'statement' && part.ignoreFailure) {
        // A statement whose failure does not matter runs by itself, so its failure ends nothing.
        await executeAll(connection, pending)
        pending = []
        await connection.execute(part.sql, part.values).catch(() => {})
      } else {
        pending.push(...statementsOf(part))
      }
    }
    pending.push(booking(step))
    await executeAll(connection, pending)
    console.log(appliedLine(step))
  } catch (error) {
    console.warn(step.warning, failureText(error))
  }
}
