// The tests, units and categories method sets on a real seed database through the page host.
import { describe, expect, it } from 'vitest'
import { dbSelect } from '../core/db'
import { one, run, useSeedDatabase } from '../testing/seed-copy'
import { createOrGetUnit, getUnitsTableData } from './unitsMixin'
import {
  addNewTestData, createTestWithRate, deleteTest, getAllTests, getSingleTest, testLinkCounts, updateTestData,
  updateTestsOrder, type ParameterRow, type TestSaveRecord,
} from './testsMixin'
import {
  CategoryInUseError, addNewCategory, deleteCategory, getAllCategoriesWithStats, updateCategoriesOrderId,
} from './categoriesMixin'

useSeedDatabase()

function param(name: string, extra: Partial<ParameterRow> = {}): ParameterRow {
  return { parm_name: name, unitid: 62, input_type: 'numeric', group_by: '', default_result: '', optional: false, removed: false, ...extra }
}

function record(name: string, arrayData: ParameterRow[], fields: Partial<TestSaveRecord['singleData']> = {}): TestSaveRecord {
  return {
    singleData: {
      testid: 0, test_name: name, short_name: '', test_type: 'multi-parameter', catid: 1, fee: 100, method: '', instrument: '',
      interpretation: '', notes: '', comments: '', boldChecked: false, Display_test_name_in_report: true, ...fields,
    },
    arrayData,
  }
}

const parametersOf = (testid: number) =>
  dbSelect('SELECT parm_name, orderid FROM parameters WHERE testid = ? ORDER BY orderid', [testid])

describe('test display order', () => {
  it('starts at 1 in an empty table and then follows the highest order, gaps not filled', async () => {
    await run('DELETE FROM tests')
    const first = await addNewTestData(record('First', []))
    expect((await one('SELECT orderid FROM tests WHERE testid = ?', [first])).orderid).toBe(1)
    await run('UPDATE tests SET orderid = 7')
    await addNewTestData(record('Second', []))
    await run("UPDATE tests SET orderid = 2 WHERE test_name = 'Second'")
    const third = await addNewTestData(record('Third', []))
    expect((await one('SELECT orderid FROM tests WHERE testid = ?', [third])).orderid).toBe(8)
  })

  it('writes a page of rows as positions from the page start, all or none', async () => {
    const ids = []
    for (const name of ['P1', 'P2', 'P3']) ids.push(await addNewTestData(record(name, [])))
    await updateTestsOrder([ids[2], ids[0], ids[1]], 26)
    const rows = await dbSelect(`SELECT testid, orderid FROM tests WHERE testid IN (${ids.join(',')}) ORDER BY orderid`)
    expect(rows.map((r) => [r.testid, r.orderid])).toEqual([[ids[2], 26], [ids[0], 27], [ids[1], 28]])
    // With the table gone the first update fails, and nothing of the new order is written.
    await run('ALTER TABLE tests RENAME TO tests_away')
    await expect(updateTestsOrder(ids, 1)).rejects.toBeTruthy()
    await run('ALTER TABLE tests_away RENAME TO tests')
    const after = await dbSelect(`SELECT orderid FROM tests WHERE testid IN (${ids.join(',')}) ORDER BY orderid`)
    expect(after.map((r) => r.orderid)).toEqual([26, 27, 28])
  })

  it('lists the tests in their stored order, the tests without one last', async () => {
    const ids = (await dbSelect<{ testid: number }>('SELECT testid FROM tests JOIN categories USING (catid) ORDER BY testid')).map((r) => r.testid)
    expect(ids.length).toBeGreaterThan(3)
    await run('UPDATE tests SET orderid = 100000 - testid')
    await run(['UPDATE tests SET orderid = NULL WHERE testid = ?', [ids[1]]])
    await updateTestsOrder([ids[2]!, ids[0]!], 1)
    const listed = (await getAllTests()).map((row) => Number(row.testid))
    expect(listed.slice(0, 2)).toEqual([ids[2], ids[0]])
    expect(listed.at(-1)).toBe(ids[1])
    expect(listed.slice(2, -1)).toEqual(ids.filter((id) => ![ids[0], ids[1], ids[2]].includes(id)).reverse())
  })
})

describe('parameter positions and delete flags', () => {
  it('counts rows flagged for deletion, so positions keep gaps', async () => {
    const testid = await addNewTestData(record('Gaps', [param('A'), param('B', { delete: true }), param('C')]))
    expect(await parametersOf(testid)).toEqual([{ parm_name: 'A', orderid: 1 }, { parm_name: 'C', orderid: 3 }])
  })

  it('on update deletes stored rows flagged for deletion, updates the rest and inserts new ones in place', async () => {
    const testid = await addNewTestData(record('Update', [param('A'), param('B'), param('C')]))
    const stored = await dbSelect<{ paramid: number; parm_name: string }>('SELECT paramid, parm_name FROM parameters WHERE testid = ? ORDER BY orderid', [testid])
    const [a, b] = stored
    await updateTestData(record('Update', [
      param('A2', { paramid: a.paramid }),
      param('new and removed', { delete: true }),
      param('B', { paramid: b.paramid, delete: true }),
      param('D'),
    ], { testid }))
    // C is not in the list and stays as it was.
    expect(await parametersOf(testid)).toEqual([
      { parm_name: 'A2', orderid: 1 }, { parm_name: 'C', orderid: 3 }, { parm_name: 'D', orderid: 4 },
    ])
  })

  it('writes a test with no parameter rows', async () => {
    const testid = await addNewTestData(record('Bare', []))
    expect(await parametersOf(testid)).toEqual([])
  })
})

