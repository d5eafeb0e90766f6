// The result service on a real seed database: the case's row tree, the range chosen by age and
// sex, and the replacement of saved results.
import { describe, expect, it } from 'vitest'
import { dbExecute, dbSelect } from '../core/db'
import { once, run, useSeedDatabase } from '../testing/seed-copy'
import { getRateByCase, getReferenceBasedOnAge, getResultByCaseId, insertParamValues } from './resultsMixin'

useSeedDatabase()

let nextId = 9000
const newId = () => ++nextId

async function caseOf(patient: { sex: string; years: unknown; months: unknown; days: unknown } | null): Promise<number> {
  let patientId: number | null = null
  if (patient) {
    const inserted = await dbExecute('INSERT INTO patient (first_name, sex, years, months, days) VALUES (?, ?, ?, ?, ?)', [
      'Asha', patient.sex, patient.years, patient.months, patient.days,
    ])
    patientId = inserted.lastInsertId
  }
  const { lastInsertId } = await dbExecute('INSERT INTO case_table (patient_id, referrer_id, case_date) VALUES (?, 1, ?)', [
    patientId ?? 987654, Date.now(),
  ])
  return lastInsertId
}

type Range = [label: string, gender: string | null, min: number | null, minUnit: string | null, max: number | null, maxUnit: string | null]

// Ranges are stored in the order given, so earlier ones have lower ids.
async function chosenRange(ranges: Range[], sex: string, years: unknown, months: unknown, days: unknown, withPatient = true) {
  const paramid = newId()
  const labels = new Map<number, string>()
  for (const [label, gender, min, minUnit, max, maxUnit] of ranges) {
    const { lastInsertId } = await dbExecute(
      `INSERT INTO numeric_range (paramid, gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value, in_words, default_result)
       VALUES (?, ?, ?, ?, ?, ?, 1, 2, '', '')`,
      [paramid, gender, min, minUnit, max, maxUnit],
    )
    labels.set(lastInsertId, label)
  }
  const caseId = await caseOf(withPatient ? { sex, years, months, days } : null)
  const reference = await getReferenceBasedOnAge(caseId, paramid)
  return reference === '' ? '' : labels.get(Number(reference.numeric_range_id))
}

// A catch-all range after the one under test tells "fits" from "falls outside".
const wide: Range = ['wide', 'Any', 0, 'Years', 200, 'Years']

