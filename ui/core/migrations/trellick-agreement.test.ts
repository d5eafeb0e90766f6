// The two writers of the built-in catalogue rows, the desktop program's steps (run at the page's
// open) and the panel-update program trellick, applied in both orders to copies of one seed
// database: every shared id ends with the same row, except the columns the definition gives the
// desktop program a value of its own for, where the program that ran last stands.
import { execFile } from 'node:child_process'
import { copyFileSync, mkdirSync } from 'node:fs'
import { join } from 'node:path'
import { promisify } from 'node:util'
import { afterEach, describe, expect, it, vi } from 'vitest'
import catalogue from '../../../resources/catalogue/new_panels.json'
import { shell, sql } from '../bridge'
import { binDir, freshLayer, removeHostFolder, seedDatabase, startPageHost, type PageHost } from '../../testing/pagehost'


type Row = Record<string, unknown>
type Writer = 'desktop' | 'trellick'
type Order = [Writer, Writer]

// Each table's columns, the first being the key a row is known by; a link table is known by all of them.
const TABLES = {
  units: ['unitid', 'unitname'],
  tests: [
    'testid', 'test_name', 'short_name', 'test_type', 'orderid', 'catid', 'method', 'instrument', 'interpretation', 'notes',
    'fee', 'comments', 'bold', 'display_test_name_in_report',
  ],
  parameters: ['paramid', 'testid', 'orderid', 'parm_name', 'unitid', 'input_type', 'group_by', 'default_result', 'optional', 'removed'],
  numeric_range: [
    'numeric_range_id', 'paramid', 'gender', 'min_age', 'max_age', 'min_age_unit', 'max_age_unit', 'lower_value', 'upper_value',
    'in_words', 'default_result',
  ],
  panel: ['panel_id', 'panel_name', 'catid', 'interpretation', 'hide_test_details', 'orderid'],
  panel_test: ['panel_id', 'testid'],
  rate: ['rateid', 'rate_test_name', 'rate', 'for_gender', 'share_amount', 'test_booking_allowed', 'lab_type', 'lab_id'],
  rate_test: ['rateid', 'testid'],
  rate_panel: ['rateid', 'panel_id'],
} as const
type Table = keyof typeof TABLES
const LINK_TABLES: Table[] = ['panel_test', 'rate_test', 'rate_panel']

interface DefinitionRow {
  table: Table
  values: Row
  desktop: Row
  writers: Writer[]
}

const items = [...catalogue.panels, catalogue.fbs, catalogue.urine_routine] as unknown as Array<Partial<Record<Table, Row[]>>>
const definition: DefinitionRow[] = items.flatMap((item) =>
  (Object.keys(TABLES) as Table[]).flatMap((table) =>
    (item[table] ?? []).map((row): DefinitionRow => {
      const columns: readonly string[] = TABLES[table]
      const only = row.only as Writer | undefined
      return {
        table,
        values: Object.fromEntries(columns.map((column) => [column, row[column]])),
        desktop: (row.desktop as Row | undefined) ?? {},
        writers: only ? [only] : ['desktop', 'trellick'],
      }
    }),
  ),
)

const keyOf = (table: Table, row: Row) =>
  (LINK_TABLES.includes(table) ? TABLES[table] : TABLES[table].slice(0, 1)).map((column) => String(row[column])).join('/')
// Rows in one order for both sides: by their key, the tests of a panel in their stored order.
const inKeyOrder = (table: Table, rows: Row[]) =>
  table === 'panel_test'
    ? rows
    : [...rows].sort((a, b) => TABLES[table].reduce((by, column) => by || Number(a[column]) - Number(b[column]), 0))
const byCell = (a: Row, b: Row) => `${a.table} ${a.id} ${a.column}`.localeCompare(`${b.table} ${b.id} ${b.column}`)
const idsOf = (table: Table, column: string) =>
  [...new Set(definition.filter((d) => d.table === table).map((d) => Number(d.values[column])))].join(', ')

// The columns both programs write under one id with different values: the desktop program's own values.
const differences = definition
  .filter((d) => d.writers.length === 2)
  .flatMap((d) =>
    Object.entries(d.desktop)
      .filter(([column, value]) => value !== d.values[column])
      .map(([column, desktop]) => ({ table: d.table, id: keyOf(d.table, d.values), column, trellick: d.values[column], desktop })),
  )

// The rows under the definition's ids as the program that wrote them last leaves them.
function expectedRows(order: Order): Record<Table, Row[]> {
  const rows = Object.fromEntries(Object.keys(TABLES).map((table) => [table, [] as Row[]])) as Record<Table, Row[]>
  for (const d of definition) {
    const last = order.filter((writer) => d.writers.includes(writer)).at(-1)
    rows[d.table].push(last === 'desktop' ? { ...d.values, ...d.desktop } : { ...d.values })
  }
  for (const table of Object.keys(rows) as Table[]) rows[table] = inKeyOrder(table, rows[table])
  return rows
}

