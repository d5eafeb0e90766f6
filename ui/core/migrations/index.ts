// Brings any database (a fresh seed copy or an older one) to the current schema at every open.
// Runs on the freshly keyed handle, before the statement queue may use it. Every step catches
// its own failure, so nothing here fails the open.
import { failureText, type Connection } from '../db/layer'
import { builtInAdministratorHash } from './admin-password'
import { catalogueSteps, runCatalogueStep } from './catalogue-steps'
import { repairReferenceDefaults } from './default-result-repairs'
import { bootstrapTables } from './schema'
import { seedCommonXrayTemplates } from './xray-templates'

function warn(prefix: string, error: unknown): void {
  console.warn(prefix, failureText(error))
}

// A column the database already has (or a table it lacks) is refused by the engine: that is fine.
async function addColumn(connection: Connection, statement: string, successLine?: string): Promise<void> {
  try {
    await connection.execute(statement)
    if (successLine) console.log(successLine)
  } catch {
    // Already there.
  }
}

// Runs a body until it has once succeeded; its key then keeps it from running again.
async function runOnce(
  connection: Connection,
  key: string,
  warning: string,
  body: () => Promise<void>,
): Promise<void> {
  try {
    const booked = await connection.select('SELECT 1 FROM app_migrations WHERE migration_key = ? LIMIT 1', [key])
    if (booked.length > 0) return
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

export async function runMigrations(connection: Connection): Promise<void> {
  for (const { statement } of bootstrapTables) {
    try {
      await connection.execute(statement)
    } catch (error) {
      warn('[DB] Schema migration warning:', error)
    }
  }

  await addColumn(connection, 'ALTER TABLE rate ADD COLUMN lab_id INTEGER DEFAULT 1')
  try {
    await connection.execute('UPDATE rate SET lab_id = 1 WHERE lab_id IS NULL OR lab_id = 0')
  } catch (error) {
    warn('[DB] Rate lab scope migration warning:', error)
  }

  try {
    if (await insertBuiltInAdministrator(connection)) console.log('[DB] Migration: Inserted default admin user')
  } catch (error) {
    warn('[DB] User initialization warning:', error)
  }

  await runOnce(connection, 'seed_common_xray_templates_v1', '[DB] Common X-ray template migration warning:', async () => {
    const { totalTemplates } = await seedCommonXrayTemplates(connection)
    console.log(`[DB] Migration: Ensured ${totalTemplates} common X-ray templates`)
  })

  await addColumn(
    connection,
    "ALTER TABLE numeric_range ADD COLUMN default_result TEXT DEFAULT ''",
    '[DB] Migration: Added default_result column to numeric_range table',
  )

  await runOnce(connection, 'repair_reference_range_defaults_v1', '[DB] Default-result repair warning:', async () => {
    await repairReferenceDefaults(connection)
    console.log('[DB] Migration: Repaired reference ranges stored as result defaults')
  })

  await addColumn(
    connection,
    'ALTER TABLE case_lab ADD COLUMN applied_rate REAL DEFAULT NULL',
    '[DB] Migration: Added applied_rate column to case_lab table',
  )

  await runOnce(connection, 'backfill_case_lab_applied_rate_v1', '[DB] applied_rate backfill warning:', async () => {
    await connection.execute(
      'UPDATE case_lab SET applied_rate = (SELECT rate FROM rate WHERE rate.rateid = case_lab.rateid) WHERE applied_rate IS NULL',
    )
    console.log('[DB] Migration: Backfilled applied_rate in case_lab')
  })

  for (const [column, declaration] of [
    ['show_centre_name', 'INTEGER DEFAULT 1'],
    ['show_logo', 'INTEGER DEFAULT 1'],
    ['bill_margin', 'INTEGER DEFAULT 7'],
  ]) {
    await addColumn(
      connection,
      `ALTER TABLE centre ADD COLUMN ${column} ${declaration}`,
      `[DB] Migration: Added ${column} column to centre table`,
    )
  }

  const silentColumns: Array<[table: string, column: string]> = [
    ['user', "email TEXT DEFAULT ''"],
    ['user', "role TEXT DEFAULT 'employee'"],
    ['user', "full_name TEXT DEFAULT ''"],
    ['user', "phone TEXT DEFAULT ''"],
    ['user', 'is_active INTEGER DEFAULT 1'],
    ['user', "permissions TEXT DEFAULT ''"],
    ['user', 'created_at INTEGER'],
    ['case_table', 'created_by_user_id INTEGER DEFAULT 1'],
    ['case_table', "created_by_username TEXT DEFAULT ''"],
    ['case_table', "created_by_role TEXT DEFAULT ''"],
    ['case_table', 'report_date INTEGER DEFAULT NULL'],
    ['case_pay_history', 'user_id INTEGER DEFAULT 1'],
    ['case_pay_history', "received_by TEXT DEFAULT ''"],
  ]
  for (const [table, column] of silentColumns) await addColumn(connection, `ALTER TABLE ${table} ADD COLUMN ${column}`)

  await runOnce(connection, 'ensure_admin_role_v1', '[DB] Admin role migration warning:', async () => {
    const rows = await connection.select("SELECT COUNT(*) as count FROM user WHERE role = 'admin'")
    if (rows.length === 0 || Number(rows[0]?.count ?? 0) === 0) {
      await connection.execute(
        "UPDATE user SET role = 'admin', is_active = 1 WHERE userid = 1 OR rowid = (SELECT rowid FROM user ORDER BY rowid LIMIT 1)",
      )
      console.log('[DB] Migration: Updated default user to admin role')
    }
  })

  for (const step of catalogueSteps) await runCatalogueStep(connection, step)
}
