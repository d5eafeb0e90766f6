// Brings any database (a fresh seed copy or an older one) to the current schema at every open.
// Runs on the freshly keyed handle, before the statement queue may use it. Every step catches
// its own failure, so nothing here fails the open.
import { failureText, type Connection } from '../db/layer'
import { builtInAdministratorHash } from './admin-password'
import { ACTIVITY_INDEXES_KEY, activityIndexStatements } from './activity-indexes'
import { CASE_INDEXES_KEY, caseIndexStatements } from './case-indexes'
import { CENTRE_COUNTRY_CODE_KEY, centreCountryNamesToCodes } from './centre-country'
import { CATALOGUE_INDEXES_KEY, OPEN_STEP_INDEXES_KEY, catalogueIndexStatements, openStepIndexStatements } from './catalogue-indexes'
import { catalogueSteps, runCatalogueSteps } from './catalogue-steps'
import { repairReferenceDefaults } from './default-result-repairs'
import { REPORT_INDEXES_KEY, reportIndexStatements } from './report-indexes'
import { BUSINESS_INDEXES_KEY, businessIndexStatements } from './business-indexes'
import { DUE_INDEXES_KEY, dueIndexStatements } from './due-indexes'
import { PERIOD_INDEXES_KEY, periodIndexStatements } from './period-indexes'
import { bootstrapTables } from './schema'
import madeAtOpen from '../../../resources/schema/made_at_open.json'
import { PATIENT_INDEXES_KEY, SEARCH_INDEXES_KEY, patientIndexStatements, searchIndexStatements } from './search-indexes'
import { executeAll, executeAllOrNothing } from './statements'
import { OWING_CASES_KEY, owingCasesStatements } from '../db/owing-cases'
import { TEMPLATE_SEARCH_INDEXES_KEY, templateSearchIndexStatements } from './template-search-indexes'
import { USER_NAME_INDEX_KEY, createUserNameIndex } from './user-name-index'
import { seedCommonXrayTemplates } from './xray-templates'

function warn(prefix: string, error: unknown): void {
  console.warn(prefix, failureText(error))
}

// The columns each table has now, to skip additions the engine would refuse anyway; null when
// they cannot be read, and then every addition is attempted.
type ColumnSurvey = Map<string, Set<string>> | null

// What an open needs to know before it writes anything, read from the database itself in one
// statement: its tables with their columns, how many users it has and the keys it has booked.
// A piece that cannot be read is null, and is then asked for where it is needed.
interface OpenState {
  survey: ColumnSurvey
  users: number | null
  booked: Set<string> | null
}

const SURVEY_QUERY =
  "SELECT 'column' AS kind, m.name AS name, c.name AS detail FROM sqlite_master AS m, pragma_table_info(m.name) AS c WHERE m.type = 'table'"
const OPEN_STATE_QUERY =
  `${SURVEY_QUERY} UNION ALL SELECT 'users', NULL, COUNT(*) FROM user` +
  " UNION ALL SELECT 'booked', migration_key, NULL FROM app_migrations"

async function readOpenState(connection: Connection): Promise<OpenState> {
  for (const query of [OPEN_STATE_QUERY, SURVEY_QUERY]) {
    let rows
    try {
      rows = await connection.select(query)
    } catch {
      // A database without the user or bookings table: its columns alone, or nothing.
      continue
    }
    const survey = new Map<string, Set<string>>()
    const whole = query === OPEN_STATE_QUERY
    let users = 0
    const booked = new Set<string>()
    for (const row of rows) {
      if (row.kind === 'users') users = Number(row.detail)
      else if (row.kind === 'booked') booked.add(String(row.name))
      else survey.set(String(row.name), (survey.get(String(row.name)) ?? new Set<string>()).add(String(row.detail)))
    }
    return whole ? { survey, users, booked } : { survey, users: null, booked: null }
  }
  return { survey: null, users: null, booked: null }
}

type AddedTable = keyof typeof madeAtOpen.columns

// The columns of table that an open adds when missing, in their order, from the list the
// restore's check reads too (a restored file may lack them); announced ones write their line.
async function addColumnsOf(connection: Connection, survey: ColumnSurvey, table: AddedTable, announce = false): Promise<void> {
  for (const declaration of madeAtOpen.columns[table]) {
    const column = declaration.split(' ')[0]
    await addColumn(connection, survey, table, declaration, announce ? `[DB] Migration: Added ${column} column to ${table} table` : undefined)
  }
}

