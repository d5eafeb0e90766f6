// The tables the bootstrap creates when missing, in its order. Their declarations are the
// committed schema texts that the seed database is built from, so the two cannot differ.
import units from '../../../resources/schema/units.sql?raw'
import categories from '../../../resources/schema/categories.sql?raw'
import tests from '../../../resources/schema/tests.sql?raw'
import parameters from '../../../resources/schema/parameters.sql?raw'
import rate from '../../../resources/schema/rate.sql?raw'
import rateTest from '../../../resources/schema/rate_test.sql?raw'
import ratePanel from '../../../resources/schema/rate_panel.sql?raw'
import ratePackage from '../../../resources/schema/rate_package.sql?raw'
import panel from '../../../resources/schema/panel.sql?raw'
import panelTest from '../../../resources/schema/panel_test.sql?raw'
import packageTable from '../../../resources/schema/package.sql?raw'
import packageTest from '../../../resources/schema/package_test.sql?raw'
import packagePanel from '../../../resources/schema/package_panel.sql?raw'
import template from '../../../resources/schema/template.sql?raw'
import rateTemplate from '../../../resources/schema/rate_template.sql?raw'
import user from '../../../resources/schema/user.sql?raw'
import caseDeletionLog from '../../../resources/schema/case_deletion_log.sql?raw'
import appMigrations from '../../../resources/schema/app_migrations.sql?raw'

import madeAtOpen from '../../../resources/schema/made_at_open.json'

const TEXTS: Record<string, string> = {
  units,
  categories,
  tests,
  parameters,
  rate,
  rate_test: rateTest,
  rate_panel: ratePanel,
  rate_package: ratePackage,
  panel,
  panel_test: panelTest,
  package: packageTable,
  package_test: packageTest,
  package_panel: packagePanel,
  template,
  rate_template: rateTemplate,
  user,
  case_deletion_log: caseDeletionLog,
  app_migrations: appMigrations,
}

// The order and the names come from the list the restore's check reads too: a table made
// here at open may be missing from a restored file.
const BOOTSTRAP_TEXTS: Array<[table: string, sql: string]> = madeAtOpen.tables.map((table) => {
  const sql = TEXTS[table]
  if (sql === undefined) throw new Error(`no schema text for the bootstrap table ${table}`)
  return [table, sql]
})

// "CREATE TABLE name (...)" becomes "CREATE TABLE IF NOT EXISTS name (...)"; comments and the
// closing semicolon are dropped so the service runs exactly one statement.
export function createIfMissing(sql: string): string {
  const statement = sql
    .replace(/--[^\n]*/g, '')
    .trim()
    .replace(/;\s*$/, '')
  return statement.replace(/^CREATE\s+TABLE\s+(IF\s+NOT\s+EXISTS\s+)?/i, 'CREATE TABLE IF NOT EXISTS ')
}

export const bootstrapTables: Array<{ table: string; statement: string }> = BOOTSTRAP_TEXTS.map(([table, sql]) => ({
  table,
  statement: createIfMissing(sql),
}))
