// The bootstrap and keyed migrations on real databases (seed copies and older fixtures) through
// the real page host.
import { copyFileSync, mkdirSync, readFileSync, readdirSync } from 'node:fs'
import { join } from 'node:path'
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { shell, sql, type SqlValue } from '../bridge'
import { verifyPassword } from '../auth/password'
import {
  buildSetting, freshLayer, removeHostFolder, seedDatabase, startPageHost, type PageHost,
} from '../../testing/pagehost'
import { runCatalogueSteps, type CatalogueStep, type RangeRow } from './catalogue-steps'
import expected from './fixtures/catalogue-rows.json'

// Each case starts its own page host and opens a real database.

let host: PageHost
let consoleLines: string[]

beforeEach(async () => {
  host = await startPageHost()
  mkdirSync(host.dataDir, { recursive: true })
  copyFileSync(seedDatabase, host.dbPath)
  consoleLines = []
  const keep = (...parts: unknown[]) => void consoleLines.push(parts.map(String).join(' '))
  vi.spyOn(console, 'log').mockImplementation(keep)
  vi.spyOn(console, 'warn').mockImplementation(keep)
})

afterEach(async () => {
  vi.restoreAllMocks()
  await host.stop()
  removeHostFolder(host)
})

// Shapes the file before the page opens it, as an older installation would have left it.
async function prepare(statements: string[]): Promise<void> {
  const handle = await sql.load(`sqlite:${host.dbPath}`)
  await sql.execute(handle, `PRAGMA key = '${await shell.getDbKey()}';`)
  await sql.execute(handle, 'PRAGMA cipher_compatibility = 3;')
  for (const statement of statements) await sql.execute(handle, statement)
  await sql.close(handle)
}

async function open() {
  const db = freshLayer()
  await db.warmDatabase()
  return db
}

// Each open of a page: the layer forgets its connection and the next statement opens anew.
async function reopen(db: Awaited<ReturnType<typeof open>>) {
  await db.closeDb()
  await db.dbSelect('SELECT 1')
}

const ONE_TIME_KEYS = [
  'backfill_case_lab_applied_rate_v1',
  'create_activity_log_indexes_v1',
  'create_business_report_indexes_v1',
  'centre_country_code_v1',
  'create_case_list_indexes_v1',
  'create_due_indexes_v1',
  'create_open_step_indexes_v1',
  'create_period_indexes_v1',
  'create_report_list_indexes_v1',
  'create_template_search_indexes_v1',
  'ensure_admin_role_v1',
  'repair_reference_range_defaults_v1',
  'seed_common_xray_templates_v1',
  'unique_user_name_nocase_v1',
]