describe('price sync from a test to its rates', () => {
  it('renames and reprices every linked rate in every price-list scope, and no other rate', async () => {
    const testid = await createTestWithRate(record('Priced', [param('X')], { fee: '250' }))
    const own = await one('SELECT rate.* FROM rate JOIN rate_test USING (rateid) WHERE testid = ?', [testid])
    expect(own).toMatchObject({ rate_test_name: 'Priced', rate: 250, share_amount: 0, for_gender: 'Both', test_booking_allowed: 'Yes', lab_type: 'lab' })
    await run(
      ["INSERT INTO rate (rateid, rate_test_name, rate, lab_id) VALUES (95001, 'Other scope', 1, 2)", []],
      [`INSERT INTO rate_test (rateid, testid) VALUES (95001, ${testid})`, []],
      ["INSERT INTO rate (rateid, rate_test_name, rate, lab_id) VALUES (95002, 'Unlinked', 1, 1)", []],
    )
    await updateTestData(record('Priced again', [], { testid, fee: '' }))
    const rates = await dbSelect('SELECT rateid, rate_test_name, rate FROM rate WHERE rateid IN (?, 95001, 95002) ORDER BY rateid', [own.rateid])
    expect(rates).toEqual([
      { rateid: own.rateid, rate_test_name: 'Priced again', rate: 0 },
      { rateid: 95001, rate_test_name: 'Priced again', rate: 0 },
      { rateid: 95002, rate_test_name: 'Unlinked', rate: 1 },
    ])
    expect((await one('SELECT fee FROM tests WHERE testid = ?', [testid])).fee).toBe(0)
  })

  it('refuses a test without a name, without a category, or with a fee that is no number', async () => {
    const before = (await one('SELECT COUNT(*) AS n FROM tests')).n
    for (const fields of [{ test_name: '  ' }, { catid: '' }, { fee: 'abc' }]) {
      await expect(createTestWithRate(record('Refused', [param('X')], fields))).rejects.toThrow()
    }
    expect((await one('SELECT COUNT(*) AS n FROM tests')).n).toBe(before)
  })
})

describe('writers of several statements leave nothing half-written', () => {
  it('a new test whose price-row link fails leaves no test, parameter or rate', async () => {
    await run('ALTER TABLE rate_test RENAME TO rate_test_away')
    await expect(createTestWithRate(record('Half written', [param('P')]))).rejects.toBeTruthy()
    await run('ALTER TABLE rate_test_away RENAME TO rate_test')
    expect(await dbSelect("SELECT testid FROM tests WHERE test_name = 'Half written'")).toEqual([])
    expect(await dbSelect("SELECT rateid FROM rate WHERE rate_test_name = 'Half written'")).toEqual([])
    expect(await dbSelect("SELECT paramid FROM parameters WHERE parm_name = 'P'")).toEqual([])
  })

  it('an update whose parameter statement fails keeps the test as it was', async () => {
    const testid = await createTestWithRate(record('Kept', [param('K')]))
    await run('ALTER TABLE parameters RENAME TO parameters_away')
    await expect(updateTestData(record('Renamed', [param('L')], { testid }))).rejects.toBeTruthy()
    await run('ALTER TABLE parameters_away RENAME TO parameters')
    expect((await one('SELECT test_name FROM tests WHERE testid = ?', [testid])).test_name).toBe('Kept')
  })

  it('deleting a test removes its parameters and links and keeps its rates as bare items', async () => {
    const testid = await createTestWithRate(record('Doomed', [param('D1')]))
    await run(`INSERT INTO panel_test (panel_id, testid) VALUES (23, ${testid})`, `INSERT INTO rate_test (rateid, testid) VALUES (340, ${testid})`)
    expect(await testLinkCounts(testid)).toEqual({ rates: 2, panels: 1, packages: 0 })
    const { rateid } = await one('SELECT MIN(rateid) AS rateid FROM rate_test WHERE testid = ?', [testid])
    await deleteTest(testid)
    expect(await testLinkCounts(testid)).toEqual({ rates: 0, panels: 0, packages: 0 })
    expect(await dbSelect('SELECT * FROM parameters WHERE testid = ?', [testid])).toEqual([])
    expect(await dbSelect('SELECT rateid FROM rate WHERE rateid = ?', [rateid])).toHaveLength(1)
  })
})