// A column the database already has (or a table it lacks) is refused by the engine: that is fine.
async function addColumn(
  connection: Connection,
  survey: ColumnSurvey,
  table: string,
  declaration: string,
  successLine?: string,
): Promise<void> {
  const column = declaration.split(' ')[0] ?? ''
  if (survey && (!survey.has(table) || survey.get(table)?.has(column))) return
  try {
    await connection.execute(`ALTER TABLE ${table} ADD COLUMN ${declaration}`)
    if (successLine) console.log(successLine)
  } catch {
    // Already there.
  }
}

// The keys booked when this open began, read once per open (one connection object per open);
// null when that read failed, and then each guard asks by itself.
const bookedAtOpen = new WeakMap<Connection, Promise<Set<string> | null>>()

function bookedKeys(connection: Connection): Promise<Set<string> | null> {
  let booked = bookedAtOpen.get(connection)
  if (!booked) {
    booked = connection.select('SELECT migration_key FROM app_migrations').then(
      (rows) => new Set(rows.map((row) => String(row.migration_key))),
      () => null,
    )
    bookedAtOpen.set(connection, booked)
  }
  return booked
}

// Runs a body until it has once succeeded; its key then keeps it from running again.
async function runOnce(connection: Connection, key: string, warning: string, body: () => Promise<void>): Promise<void> {
  try {
    const booked = await bookedKeys(connection)
    if (booked) {
      if (booked.has(key)) return
    } else {
      const rows = await connection.select('SELECT 1 FROM app_migrations WHERE migration_key = ? LIMIT 1', [key])
      if (rows.length > 0) return
    }
    await body()
    await connection.execute('INSERT INTO app_migrations (migration_key) VALUES (?)', [key])
  } catch (error) {
    warn(warning, error)
  }
}

// The built-in administrator, created when the user table is empty (also by the database wipe).
export async function insertBuiltInAdministrator(connection: Connection): Promise<boolean> {
  const rows = await connection.select('SELECT COUNT(*) as count FROM user')
  if (Number(rows[0]?.count ?? 0) !== 0) return false
  const passwordHash = await builtInAdministratorHash()
  await connection.execute(
    "INSERT INTO user (userid, username, password, role, full_name, is_active) VALUES (1, 'quarvel', ?, 'admin', 'Administrator', 1)",
    [passwordHash],
  )
  return true
}

// Creates the bootstrap's tables in one call; when that fails, each table is tried by itself so
// that one bad table does not keep the others from being created.
async function createTables(connection: Connection): Promise<void> {
  try {
    await executeAll(connection, bootstrapTables.map(({ statement }) => ({ sql: statement, values: [] })))
    return
  } catch {
    // Find the table that fails, below.
  }
  for (const { statement } of bootstrapTables) {
    try {
      await connection.execute(statement)
    } catch (error) {
      warn('[DB] Schema migration warning:', error)
    }
  }
}