describe('a fresh seed copy', () => {
  it('gets the administrator, the nine migration keys and the five X-ray templates with their rates', async () => {
    const db = await open()
    const users = await db.dbSelect<{ password: string | null }>('SELECT userid, username, password, role, full_name, is_active, created_at FROM user')
    expect(users).toHaveLength(1)
    const [admin] = users
    expect(admin).toMatchObject({ userid: 1, username: 'quarvel', role: 'admin', full_name: 'Administrator', is_active: 1, created_at: null })
    expect(await verifyPassword(buildSetting('admin_initial_password'), admin?.password)).toEqual({ matches: true, needsRewrite: false })
    expect(consoleLines).toContain('[DB] Migration: Inserted default admin user')
    expect(consoleLines).toContain('[DB] Migration: Ensured 5 common X-ray templates')

    const keys = (await db.dbSelect('SELECT migration_key, applied_at FROM app_migrations ORDER BY migration_key')).map(
      (row) => row.migration_key,
    )
    expect(keys).toEqual(expect.arrayContaining([...expected.app_migrations, ...ONE_TIME_KEYS]))

    const templates = await db.dbSelect(
      `SELECT t.name, t.report_title, t.template_type, t.sex, r.rate, r.lab_type, r.lab_id, r.test_booking_allowed
       FROM template t JOIN rate_template rt ON rt.template_id = t.template_id JOIN rate r ON r.rateid = rt.rateid
       ORDER BY t.template_id`,
    )
    expect(templates.map((t) => t.name)).toEqual([
      'X-Ray Chest PA View', 'X-Ray KUB AP View', 'X-Ray Cervical Spine AP/Lateral', 'X-Ray Lumbar Spine AP/Lateral',
      'X-Ray Knee AP/Lateral',
    ])
    for (const t of templates) {
      expect(t).toMatchObject({ template_type: 'xray', sex: 'Both', rate: 0, lab_type: 'xray', lab_id: 1, test_booking_allowed: 'yes' })
    }
  })

  it('skips the one-time bodies at the second open and does not insert the administrator again', async () => {
    const db = await open()
    await db.dbExecute("DELETE FROM template WHERE name = 'X-Ray KUB AP View'")
    await db.dbExecute("UPDATE rate SET lab_id = 0 WHERE rate_test_name = 'X-Ray Chest PA View'")
    consoleLines.length = 0
    await reopen(db)
    expect(await db.dbSelect("SELECT 1 FROM template WHERE name = 'X-Ray KUB AP View'")).toEqual([])
    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM user')).toEqual([{ n: 1 }])
    expect(consoleLines.filter((line) => /Ensured|Inserted default admin|Repaired|Backfilled/.test(line))).toEqual([])
    expect(await db.dbSelect("SELECT lab_id FROM rate WHERE rate_test_name = 'X-Ray Chest PA View'")).toEqual([{ lab_id: 1 }])
  })
})

// Every statement a later open sends, each with its own values, and the table walks of its plan.
async function walksOfALaterOpen(): Promise<string[]> {
  await (await open()).closeDb()
  const sent: Array<{ query: string; values: unknown[] }> = []
  const db = freshLayer({
    execute: (handle, query, values = []) => (sent.push({ query, values }), sql.execute(handle, query, values as SqlValue[])),
    select: (handle, query, values = []) => (sent.push({ query, values }), sql.select(handle, query, values as SqlValue[])),
  })
  await db.warmDatabase()
  const statements = sent.flatMap(({ query, values }) => {
    let next = 0
    return query.split(/;\n/).map((text) => {
      const count = (text.match(/\?/g) ?? []).length
      next += count
      return { text, values: values.slice(next - count, next) }
    })
  })
  const walks: string[] = []
  for (const { text, values } of statements) {
    if (!/^\s*(SELECT|INSERT|UPDATE|DELETE|WITH)\b/i.test(text)) continue
    for (const row of await db.dbSelect(`EXPLAIN QUERY PLAN ${text}`, values)) {
      const detail = String(row.detail)
      // A walk with no index. The survey of the schema, the count of the few staff accounts and the
      // price list's scope repair (a catalogue table, whose order an index would change) may.
      if (/^SCAN \w+$/.test(detail) && !/^SCAN (m|user|rate)$/.test(detail)) walks.push(`${detail}: ${text}`)
    }
  }
  await db.closeDb()
  return walks
}

describe('a later open', () => {
  it('walks no table without an index', async () => {
    expect(await walksOfALaterOpen()).toEqual([])
  })
})