describe('reading tests', () => {
  it('leaves tests without a matching category out of the list', async () => {
    const listed = await addNewTestData(record('Listed', [param('with unit')]))
    const orphan = await addNewTestData(record('Orphan', [param('O')]))
    await run(`UPDATE tests SET catid = 0 WHERE testid = ${orphan}`)
    const all = await getAllTests()
    expect(all.some((row) => row.testid === orphan)).toBe(false)
    expect(all.find((r) => r.testid === listed)?.catname).toBeTruthy()
  })

  it('reads every parameter of a test, a missing or unknown unit as an empty unit name', async () => {
    const testid = await addNewTestData(
      record('Mixed units', [param('with unit'), param('no unit', { unitid: '' }), param('gone unit', { unitid: 99999 })]),
    )
    const single = await getSingleTest(testid)
    expect(single.map((r) => [r.parm_name, r.unitid, r.unitname])).toEqual([
      ['with unit', 62, expect.any(String)],
      ['no unit', null, null],
      ['gone unit', 99999, null],
    ])
    expect(single[0]).toMatchObject({ testid, test_name: 'Mixed units', orderid: 1 })
    expect(await getSingleTest(await addNewTestData(record('No parameters', [])))).toEqual([])
  })

  it('updates a unitless single parameter in place on every save', async () => {
    const testid = await addNewTestData(record('Unitless', [param('', { unitid: '' })], { test_type: 'single-parameter' }))
    for (const fee of [150, 175]) {
      const [loaded] = await getSingleTest(testid)
      await updateTestData(record('Unitless', [param('', { paramid: loaded.paramid, unitid: '' })], { testid, fee, test_type: 'single-parameter' }))
    }
    expect(await parametersOf(testid)).toEqual([{ parm_name: '', orderid: 1 }])
  })
})

describe('createOrGetUnit', () => {
  it.each([
    ['an existing unit in other letter case with blanks around', '  MG/dl-case ', 'mg/dL-case', false],
    ['a new name, stored trimmed', '  cells/hpf  ', 'cells/hpf', true],
  ])('%s', async (_, typed, expected, inserted) => {
    await run("INSERT INTO units (unitname) SELECT 'mg/dL-case' WHERE NOT EXISTS (SELECT 1 FROM units WHERE unitname = 'mg/dL-case')")
    const before = (await one<{ n: number }>('SELECT COUNT(*) AS n FROM units')).n
    const unit = await createOrGetUnit(typed)
    expect(unit?.unitname).toBe(expected)
    expect((await one('SELECT COUNT(*) AS n FROM units')).n).toBe(before + (inserted ? 1 : 0))
  })

  it('gives null for a missing or blank name without a statement', async () => {
    const before = (await getUnitsTableData()).length
    expect(await createOrGetUnit()).toBeNull()
    expect(await createOrGetUnit('   ')).toBeNull()
    expect((await getUnitsTableData()).length).toBe(before)
  })
})

describe('categories', () => {
  it('a new category follows the highest position, 1 when every position is 0', async () => {
    await run('UPDATE categories SET orderid = 0')
    await addNewCategory('  Zeroed start  ')
    expect((await one("SELECT orderid FROM categories WHERE catname = 'Zeroed start'")).orderid).toBe(1)
    await run("UPDATE categories SET orderid = 9 WHERE catname = 'Zeroed start'")
    await addNewCategory('Next one')
    expect((await one("SELECT orderid FROM categories WHERE catname = 'Next one'")).orderid).toBe(10)
  })

  it('lists with usage counts and writes positions 1..n in list order', async () => {
    const rows = await getAllCategoriesWithStats()
    const reversed = [...rows].reverse()
    await updateCategoriesOrderId(reversed)
    const after = await getAllCategoriesWithStats()
    expect(after.map((r) => r.catid)).toEqual(reversed.map((r) => r.catid))
    expect(after.map((r) => r.orderid)).toEqual(after.map((_, i) => i + 1))
    const { catid } = await one('SELECT catid FROM tests WHERE catid > 0 LIMIT 1')
    const counted = after.find((r) => r.catid === catid)
    expect(counted?.test_count).toBe((await one('SELECT COUNT(*) AS n FROM tests WHERE catid = ?', [catid])).n)
  })

  it('refuses to delete a category that a test or panel uses, counted at the delete', async () => {
    await addNewCategory('Taken later')
    const { catid } = await one<{ catid: number }>("SELECT catid FROM categories WHERE catname = 'Taken later'")
    // The page loaded it as unused; a panel took it since.
    await run(`INSERT INTO panel (panel_name, catid) VALUES ('Late panel', ${catid})`)
    const refused = deleteCategory(catid)
    await expect(refused).rejects.toBeInstanceOf(CategoryInUseError)
    await expect(refused).rejects.toMatchObject({ usage: { testCount: 0, panelCount: 1 } })
    expect(await dbSelect('SELECT catid FROM categories WHERE catid = ?', [catid])).toHaveLength(1)
    await run(`DELETE FROM panel WHERE catid = ${catid}`)
    await deleteCategory(catid)
    expect(await dbSelect('SELECT catid FROM categories WHERE catid = ?', [catid])).toEqual([])
  })
})