describe('reference range by age and sex', () => {
  it.each<[string, Range[], string, unknown, unknown, unknown, string]>([
    ['365 days fits 0-1 and 1-5 years: the lower id', [['infant', 'Any', 0, 'Years', 1, 'Years'], ['child', 'Any', 1, 'Years', 5, 'Years']], 'F', 1, 0, 0, 'infant'],
    ['one day past a year leaves the 0-1 band', [['infant', 'Any', 0, 'Years', 1, 'Years'], ['child', 'Any', 1, 'Years', 5, 'Years']], 'F', 1, 0, 1, 'child'],
    ['one day short of a year is outside 1-5', [['child', 'Any', 1, 'Years', 5, 'Years'], wide], 'F', 0, 11, 34, 'wide'],
    ['5 years fits 1-5 years', [['child', 'Any', 1, 'Years', 5, 'Years'], wide], 'F', 5, 0, 0, 'child'],
    ['5 years 1 day is outside 1-5 years', [['child', 'Any', 1, 'Years', 5, 'Years'], wide], 'F', 5, 0, 1, 'wide'],
    ['M takes Male before a lower-id Any', [['any', 'Any', 0, 'Years', 100, 'Years'], ['male', 'Male', 0, 'Years', 100, 'Years']], 'M', 30, 0, 0, 'male'],
    ['a lower-case male row fits M', [['any', 'Any', 0, 'Years', 100, 'Years'], ['male', 'male', 0, 'Years', 100, 'Years']], ' m ', 30, 0, 0, 'male'],
    ['ANY in capitals counts as Any', [['any', 'ANY', 0, 'Years', 100, 'Years']], 'Female', 30, 0, 0, 'any'],
    ['a male with only female ranges: the lowest-id one', [['f2', 'Female', 50, 'Years', 60, 'Years'], ['f1', 'Female', 0, 'Years', 10, 'Years']], 'Male', 30, 0, 0, 'f2'],
    ['fallback prefers the own sex, then Any', [['other', 'Female', 0, 'Years', 1, 'Years'], ['any', 'Any', 0, 'Years', 1, 'Years'], ['male', 'Male', 0, 'Years', 1, 'Years']], 'male', 30, 0, 0, 'male'],
    ['lower-case months are months of 30 days: 60 days fits 0-2', [['months', 'Any', 0, 'months', 2, 'months'], wide], 'F', 0, 2, 0, 'months'],
    ['lower-case months: 61 days is outside', [['months', 'Any', 0, 'months', 2, 'months'], wide], 'F', 0, 2, 1, 'wide'],
    ['Months: 30 days fits 1-2', [['months', 'Any', 1, 'Months', 2, 'Months'], wide], 'F', 0, 0, 30, 'months'],
    ['Months: 29 days is outside 1-2', [['months', 'Any', 1, 'Months', 2, 'Months'], wide], 'F', 0, 0, 29, 'wide'],
    ['Months: 2 months fits 1-2', [['months', 'Any', 1, 'Months', 2, 'Months'], wide], 'F', 0, 2, 0, 'months'],
    ['Months: 2 months 1 day is outside 1-2', [['months', 'Any', 1, 'Months', 2, 'Months'], wide], 'F', 0, 2, 1, 'wide'],
    ['DAYS in capitals: 40 days fits 40-40', [['days', 'Any', 40, 'DAYS', 40, 'days'], wide], 'F', 0, 0, 40, 'days'],
    ['41 days is outside 40-40 days', [['days', 'Any', 40, 'Days', 40, 'Days'], wide], 'F', 0, 0, 41, 'wide'],
    ['2 months 0 days is 60 days', [['days', 'Any', 60, 'Days', 60, 'Days'], wide], 'F', 0, 2, 0, 'days'],
    ['2 months 1 day is outside 60-60 days', [['days', 'Any', 60, 'Days', 60, 'Days'], wide], 'F', 0, 2, 1, 'wide'],
    ['1 year 6 months is 545 days', [['days', 'Any', 545, 'Days', 545, 'Days'], wide], 'F', 1, 6, 0, 'days'],
    ['1 year 6 months 1 day is outside 545-545', [['days', 'Any', 545, 'Days', 545, 'Days'], wide], 'F', 1, 6, 1, 'wide'],
    ['an unknown unit spans every age', [['weeks', 'Any', 5, 'weeks', 6, 'weeks'], wide], 'F', 80, 0, 0, 'weeks'],
    ['a blank unit is years: 2 years fits 1-2', [['blank', 'Any', 1, ' ', 2, null], wide], 'F', 2, 0, 0, 'blank'],
    ['a blank unit is years: 2 years 1 day is outside', [['blank', 'Any', 1, '', 2, ''], wide], 'F', 2, 0, 1, 'wide'],
    ['a NULL maximum is only reached by the fallback', [['open', 'Any', 0, 'Years', null, 'Years']], 'F', 30, 0, 0, 'open'],
    ['a NULL maximum loses to any range that fits', [['open', 'Any', 0, 'Years', null, 'Years'], wide], 'F', 30, 0, 0, 'wide'],
    ['empty sex matches only Any at first', [['male', 'Male', 0, 'Years', 100, 'Years'], ['any', 'Any', 0, 'Years', 100, 'Years']], '', 30, 0, 0, 'any'],
    ['a negative or fractional part counts 0', [['five', 'Any', 5, 'Days', 5, 'Days'], wide], 'F', -1, 1.5, 5, 'five'],
    ['a text part counts 0', [['five', 'Any', 5, 'Days', 5, 'Days'], wide], 'F', 'ten', 0, 5, 'five'],
  ])('%s', async (_name, ranges, sex, years, months, days, expected) => {
    expect(await chosenRange(ranges, sex, years, months, days)).toBe(expected)
  })

  it('without a patient row the age is 0 days and the sex Any; without ranges the answer is empty', async () => {
    expect(await chosenRange([['male', 'Male', 0, 'Days', 0, 'Days'], ['newborn', 'Any', 0, 'Days', 0, 'Days'], wide], '', 0, 0, 0, false)).toBe('newborn')
    expect(await chosenRange([], 'F', 30, 0, 0)).toBe('')
  })

  it('answers the chosen row as the reference record', async () => {
    const paramid = newId()
    await dbExecute(
      `INSERT INTO numeric_range (paramid, gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result)
       VALUES (?, 'Any', 0, 'Years', 100, 'Years', 4.0, 11, NULL, 0, 'Nil')`,
      [paramid],
    )
    const caseId = await caseOf({ sex: 'Female', years: 30, months: 0, days: 0 })
    expect(await getReferenceBasedOnAge(caseId, paramid)).toMatchObject({
      lower_value: 4, upper_value: 11, in_words: '', paramid, default_result: 'Nil', show_in_words: 0,
    })
  })
})