async function catalogueDump(db: Awaited<ReturnType<typeof open>>) {
  return {
    units: await db.dbSelect('SELECT unitid, unitname FROM units WHERE unitid BETWEEN 62 AND 69 ORDER BY unitid'),
    tests: await db.dbSelect(
      `SELECT testid, test_name, short_name, test_type, orderid, catid, method, instrument, interpretation, notes, fee,
              comments, bold, display_test_name_in_report
       FROM tests WHERE testid BETWEEN 2589 AND 2628 ORDER BY testid`,
    ),
    parameters: await db.dbSelect(
      `SELECT paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result, optional, removed
       FROM parameters WHERE paramid BETWEEN 397 AND 400 OR paramid = 404 OR paramid BETWEEN 410 AND 464
          OR testid BETWEEN 2589 AND 2628 ORDER BY paramid`,
    ),
    numeric_range: await db.dbSelect(
      `SELECT numeric_range_id, paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value,
              in_words, default_result
       FROM numeric_range WHERE numeric_range_id BETWEEN 1357 AND 1399
          OR paramid IN (SELECT paramid FROM parameters WHERE testid BETWEEN 2589 AND 2628)
       ORDER BY numeric_range_id`,
    ),
    panel: await db.dbSelect(
      'SELECT panel_id, panel_name, catid, interpretation, hide_test_details, orderid FROM panel WHERE panel_id BETWEEN 23 AND 26 ORDER BY panel_id',
    ),
    panel_test: await db.dbSelect(
      'SELECT panel_id, testid FROM panel_test WHERE panel_id BETWEEN 23 AND 26 ORDER BY panel_id, rowid',
    ),
    rate: await db.dbSelect(
      `SELECT rateid, rate_test_name, rate, for_gender, share_amount, test_booking_allowed, lab_type, lab_id
       FROM rate WHERE rateid BETWEEN 340 AND 345 ORDER BY rateid`,
    ),
    rate_panel: await db.dbSelect('SELECT rateid, panel_id FROM rate_panel WHERE panel_id BETWEEN 23 AND 26 ORDER BY panel_id'),
    rate_test: await db.dbSelect(
      'SELECT rateid, testid FROM rate_test WHERE rateid BETWEEN 340 AND 345 OR testid IN (2589, 2590) ORDER BY rateid',
    ),
    app_migrations: (await db.dbSelect("SELECT migration_key FROM app_migrations WHERE migration_key LIKE 'add\\_%' ESCAPE '\\' ORDER BY migration_key")).map(
      (row) => row.migration_key,
    ),
  }
}

