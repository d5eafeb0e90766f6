// Large laboratories for benchmarks, generated in the engine by seeded, repeatable statements:
// patients with their cases, and a catalogue grown by reference ranges and rate links.
type Execute = (sql: string) => Promise<unknown>

const DAY_MS = 86_400_000

// First names of two syllables (900 of them), so a three-letter prefix matches a thirtieth of
// the patients; mobile numbers from the patient number.
export const FIRST_SYLLABLES = ['Ra', 'Pri', 'An', 'Su', 'Ka', 'Vi', 'Ma', 'De', 'Sa', 'Ni', 'Ha', 'Ja', 'Mo', 'Re', 'Ta', 'Ba', 'Go', 'Li', 'Ar', 'Sh', 'Ya', 'Pa', 'Di', 'Ke', 'Ro', 'Ve', 'Na', 'Cha', 'Bh', 'Om']
const SECOND_SYLLABLES = ['hul', 'ya', 'ita', 'nil', 'vi', 'jay', 'esh', 'ran', 'deep', 'ika', 'mit', 'ush', 'ali', 'tin', 'ansh', 'ena', 'kar', 'raj', 'ini', 'ul', 'ath', 'ika', 'man', 'ora', 'eev', 'il', 'ant', 'asi', 'ent', 'ak']

function valuesList(items: string[]): string {
  return items.map((item, i) => `(${i}, '${item}')`).join(', ')
}

// Patients registered over the last three years, and cases spread over the patients in turn.
export async function addPatientsAndCases(execute: Execute, patients: number, cases: number, now = Date.now()): Promise<void> {
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${patients}),
       f(k, s) AS (VALUES ${valuesList(FIRST_SYLLABLES)}), g(k, s) AS (VALUES ${valuesList(SECOND_SYLLABLES)})
     INSERT INTO patient (title, first_name, last_name, sex, years, months, days, mobile, registered_on)
     SELECT 'Mr', (SELECT s FROM f WHERE k = i % 30) || (SELECT s FROM g WHERE k = (i / 30) % 30), 'Family' || (i % 997),
            CASE i % 2 WHEN 0 THEN 'Male' ELSE 'Female' END, 1 + i % 90, 0, 0,
            printf('9%09d', (i * 7919) % 1000000000), ${now} - (i % 1095) * ${DAY_MS}
     FROM n`,
  )
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${cases}),
       first(id) AS (SELECT MAX(patient_id) - ${patients} + 1 FROM patient)
     INSERT INTO case_table (patient_id, referrer_id, collection_charges, case_date, case_status, discount_type, payment_mode)
     SELECT (SELECT id FROM first) + (i - 1) % ${patients}, 0, 0, ${now} - (i % 1095) * ${DAY_MS} - (i % 977) * 60000,
            'no due', '', 'cash'
     FROM n`,
  )
}

// More reference ranges on the catalogue's parameters (age bands of every unit), and more
// rate links: half to tests, half to panels, over the rates and items there are.
export async function addCatalogueVolume(execute: Execute, ranges: number, rateLinks: number): Promise<void> {
  await execute(
    `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${ranges} - 1),
       p(k, paramid) AS (SELECT ROW_NUMBER() OVER (ORDER BY paramid) - 1, paramid FROM parameters),
       c(total) AS (SELECT COUNT(*) FROM parameters)
     INSERT INTO numeric_range (paramid, gender, min_age, max_age, min_age_unit, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result)
     SELECT (SELECT paramid FROM p WHERE k = i % (SELECT total FROM c)), CASE i % 3 WHEN 0 THEN 'Male' WHEN 1 THEN 'Female' ELSE 'Both' END,
            i % 90, i % 90 + 1, 'Years', 'Years', i % 50, i % 50 + 10, '', 0, ''
     FROM n`,
  )
  const half = Math.floor(rateLinks / 2)
  for (const [table, item, items] of [
    ['rate_test', 'testid', 'tests'],
    ['rate_panel', 'panel_id', 'panel'],
  ] as const) {
    const count = table === 'rate_test' ? half : rateLinks - half
    await execute(
      `WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ${count} - 1),
         r(k, rateid) AS (SELECT ROW_NUMBER() OVER (ORDER BY rateid) - 1, rateid FROM rate),
         t(k, id) AS (SELECT ROW_NUMBER() OVER (ORDER BY ${item}) - 1, ${item} FROM ${items}),
         sizes(rates, items) AS (SELECT (SELECT COUNT(*) FROM rate), (SELECT COUNT(*) FROM ${items}))
       INSERT INTO ${table} (rateid, ${item})
       SELECT (SELECT rateid FROM r WHERE k = i % (SELECT rates FROM sizes)), (SELECT id FROM t WHERE k = (i * 7) % (SELECT items FROM sizes))
       FROM n`,
    )
  }
}