// Categories 901/902, a unit, five tests, panels 95 and 901, a package with a test and a panel.
const ordered = once(async () => {
  await run(
    "INSERT INTO categories (catid, catname) VALUES (901, 'Haematology'), (902, 'Biochemistry')",
    "INSERT INTO units (unitid, unitname) VALUES (901, 'g/dL')",
    `INSERT INTO tests (testid, test_name, test_type, catid, interpretation) VALUES
       (9101, 'Haemoglobin', 'single-parameter', 901, '<p>Hb</p>'), (9102, 'Platelets', 'single-parameter', 901, ''),
       (9103, 'Sugar', 'multi-parameter', 902, ''), (9104, 'Urea', 'single-parameter', 902, ''), (9105, 'ESR', 'single-parameter', 901, '')`,
    `INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type) VALUES
       (9201, 9101, 2, 'Hb second', 901, 'numeric'), (9202, 9101, 1, 'Hb first', 901, 'numeric'),
       (9203, 9102, 1, 'Platelets', 901, 'numeric'), (9204, 9103, 1, 'Fasting', 901, 'numeric'),
       (9205, 9103, 2, 'No unit', 999999, 'numeric'), (9206, 9104, 1, 'Urea', 901, 'numeric'), (9207, 9105, 1, 'ESR', 901, 'numeric'),
       (9208, 9101, 3, 'Hb unitless', NULL, 'numeric'), (9209, 9104, 2, 'Urea unitless', NULL, 'numeric')`,
    "INSERT INTO panel (panel_id, panel_name, catid, interpretation) VALUES (901, 'Blood Panel', 901, '<p>panel</p>'), (95, 'ESR Panel', 901, NULL), (902, 'Kidney', 902, '')",
    'INSERT INTO panel_test (panel_id, testid) VALUES (901, 9102), (901, 9101), (95, 9105), (902, 9104)',
    "INSERT INTO package (package_id, package_name) VALUES (901, 'Health Check')",
    'INSERT INTO package_test (package_id, testid) VALUES (901, 9103)',
    'INSERT INTO package_panel (package_id, panel_id) VALUES (901, 902)',
    "INSERT INTO rate (rateid, rate_test_name, rate) VALUES (9301, 'Hb', 100), (9302, 'Blood Panel', 300), (9303, 'Health Check', 900), (9304, 'ESR Panel', 50), (9305, 'Template', 10)",
    'INSERT INTO rate_test (rateid, testid) VALUES (9301, 9101)',
    'INSERT INTO rate_panel (rateid, panel_id) VALUES (9302, 901), (9304, 95)',
    'INSERT INTO rate_package (rateid, package_id) VALUES (9303, 901)',
  )
  const caseId = await caseOf({ sex: 'F', years: 40, months: 0, days: 0 })
  for (const rateid of [9301, 9302, 9303, 9304, 9305]) {
    await dbExecute('INSERT INTO case_lab (case_id, rateid) VALUES (?, ?)', [caseId, rateid])
  }
  return caseId
})