describe('the catalogue steps', () => {
  it('write exactly the built-in rows, the same at every open', async () => {
    const db = await open()
    expect(await catalogueDump(db)).toEqual(expected)
    await reopen(db)
    expect(await catalogueDump(db)).toEqual(expected)
    for (const key of expected.app_migrations) expect(consoleLines).toContain(`[DB] Migration: Successfully applied ${key}`)
  })

  it('restore edited rows at the next open, keeping prices, referrer shares, panel places and every stored result', async () => {
    const db = await open()
    const edits = [
      "UPDATE tests SET test_name = 'Renamed', fee = 90 WHERE testid = 2591",
      "UPDATE parameters SET default_result = '99', removed = 1 WHERE paramid = 425",
      'UPDATE rate SET rate = 350, share_amount = 40 WHERE rateid = 340',
      "INSERT INTO numeric_range (paramid, gender, min_age, max_age, lower_value, upper_value, in_words) VALUES (423, 'Male', 0, 100, 14, 18, '14-18')",
      "INSERT INTO numeric_range (paramid, gender, min_age, max_age, lower_value, upper_value, in_words) VALUES (404, 'Female', 0, 100, 350, 650, '350-650')",
      'UPDATE panel SET orderid = 3, hide_test_details = 1 WHERE panel_id = 23',
      'INSERT INTO rate (rateid, rate_test_name) VALUES (900, \'Other CBC rate\')',
      'INSERT INTO rate_panel (rateid, panel_id) VALUES (900, 23)',
      "UPDATE tests SET method = 'Dipstick', fee = 120 WHERE testid = 2590",
      "INSERT INTO parameters (paramid, testid, orderid, parm_name) VALUES (5000, 2590, 14, 'Added by the laboratory')",
      'INSERT INTO result (case_id, testid, panel_id, paramid, result_value) VALUES (1, 2591, 23, 423, \'14.1\')',
      'INSERT INTO result (case_id, testid, panel_id, paramid, result_value) VALUES (1, 9999, 23, 9999, \'kept\')',
      'INSERT INTO result (case_id, testid, panel_id, paramid, result_value) VALUES (1, 2599, 26, 435, \'also kept\')',
      'INSERT INTO result (case_id, testid, paramid, result_value) VALUES (1, 2590, 5000, \'urine result\')',
    ]
    for (const statement of edits) await db.dbExecute(statement)
    await reopen(db)

    const restored = structuredClone(expected)
    const rate340 = restored.rate.find((r) => r.rateid === 340)
    if (rate340) Object.assign(rate340, { rate: 350, share_amount: 40 })
    const panel23 = restored.panel.find((p) => p.panel_id === 23)
    if (panel23) panel23.orderid = 3
    const urine = restored.tests.find((t) => t.testid === 2590)
    if (urine) Object.assign(urine, { method: 'Dipstick', fee: 120 })
    const dump = await catalogueDump(db)
    const extraRange = dump.numeric_range.filter((r) => Number(r.numeric_range_id) > 1399)
    expect(extraRange).toMatchObject([{ paramid: 404, gender: 'Female', in_words: '350-650' }])
    dump.numeric_range = dump.numeric_range.filter((r) => Number(r.numeric_range_id) <= 1399)
    expect(dump).toEqual(restored)

    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM result WHERE case_id = 1')).toEqual([{ n: 4 }])
  })

  it('write a list of ranges as row by row would: a parameter given twice keeps only its later range', async () => {
    const db = await open()
    await db.dbExecute(
      "INSERT INTO numeric_range (numeric_range_id, paramid, gender, in_words) VALUES (90010, 7001, 'Any', 'old 7001'), " +
        "(90011, 7002, 'Any', 'old 7002'), (90012, 7003, 'Any', 'kept 7003')",
    )
    const range = (numeric_range_id: number, paramid: number, in_words: string): RangeRow => ({
      numeric_range_id, paramid, gender: 'Any', min_age: 0, max_age: 100, min_age_unit: 'Years', max_age_unit: 'Years',
      lower_value: 1, upper_value: 2, in_words, default_result: '',
    })
    const step: CatalogueStep = {
      key: 'ranges_in_order_v1',
      warning: '[DB] Ranges warning:',
      parts: [
        { kind: 'ranges', rows: [range(90020, 7001, 'a'), range(90021, 7002, 'b'), range(90022, 7001, 'c')] },
        { kind: 'ranges', rows: [range(90023, 7003, 'd'), range(90024, 7003, 'e')], keepOtherRanges: true },
      ],
    }
    await runCatalogueSteps({ execute: db.dbExecute, select: db.dbSelect }, [step])
    expect(
      await db.dbSelect('SELECT numeric_range_id, paramid, in_words FROM numeric_range WHERE paramid BETWEEN 7001 AND 7003 ORDER BY numeric_range_id'),
    ).toEqual([
      { numeric_range_id: 90012, paramid: 7003, in_words: 'kept 7003' },
      { numeric_range_id: 90021, paramid: 7002, in_words: 'b' },
      { numeric_range_id: 90022, paramid: 7001, in_words: 'c' },
      { numeric_range_id: 90023, paramid: 7003, in_words: 'd' },
      { numeric_range_id: 90024, paramid: 7003, in_words: 'e' },
    ])
  })
})