// Every row under an id the definition names, also rows of the named tests and parameters that it
// does not name (which neither program may leave behind); the removed test is asked for too.
async function dump(path: string) {
  const handle = await sql.load(`sqlite:${path}`)
  await sql.execute(handle, `PRAGMA key = '${await shell.getDbKey()}';`)
  await sql.execute(handle, 'PRAGMA cipher_compatibility = 3;')
  const testIds = [idsOf('tests', 'testid'), ...catalogue.removed_test.map((t) => t.testid)].join(', ')
  const paramIds = idsOf('parameters', 'paramid')
  const where: Record<Table, string> = {
    units: `unitid IN (${idsOf('units', 'unitid')})`,
    tests: `testid IN (${testIds})`,
    parameters: `paramid IN (${paramIds}) OR testid IN (${testIds})`,
    numeric_range: `numeric_range_id IN (${idsOf('numeric_range', 'numeric_range_id')}) OR paramid IN (${paramIds})`,
    panel: `panel_id IN (${idsOf('panel', 'panel_id')})`,
    panel_test: `panel_id IN (${idsOf('panel', 'panel_id')})`,
    rate: `rateid IN (${idsOf('rate', 'rateid')})`,
    rate_test: `rateid IN (${idsOf('rate', 'rateid')}) OR testid IN (${testIds})`,
    rate_panel: `rateid IN (${idsOf('rate', 'rateid')}) OR panel_id IN (${idsOf('panel', 'panel_id')})`,
  }
  const rows = {} as Record<Table, Row[]>
  for (const table of Object.keys(TABLES) as Table[]) {
    const found = await sql.select(handle, `SELECT ${TABLES[table].join(', ')} FROM ${table} WHERE ${where[table]} ORDER BY ${TABLES[table][0]}, rowid`)
    rows[table] = inKeyOrder(table, found)
  }
  const keys = await sql.select(handle, 'SELECT migration_key FROM app_migrations ORDER BY migration_key')
  await sql.close(handle)
  return { rows, app_migrations: keys.map((row) => row.migration_key) }
}

const runTrellick = (path: string, host: PageHost) =>
  promisify(execFile)(join(binDir, 'trellick'), [path], { env: { ...process.env, HOME: host.root } })

// A copy of the seed, written by both programs in the given order, then read without the page.
async function applyInOrder(order: Order) {
  const host = await startPageHost()
  hosts.push(host)
  mkdirSync(host.dataDir, { recursive: true })
  copyFileSync(seedDatabase, host.dbPath)
  for (const writer of order) {
    if (writer === 'trellick') {
      const { stdout } = await runTrellick(host.dbPath, host)
      expect(stdout).toContain(`Successfully configured All New Panels v2 in ${host.dbPath}`)
    } else {
      const db = freshLayer()
      await db.warmDatabase()
      await db.closeDb()
    }
  }
  const written = await dump(host.dbPath)
  await host.stop()
  return written
}

const hosts: PageHost[] = []

afterEach(async () => {
  vi.restoreAllMocks()
  for (const host of hosts.splice(0)) {
    await host.stop()
    removeHostFolder(host)
  }
})

// The cells of two dumps that differ, as { table, id, column, first, second }.
function cellsApart(first: Record<Table, Row[]>, second: Record<Table, Row[]>) {
  const apart: Row[] = []
  for (const table of Object.keys(TABLES) as Table[]) {
    const byKey = new Map(second[table].map((row) => [keyOf(table, row), row]))
    for (const row of first[table]) {
      const other = byKey.get(keyOf(table, row)) ?? {}
      for (const column of TABLES[table]) {
        if (row[column] !== other[column]) apart.push({ table, id: keyOf(table, row), column, first: row[column], second: other[column] })
      }
    }
  }
  return apart
}

describe('the desktop catalogue steps and trellick', () => {
  it('leave the same rows in either order, except the listed differences, where the later program stands', async () => {
    vi.spyOn(console, 'log').mockImplementation(() => {})
    vi.spyOn(console, 'warn').mockImplementation(() => {})
    const desktopFirst = await applyInOrder(['desktop', 'trellick'])
    const trellickFirst = await applyInOrder(['trellick', 'desktop'])

    expect(desktopFirst.rows).toEqual(expectedRows(['desktop', 'trellick']))
    expect(trellickFirst.rows).toEqual(expectedRows(['trellick', 'desktop']))
    expect(trellickFirst.app_migrations).toEqual(desktopFirst.app_migrations)
    const catalogueKeys = [...catalogue.panels, catalogue.urine_routine].map((item) => item.migration_key)
    expect(desktopFirst.app_migrations).toEqual(expect.arrayContaining(catalogueKeys))

    expect(differences.length).toBeGreaterThan(0)
    expect(cellsApart(desktopFirst.rows, trellickFirst.rows).sort(byCell)).toEqual(
      differences.map(({ table, id, column, trellick, desktop }) => ({ table, id, column, first: trellick, second: desktop })).sort(byCell),
    )
  })
})