describe('the case row tree', () => {
  it('groups direct tests, panels, package tests and package panels by category, panel key and test', async () => {
    const tree = await getRateByCase(await ordered())
    const shape = Object.fromEntries(
      Object.entries(tree).map(([cat, panels]) => [
        cat,
        Object.entries(panels).map(([panel, tests]) => [
          panel,
          Object.entries(tests).map(([test, rows]) => [test, rows.map((r) => [r.paramid, r.package_id])]),
        ]),
      ]),
    )
    expect(Object.keys(tree)).toEqual(['901', '902'])
    expect(shape).toEqual({
      '901': [
        ['95', [['9105', [[9207, null]]]]],
        // The panel's tests in stored order, each test's parameters by their order.
        ['901', [['9101', [[9202, null], [9201, null], [9208, null]]], ['9102', [[9203, null]]]]],
        ['null', [['9101', [[9202, null], [9201, null], [9208, null]]]]],
      ],
      '902': [
        ['902', [['9104', [[9206, 901], [9209, 901]]]]],
        // A parameter without a unit (none stored, or a unit row that is gone) is still listed.
        ['null', [['9103', [[9204, 901], [9205, 901]]]]],
      ],
    })
    // Every statement lists the unit-less parameter, its unit empty.
    for (const row of [tree['901']['901']['9101'][2], tree['901']['null']['9101'][2], tree['902']['902']['9104'][1], tree['902']['null']['9103'][1]]) {
      expect(row.unitname ?? null).toBeNull()
    }
    // The panel's rows carry the panel's category and interpretation; package rows no test interpretation.
    expect(tree['901']['901']['9101'][0]).toMatchObject({
      panel_id: 901, panel_name: 'Blood Panel', panel_interpretation: '<p>panel</p>', catname: 'Haematology', interpretation: '<p>Hb</p>', unitname: 'g/dL',
    })
    expect(tree['901']['null']['9101'][0]).toMatchObject({ panel_id: null, panel_interpretation: null, interpretation: '<p>Hb</p>' })
    expect(tree['902']['null']['9103'][0]).toMatchObject({ package_name: 'Health Check', catname: 'Biochemistry' })
    expect(tree['902']['null']['9103'][0]).not.toHaveProperty('interpretation')
    expect(tree['902']['902']['9104'][0]).toMatchObject({ panel_name: 'Kidney', package_name: 'Health Check', panel_interpretation: '' })
  })

  it('a case without lab items, or no case at all, gives an empty tree', async () => {
    expect(await getRateByCase(await caseOf({ sex: 'F', years: 1, months: 0, days: 0 }))).toEqual({})
    expect(await getRateByCase(123456789)).toEqual({})
  })
})

describe('saving results', () => {
  const entry = (paramid: number, result_value: string, panel_id: number | null = null) => ({
    testid: 9101, package_id: null, panel_id, paramid, result_value, has_saved_result: false,
  })
  const saved = async (caseId: number) =>
    (await getResultByCaseId(caseId)).map((r) => [r.paramid, r.panel_id, r.package_id, r.result_value])

  it('replaces the saved rows as a whole, empty values included; empty data deletes all', async () => {
    const caseId = await caseOf({ sex: 'F', years: 1, months: 0, days: 0 })
    await insertParamValues({ case_id: caseId, data: [entry(9202, '13.1'), entry(9201, ''), entry(9202, '12', 901)] })
    expect(await saved(caseId)).toEqual([[9202, null, null, '13.1'], [9201, null, null, ''], [9202, 901, null, '12']])
    await insertParamValues({ case_id: caseId, data: [entry(9201, '9')] })
    expect(await saved(caseId)).toEqual([[9201, null, null, '9']])
    await insertParamValues({ case_id: caseId, data: [] })
    expect(await saved(caseId)).toEqual([])
  })

  it('a failing insert leaves the previous results and passes the error on', async () => {
    const caseId = await caseOf({ sex: 'F', years: 1, months: 0, days: 0 })
    await insertParamValues({ case_id: caseId, data: [entry(9202, '13.1'), entry(9201, '4')] })
    await dbExecute(
      "CREATE TRIGGER refuse_result BEFORE INSERT ON result WHEN NEW.result_value = 'refused' BEGIN SELECT RAISE(ABORT, 'refused by test'); END",
    )
    try {
      await expect(insertParamValues({ case_id: caseId, data: [entry(9202, '1'), entry(9201, 'refused')] })).rejects.toThrow(/refused by test/)
    } finally {
      await dbExecute('DROP TRIGGER refuse_result')
    }
    expect(await saved(caseId)).toEqual([[9202, null, null, '13.1'], [9201, null, null, '4']])
    expect(await dbSelect('SELECT COUNT(*) AS n FROM result WHERE case_id = ?', [caseId])).toEqual([{ n: 2 }])
  })
})