describe('a failing catalogue step', () => {
  // A range table of an older shape, without the words column every range step writes.
  const rangesWithoutWords = [
    'DROP TABLE numeric_range',
    'CREATE TABLE numeric_range (numeric_range_id INTEGER PRIMARY KEY AUTOINCREMENT, paramid INTEGER, gender TEXT, ' +
      'min_age REAL, max_age REAL, min_age_unit TEXT, max_age_unit TEXT, lower_value REAL, upper_value REAL, show_in_words INTEGER)',
  ]

  it('keeps what ran before its failure, books nothing, and the other steps and the open go on', async () => {
    await prepare(rangesWithoutWords)
    const db = await open()
    for (const warning of [
      '[DB] CBC (New) panel migration warning:',
      '[DB] Lipid Profile (New) panel migration warning:',
      '[DB] Kidney Function Test (New) panel migration warning:',
      '[DB] Liver Function Test (New) panel migration warning:',
      '[DB] Default-result repair warning:',
    ]) {
      expect(consoleLines.some((line) => line.startsWith(`${warning} `) && line.includes('in_words'))).toBe(true)
    }
    expect(consoleLines).toContain('[DB] Migration: Successfully applied add_urine_routine_new_v2')
    expect(await db.dbSelect('SELECT unitname FROM units WHERE unitid = 62')).toEqual([{ unitname: 'gm/dl' }])
    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM parameters WHERE paramid BETWEEN 423 AND 439')).toEqual([{ n: 17 }])
    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM panel WHERE panel_id = 23')).toEqual([{ n: 0 }])
    const keys = (await db.dbSelect('SELECT migration_key FROM app_migrations')).map((row) => row.migration_key)
    expect(keys).toEqual(expect.arrayContaining(['add_urine_routine_new_v2', 'backfill_case_lab_applied_rate_v1']))
    for (const unbooked of ['add_cbc_new_panel_v2', 'add_lipid_profile_new_panel_v2', 'add_kft_new_panel_v2', 'add_lft_new_panel_v2', 'repair_reference_range_defaults_v1']) {
      expect(keys).not.toContain(unbooked)
    }
  })

  it("still repairs the price-list scope, which shares the steps' transaction", async () => {
    await prepare([...rangesWithoutWords, "INSERT INTO rate (rateid, rate_test_name, lab_id) VALUES (801, 'Scope 0', 0), (802, 'Scope NULL', NULL)"])
    const db = await open()
    expect(await db.dbSelect('SELECT rateid, lab_id FROM rate WHERE rateid IN (801, 802) ORDER BY rateid')).toEqual([
      { rateid: 801, lab_id: 1 },
      { rateid: 802, lab_id: 1 },
    ])
    expect(consoleLines.filter((line) => line.startsWith('[DB] Rate lab scope migration warning:'))).toEqual([])
  })
})

describe('older databases', () => {
  it('creates the administrator one open late when the empty user table lacks the later columns', async () => {
    await prepare(['DROP TABLE user', 'CREATE TABLE user (userid INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT, password TEXT)'])
    const db = await open()
    expect(consoleLines.some((line) => line.startsWith('[DB] User initialization warning:'))).toBe(true)
    expect(await db.dbSelect('SELECT COUNT(*) AS n FROM user')).toEqual([{ n: 0 }])
    expect(await db.dbSelect("SELECT 1 AS booked FROM app_migrations WHERE migration_key = 'ensure_admin_role_v1'")).toEqual([
      { booked: 1 },
    ])
    await reopen(db)
    expect(await db.dbSelect('SELECT userid, username, role, is_active FROM user')).toEqual([
      { userid: 1, username: 'quarvel', role: 'admin', is_active: 1 },
    ])
  })

  it('makes the first user an active administrator when no user has a role', async () => {
    await prepare([
      'DROP TABLE user',
      'CREATE TABLE user (userid INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT, password TEXT)',
      "INSERT INTO user (userid, username, password) VALUES (5, 'owner', 'clear'), (7, 'clerk', 'clear')",
    ])
    const db = await open()
    expect(await db.dbSelect('SELECT userid, role, is_active FROM user ORDER BY userid')).toEqual([
      { userid: 5, role: 'admin', is_active: 1 },
      { userid: 7, role: 'employee', is_active: 1 },
    ])
    expect(consoleLines).toContain('[DB] Migration: Updated default user to admin role')
  })

  it('sets every NULL or 0 price-list scope to 1 and backfills price snapshots once', async () => {
    await prepare([
      "INSERT INTO rate (rateid, rate_test_name, rate, lab_id) VALUES (801, 'Scope 0', 120, 0), (802, 'Scope NULL', 80, NULL), (803, 'Scope 2', 60, 2)",
      'INSERT INTO case_lab (case_id, rateid) VALUES (1, 801), (1, 802), (1, 999999)',
    ])
    const db = await open()
    expect(await db.dbSelect('SELECT rateid, lab_id FROM rate WHERE rateid BETWEEN 801 AND 803 ORDER BY rateid')).toEqual([
      { rateid: 801, lab_id: 1 },
      { rateid: 802, lab_id: 1 },
      { rateid: 803, lab_id: 2 },
    ])
    expect(await db.dbSelect('SELECT rateid, applied_rate FROM case_lab WHERE case_id = 1 ORDER BY rateid')).toEqual([
      { rateid: 801, applied_rate: 120 },
      { rateid: 802, applied_rate: 80 },
      { rateid: 999999, applied_rate: null },
    ])
  })

  it('turns a centre country stored by its name into its code, once, and leaves codes and unknown names', async () => {
    await prepare([
      "UPDATE centre SET centre_country = 'India' WHERE centre_number = 1",
      "INSERT INTO centre (centre_number, centre_country) VALUES (2, ' united KINGDOM '), (3, 'DK'), (4, 'Atlantis'), (5, NULL)",
    ])
    const db = await open()
    const countries = () => db.dbSelect('SELECT centre_number, centre_country FROM centre ORDER BY centre_number')
    expect((await countries()).map((row) => row.centre_country)).toEqual(['IN', 'GB', 'DK', 'Atlantis', null])
    await db.dbExecute("UPDATE centre SET centre_country = 'Denmark' WHERE centre_number = 3")
    await reopen(db)
    expect((await countries())[2].centre_country).toBe('Denmark')
  })
})