export async function runMigrations(connection: Connection): Promise<void> {
  // Creating a table that is there does nothing, so the creation is skipped when every table is.
  let state = await readOpenState(connection)
  if (!state.survey || bootstrapTables.some(({ table }) => !state.survey?.has(table))) {
    await createTables(connection)
    state = await readOpenState(connection)
  }
  const { survey } = state
  if (state.booked) bookedAtOpen.set(connection, Promise.resolve(state.booked))

  await addColumnsOf(connection, survey, 'rate')

  try {
    if (state.users === null || state.users === 0) {
      if (await insertBuiltInAdministrator(connection)) console.log('[DB] Migration: Inserted default admin user')
    }
  } catch (error) {
    warn('[DB] User initialization warning:', error)
  }

  await runOnce(connection, 'seed_common_xray_templates_v1', '[DB] Common X-ray template migration warning:', async () => {
    const { totalTemplates } = await seedCommonXrayTemplates(connection)
    console.log(`[DB] Migration: Ensured ${totalTemplates} common X-ray templates`)
  })

  await addColumnsOf(connection, survey, 'numeric_range', true)

  await runOnce(connection, 'repair_reference_range_defaults_v1', '[DB] Default-result repair warning:', async () => {
    await repairReferenceDefaults(connection)
    console.log('[DB] Migration: Repaired reference ranges stored as result defaults')
  })

  await addColumnsOf(connection, survey, 'case_lab', true)

  await runOnce(connection, 'backfill_case_lab_applied_rate_v1', '[DB] applied_rate backfill warning:', async () => {
    await connection.execute(
      'UPDATE case_lab SET applied_rate = (SELECT rate FROM rate WHERE rate.rateid = case_lab.rateid) WHERE applied_rate IS NULL',
    )
    console.log('[DB] Migration: Backfilled applied_rate in case_lab')
  })

  await addColumnsOf(connection, survey, 'centre', true)
  for (const table of ['user', 'case_table', 'case_pay_history'] as const) await addColumnsOf(connection, survey, table)

  await runOnce(connection, 'ensure_admin_role_v1', '[DB] Admin role migration warning:', async () => {
    const rows = await connection.select("SELECT COUNT(*) as count FROM user WHERE role = 'admin'")
    if (rows.length === 0 || Number(rows[0]?.count ?? 0) === 0) {
      await connection.execute(
        "UPDATE user SET role = 'admin', is_active = 1 WHERE userid = 1 OR rowid = (SELECT rowid FROM user ORDER BY rowid LIMIT 1)",
      )
      console.log('[DB] Migration: Updated default user to admin role')
    }
  })

  await runOnce(connection, USER_NAME_INDEX_KEY, '[DB] User name index migration warning:', async () => {
    await createUserNameIndex(connection)
    console.log('[DB] Migration: Created the unique user name index')
  })

  await runOnce(connection, SEARCH_INDEXES_KEY, '[DB] Search index migration warning:', async () => {
    for (const statement of searchIndexStatements) await connection.execute(statement)
    console.log('[DB] Migration: Created the global search indexes')
  })

  await runOnce(connection, PATIENT_INDEXES_KEY, '[DB] Patient index migration warning:', async () => {
    for (const statement of patientIndexStatements) await connection.execute(statement)
    console.log('[DB] Migration: Created the patient directory indexes')
  })

  await runOnce(connection, CATALOGUE_INDEXES_KEY, '[DB] Catalogue index migration warning:', async () => {
    await executeAll(connection, catalogueIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the catalogue step indexes')
  })

  await runOnce(connection, OPEN_STEP_INDEXES_KEY, '[DB] Open step index migration warning:', async () => {
    await executeAll(connection, openStepIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the open step indexes')
  })

  await runOnce(connection, CASE_INDEXES_KEY, '[DB] Case index migration warning:', async () => {
    await executeAll(connection, caseIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the case list indexes')
  })

  await runOnce(connection, TEMPLATE_SEARCH_INDEXES_KEY, '[DB] Template search index migration warning:', async () => {
    await executeAll(connection, templateSearchIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the template search index')
  })

  await runOnce(connection, REPORT_INDEXES_KEY, '[DB] Report index migration warning:', async () => {
    await executeAll(connection, reportIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the report list indexes')
  })

  await runOnce(connection, BUSINESS_INDEXES_KEY, '[DB] Business report index migration warning:', async () => {
    await executeAll(connection, businessIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the business report indexes')
  })

  await runOnce(connection, DUE_INDEXES_KEY, '[DB] Due index migration warning:', async () => {
    await executeAll(connection, dueIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the due indexes')
  })

  await runOnce(connection, PERIOD_INDEXES_KEY, '[DB] Period index migration warning:', async () => {
    await executeAll(connection, periodIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the period indexes')
  })

  await runOnce(connection, ACTIVITY_INDEXES_KEY, '[DB] Activity index migration warning:', async () => {
    await executeAll(connection, activityIndexStatements.map((sql) => ({ sql, values: [] })))
    console.log('[DB] Migration: Created the activity log indexes')
  })

  await runOnce(connection, CENTRE_COUNTRY_CODE_KEY, '[DB] Centre country migration warning:', async () => {
    await centreCountryNamesToCodes(connection)
    console.log("[DB] Migration: Stored the centre's country as its code")
  })

  // The price-list scope repair runs at every open, with the catalogue steps in their one
  // transaction: nothing between its place in the order and theirs reads a scope or leaves one
  // NULL or 0 (the X-ray rates take the column's default), so the rows end as they would.
  await runCatalogueSteps(connection, catalogueSteps, [
    { sql: 'UPDATE rate SET lab_id = 1 WHERE lab_id IS NULL OR lab_id = 0', values: [], warning: '[DB] Rate lab scope migration warning:' },
  ])

  // Last, so it counts the cases as every step above left them.
  await runOnce(connection, OWING_CASES_KEY, '[DB] Owing cases migration warning:', async () => {
    await executeAllOrNothing(connection, owingCasesStatements)
    console.log('[DB] Migration: Built the owing cases and their total')
  })
}