describe('the unique user name index', () => {
  const insertUser = (db: Awaited<ReturnType<typeof open>>, name: string) =>
    db.dbExecute("INSERT INTO user (username, password, role) VALUES (?, 'x', 'employee')", [name])
  const booked = async (db: Awaited<ReturnType<typeof open>>) =>
    (await db.dbSelect("SELECT 1 FROM app_migrations WHERE migration_key = 'unique_user_name_nocase_v1'")).length === 1

  it('turns away a second account of a name in other letters, and leaves other letters than A to Z exact', async () => {
    const db = await open()
    expect(await booked(db)).toBe(true)
    await expect(insertUser(db, 'QuarVel')).rejects.toMatch(/UNIQUE constraint failed/)
    await insertUser(db, 'émile')
    await insertUser(db, 'Émile')
    expect(await db.dbSelect("SELECT COUNT(*) AS n FROM user WHERE username LIKE '%mile'")).toEqual([{ n: 2 }])
  })

  it('refuses nothing stored: names held twice are reported and kept, and the index is made once they differ', async () => {
    await prepare(["INSERT INTO user (username, password, role) VALUES ('Asha', 'a', 'employee'), ('ASHA', 'b', 'employee'), ('asha', 'c', 'employee')"])
    const db = await open()
    const warning = consoleLines.find((line) => line.startsWith('[DB] User name index migration warning:'))
    expect(warning).toContain('"asha" (3 accounts)')
    expect(await db.dbSelect("SELECT password FROM user WHERE lower(username) = 'asha' ORDER BY rowid")).toEqual([
      { password: 'a' }, { password: 'b' }, { password: 'c' },
    ])
    expect(await booked(db)).toBe(false)
    const logs = join(host.root, 'state', 'com.ostrel.quarvel', 'logs')
    await vi.waitUntil(
      () => readdirSync(logs).some((name) => readFileSync(join(logs, name), 'utf8').includes('"asha" (3 accounts)')),
      { timeout: 10_000 },
    )
    // Renamed by the laboratory: the next open makes the index.
    await db.dbExecute("UPDATE user SET username = username || rowid WHERE lower(username) = 'asha' AND username <> 'Asha'")
    await reopen(db)
    expect(await booked(db)).toBe(true)
    await expect(insertUser(db, 'asha')).rejects.toMatch(/UNIQUE constraint failed/)
  })
})

// The creation of the bootstrap's tables is skipped when every one of them is there: a database
// that lacks a single one gets it back, with what the open keeps in it.
describe('a database that lacks one bootstrap table', () => {
  type Layer = Awaited<ReturnType<typeof open>>
  const cases: Array<[table: string, check: (db: Layer) => Promise<void>]> = [
    ['case_deletion_log', async (db) => expect(await db.dbSelect('SELECT COUNT(*) AS n FROM case_deletion_log')).toEqual([{ n: 0 }])],
    [
      'user',
      async (db) =>
        expect(await db.dbSelect('SELECT userid, username, role, is_active FROM user')).toEqual([
          { userid: 1, username: 'quarvel', role: 'admin', is_active: 1 },
        ]),
    ],
    [
      'app_migrations',
      async (db) => {
        const keys = (await db.dbSelect('SELECT migration_key FROM app_migrations')).map((row) => row.migration_key)
        expect(keys).toEqual(expect.arrayContaining([...expected.app_migrations, ...ONE_TIME_KEYS]))
        // The one-time bodies ran again and found what they had made.
        expect(await db.dbSelect("SELECT COUNT(*) AS n FROM template WHERE template_type = 'xray'")).toEqual([{ n: 5 }])
      },
    ],
  ]
  it.each(cases)('gets %s back at its next open', async (table, check) => {
    await (await open()).closeDb()
    await prepare([`DROP TABLE ${table}`])
    const db = await open()
    await check(db)
    expect(consoleLines.filter((line) => /warning/i.test(line))).toEqual([])
  })
})

describe('default-result repairs', () => {
  it('replace defaults that repeat the latest range, in its words or as the midpoint text', async () => {
    const parameter = (id: number, value: string) =>
      `INSERT OR REPLACE INTO parameters (paramid, testid, parm_name, default_result) VALUES (${id}, 9000, 'p${id}', '${value}')`
    const range = (rangeId: number, id: number, lower: string, upper: string, words: string) =>
      `INSERT INTO numeric_range (numeric_range_id, paramid, gender, lower_value, upper_value, in_words) VALUES (${rangeId}, ${id}, 'Any', ${lower}, ${upper}, '${words}')`
    // [parameter, stored default, its ranges (oldest first), default afterwards]
    const cases: Array<[number, string, string[], string]> = [
      [128, '7500', [range(90001, 128, '4000', '11000', '')], '7500'],
      [200, '7500.0', [range(90002, 200, '4000', '11000', '')], '7500'],
      [126, ' 13.5-17.5 ', [range(90003, 126, 'NULL', 'NULL', '13.5-17.5 ')], '14.5'],
      [139, '2-8', [range(90004, 139, 'NULL', 'NULL', '2-8'), range(90005, 139, 'NULL', 'NULL', '3-9')], '2-8'],
      [140, '10', [], '10'],
      [310, 'Upto 5', [range(90006, 310, 'NULL', 'NULL', 'Upto 5')], ''],
      [141, 'changed by the laboratory', [range(90007, 141, '1', '4', '1-4')], 'changed by the laboratory'],
    ]
    await prepare(cases.flatMap(([id, value, ranges]) => [parameter(id, value), `DELETE FROM numeric_range WHERE paramid = ${id}`, ...ranges]))
    const db = await open()
    expect(consoleLines).toContain('[DB] Migration: Repaired reference ranges stored as result defaults')
    const after = await db.dbSelect(`SELECT paramid, default_result FROM parameters WHERE paramid IN (${cases.map(([id]) => id)})`)
    const byId = Object.fromEntries(after.map((row) => [row.paramid, row.default_result]))
    for (const [id, , , expectedDefault] of cases) expect(byId[id], `parameter ${id}`).toBe(expectedDefault)
  })
})
