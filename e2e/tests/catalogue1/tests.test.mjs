// The test catalogue in the running page on a real database: creating each kind of test,
// units typed in the chooser, reference ranges and normal values, editing, ordering,
// deleting, stored HTML rendered safely, and a save that fails part-way.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { choose, closeRoad, launchBrowser, outsideServer, overlaysIn, pageSettled, pageWithoutPolicy, screenshot, waitForToast } from '../support.mjs'
import { closeMessageBox, dragRow, field, messageBox, open, signedInCatalogue, typeInto, waitForRows } from './catalogue-support.mjs'

let browser, host, page, db, category

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInCatalogue(browser))
  ;[category] = await db.select('SELECT catid, catname FROM categories ORDER BY orderid, catid LIMIT 1')
})

after(() => closeRoad({ db, browser, host }))

// Every image under `selector` has loaded or failed, so an error handler would have run.
async function imagesSettled(page, selector) {
  await page.locator(selector).evaluateAll((images) =>
    Promise.all(images.map((img) => img.complete || new Promise((done) => img.addEventListener('error', done) || img.addEventListener('load', done)))),
  )
}

const testRow = async (name) => (await db.select('SELECT * FROM tests WHERE test_name = ?', [name]))[0]
const paramsOf = (testid) => db.select('SELECT * FROM parameters WHERE testid = ? ORDER BY orderid', [testid])
const ratesOf = (testid) =>
  db.select('SELECT rate.* FROM rate JOIN rate_test ON rate.rateid = rate_test.rateid WHERE rate_test.testid = ? ORDER BY rate.rateid', [testid])

// From the list's "Add New Test" to the filled basic section of the chosen kind.
async function startTest(card, { name, short = '', fee = '' }) {
  await open(page, '/testDatabase', 'Pathology Test Database')
  await page.getByRole('button', { name: 'Add New Test' }).click()
  await page.getByText('Select the type of test result').waitFor()
  await page.locator('.type-card', { hasText: card }).click()
  await field(page, 'Test name').locator('input').fill(name)
  await field(page, 'Short name').locator('input').fill(short)
  await choose(page, field(page, 'Category'), category.catname)
  await field(page, 'Price').locator('input').fill(String(fee))
}

async function createAndView(name) {
  await page.getByRole('button', { name: 'Create Test' }).click()
  await page.waitForFunction(() => location.hash === '#/viewTest')
  await page.getByRole('heading', { name: new RegExp(`^${name} `) }).waitFor()
  return testRow(name)
}

describe('creating tests', () => {
  test('a single-parameter test with a unit typed in the chooser, its price row and its link', async () => {
    await startTest('Single Parameter', { name: 'E2E Haemoglobin', short: 'EHB', fee: '150' })
    await typeInto(page, field(page, 'Units'), '  e2e-gm/dl  ')
    await waitForToast(page, 'Unit "e2e-gm/dl" added')
    const [unit] = await db.select("SELECT unitid FROM units WHERE unitname = 'e2e-gm/dl'")
    assert.ok(unit, 'the typed unit was created, trimmed')
    await choose(page, field(page, 'Input Type'), 'Numeric')
    await field(page, 'Default result').locator('textarea').fill('13.5')
    await field(page, 'Default result').locator('textarea').blur()
    await screenshot(page, 'test-editor', { folder: 'catalogue1', fullPage: false })
    const test = await createAndView('E2E Haemoglobin')
    assert.equal(test.fee, 150)
    assert.equal(test.catid, category.catid)
    assert.deepEqual(
      (await paramsOf(test.testid)).map((p) => [p.orderid, p.parm_name, p.unitid, p.input_type, p.default_result]),
      [[1, '', unit.unitid, 'numeric', '13.5']],
    )
    const rates = await ratesOf(test.testid)
    assert.deepEqual(rates.map((r) => [r.rate_test_name, r.rate, r.share_amount, r.for_gender, r.test_booking_allowed, r.lab_type]), [
      ['E2E Haemoglobin', 150, 0, 'Both', 'Yes', 'lab'],
    ])
    await page.getByText('Rate List Entries').waitFor()
    await page.locator('.count-tag', { hasText: 'entry' }).waitFor()
    assert.match(await page.locator('.count-tag').innerText(), /^1 entry$/)
  })

  test('a multi-parameter test: two start rows, one added, one removed before saving', async () => {
    await startTest('Multi Parameter', { name: 'E2E Lipids', fee: '' })
    const blocks = page.locator('.param-block')
    await page.getByRole('button', { name: 'Add' }).click()
    for (const [i, name] of ['Cholesterol', 'Dropped', 'HDL'].entries()) {
      await field(blocks.nth(i), '\\* Name').locator('input').fill(name)
      await field(blocks.nth(i), '\\* Name').locator('input').blur()
    }
    // A name that a unit already has, in other letter case, takes that unit without a toast.
    await typeInto(page, field(blocks.nth(0), 'Units'), 'E2E-GM/DL')
    await blocks.nth(1).getByRole('button', { name: 'Remove' }).click()
    assert.deepEqual(await page.locator('.param-block .order input').evaluateAll((inputs) => inputs.map((i) => i.value)), ['1', '3'])
    const test = await createAndView('E2E Lipids')
    assert.equal(test.fee, 0, 'an empty price is stored as 0')
    const [unit] = await db.select("SELECT unitid FROM units WHERE unitname = 'e2e-gm/dl'")
    assert.deepEqual(
      (await paramsOf(test.testid)).map((p) => [p.orderid, p.parm_name, p.input_type, p.unitid]),
      [[1, 'Cholesterol', 'singleline', unit.unitid], [3, 'HDL', 'numeric', null]],
    )
    assert.equal((await db.select("SELECT COUNT(*) AS n FROM units WHERE LOWER(unitname) = 'e2e-gm/dl'"))[0].n, 1)
  })

  test('a nested test keeps its groups, and a document test its body', async () => {
    await startTest('Nested Parameters', { name: 'E2E Urine', fee: 90 })
    const blocks = page.locator('.param-block')
    for (const [i, [name, group]] of [['Colour', 'PHYSICAL'], ['Pus cells', 'MICROSCOPIC']].entries()) {
      await field(blocks.nth(i), '\\* Name').locator('input').fill(name)
      await field(blocks.nth(i), '\\* Group By').locator('input').fill(group)
      await field(blocks.nth(i), '\\* Group By').locator('input').blur()
      await typeInto(page, field(blocks.nth(i), 'Units'), 'e2e-gm/dl')
    }
    const nested = await createAndView('E2E Urine')
    assert.deepEqual((await paramsOf(nested.testid)).map((p) => [p.parm_name, p.group_by]), [['Colour', 'PHYSICAL'], ['Pus cells', 'MICROSCOPIC']])
    assert.deepEqual(await page.locator('.group-row').allInnerTexts(), ['PHYSICAL', 'MICROSCOPIC'])

    await startTest('Document Report', { name: 'E2E FNAC', fee: 1200 })
    await page.locator('.jodit-wysiwyg').click()
    await page.keyboard.type('Smears show benign cells.')
    const doc = await createAndView('E2E FNAC')
    const [body] = await paramsOf(doc.testid)
    assert.deepEqual([body.parm_name, body.unitid, body.input_type], ['document', 1, 'document'])
    assert.match(body.default_result, /Smears show benign cells\./)
    await page.getByText(category.catname).first().waitFor()
  })

  test('a double click on "Create Test" creates one test', async () => {
    await startTest('Single Parameter', { name: 'E2E Once', fee: 10 })
    await page.getByRole('button', { name: 'Create Test' }).dblclick()
    await page.waitForFunction(() => location.hash === '#/viewTest')
    assert.equal((await db.select("SELECT COUNT(*) AS n FROM tests WHERE test_name = 'E2E Once'"))[0].n, 1)
  })

  test('a save whose second statement fails leaves no row of the first', async () => {
    const before = (await db.select('SELECT COUNT(*) AS n FROM tests'))[0].n
    await startTest('Single Parameter', { name: 'E2E Half', fee: 20 })
    await db.execute('ALTER TABLE rate_test RENAME TO rate_test_away')
    try {
      await page.getByRole('button', { name: 'Create Test' }).click()
      await waitForToast(page, 'Unable to save test. Please check the form and try again.')
    } finally {
      await db.execute('ALTER TABLE rate_test_away RENAME TO rate_test')
    }
    assert.equal((await db.select('SELECT COUNT(*) AS n FROM tests'))[0].n, before)
    assert.deepEqual(await db.select("SELECT rateid FROM rate WHERE rate_test_name = 'E2E Half'"), [])
    assert.ok(page.url().includes('#/AllTestsPage'), 'the form stays open')
  })

  test('a test without a name or a category is refused with its warning', async () => {
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByRole('button', { name: 'Add New Test' }).click()
    await page.locator('.type-card', { hasText: 'Single Parameter' }).click()
    await page.getByRole('button', { name: 'Create Test' }).click()
    await waitForToast(page, 'Please enter the test name.')
    await field(page, 'Test name').locator('input').fill('E2E No Category')
    await page.getByRole('button', { name: 'Create Test' }).click()
    await waitForToast(page, 'Please select a category.')
    assert.equal((await db.select("SELECT COUNT(*) AS n FROM tests WHERE test_name = 'E2E No Category'"))[0].n, 0)
  })
})

describe('reference ranges and normal values', () => {
  let paramid

  async function openDialog(testName) {
    const test = await testRow(testName)
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill(testName)
    await page.locator('.el-table__row', { hasText: testName }).getByRole('button', { name: 'View' }).click()
    await page.getByRole('button', { name: /Edit Normal Values/i }).first().click()
    await page.getByText('Set normal limits by sex and patient age.').waitFor()
    ;[{ paramid }] = await paramsOf(test.testid)
  }

  async function setRange(i, [sex, min, minUnit, max, maxUnit, lower = '', upper = '']) {
    const card = page.locator('.range-card').nth(i)
    await choose(page, card.locator('.field.sex'), sex)
    await card.locator('.min-age input').fill(String(min))
    await choose(page, card.locator('.min-age-unit'), minUnit)
    await card.locator('.max-age input').fill(String(max))
    await choose(page, card.locator('.max-age-unit'), maxUnit)
    if (lower !== '') await card.locator('.lower-value input').fill(String(lower))
    if (upper !== '') await card.locator('.upper-value input').fill(String(upper))
  }

  async function setRanges(list) {
    while ((await page.locator('.range-card').count()) < list.length) await page.getByRole('button', { name: 'Add Range' }).click()
    while ((await page.locator('.range-card').count()) > list.length) await page.locator('.range-card').last().locator('.remove-range').click()
    for (const [i, range] of list.entries()) await setRange(i, range)
  }

  test('the validation table: exact messages, nothing written; Cancel writes nothing', async () => {
    await openDialog('E2E Haemoglobin')
    const cases = [
      ['nothing entered', [['Male', 0, 'Years', 0, 'Years']], '<div> Please add at least one numeric range or a plain-text normal value. </div>'],
      ['days overlapping a year', [['Male', 0, 'Years', 1, 'Years'], ['Male', 11, 'Days', 400, 'Days']], '<div> Over lapping error </div>'],
      ['equal minimums that meet', [['Female', 1, 'Years', 2, 'Years'], ['Female', 365, 'Days', 500, 'Days']], '<div>1 error </div><div> Over lapping error </div>'],
      ['an inverted row', [['Male', 5, 'Days', 5, 'Days'], ['Male', 10, 'Days', 20, 'Days']], '<div> Min age cannot be greater then max age </div> '],
      ['two identical rows', [['Any', 0, 'Years', 5, 'Years'], ['Any', 0, 'Years', 5, 'Years']], '<div>1 error </div><div>1 error </div><div> Over lapping error </div>'],
    ]
    for (const [name, ranges, expected] of cases) {
      await setRanges(ranges)
      await page.getByRole('button', { name: 'Save Normal Values' }).click()
      const box = page.locator('.el-message-box:visible')
      await box.waitFor()
      assert.equal((await box.locator('.el-message-box__title').innerText()).trim(), 'Error Message !', name)
      const html = await box.locator('.el-message-box__message').evaluate((m) => (m.querySelector('p') ?? m).innerHTML)
      assert.equal(html, expected, name)
      await closeMessageBox(page, 'OK')
    }
    await page.getByRole('button', { name: 'Cancel' }).click()
    await page.getByText('Set normal limits by sex and patient age.').waitFor({ state: 'detached' })
    await pageSettled(page)
    assert.deepEqual(await db.select('SELECT * FROM numeric_range WHERE paramid = ?', [paramid]), [])
    assert.deepEqual(await db.select('SELECT * FROM normal_value WHERE paramid = ?', [paramid]), [])
  })

  test('ranges by sex and age in days and years, and a normal value, are stored in list order', async () => {
    await openDialog('E2E Haemoglobin')
    await setRanges([
      ['Male', 0, 'Days', 30, 'Days', 14, 22],
      ['Male', 1, 'Years', 100, 'Years', 13, 17],
      ['Female', 1, 'Years', 100, 'Years', 12, 15],
      ['Any', 0, 'Days', 365, 'Days', 10, 20],
    ])
    await page.locator('.normal-value textarea').fill('Adult: 12 - 17 g/dl')
    // A bound that is no number is refused with its reason; the dialog stays open and nothing is written.
    const secondLower = page.locator('.range-card').nth(1).locator('.lower-value input')
    await secondLower.fill('abc')
    await page.getByRole('button', { name: 'Save Normal Values' }).click()
    await waitForToast(page, 'The lower value of range 2 must be a number')
    assert.deepEqual(await db.select('SELECT * FROM numeric_range WHERE paramid = ?', [paramid]), [])
    assert.deepEqual(await db.select('SELECT * FROM normal_value WHERE paramid = ?', [paramid]), [])
    await secondLower.fill('13')
    await page.getByRole('button', { name: 'Save Normal Values' }).click()
    await waitForToast(page, 'Normal values saved successfully')
    const ranges = await db.select(
      'SELECT gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value FROM numeric_range WHERE paramid = ? ORDER BY numeric_range_id',
      [paramid],
    )
    assert.deepEqual(ranges.map((r) => [r.gender, r.min_age, r.min_age_unit, r.max_age, r.max_age_unit, r.lower_value, r.upper_value]), [
      ['Male', 0, 'Days', 30, 'Days', 14, 22],
      ['Male', 1, 'Years', 100, 'Years', 13, 17],
      ['Female', 1, 'Years', 100, 'Years', 12, 15],
      ['Any', 0, 'Days', 365, 'Days', 10, 20],
    ])
    assert.deepEqual(await db.select('SELECT nvalue FROM normal_value WHERE paramid = ?', [paramid]), [{ nvalue: 'Adult: 12 - 17 g/dl' }])
  })

  test('every stored range removed and the normal value cleared: saving removes them', async () => {
    await openDialog('E2E Haemoglobin')
    await page.locator('.range-card').nth(3).waitFor()
    await setRanges([])
    await page.locator('.normal-value textarea').fill('')
    await page.getByRole('button', { name: 'Save Normal Values' }).click()
    await waitForToast(page, 'Normal values saved successfully')
    assert.deepEqual(await db.select('SELECT * FROM numeric_range WHERE paramid = ?', [paramid]), [])
    assert.deepEqual(await db.select('SELECT * FROM normal_value WHERE paramid = ?', [paramid]), [])
  })
})

describe('the test list', () => {
  test('shows the catalogue with Indian money and pages of 25', async () => {
    await db.execute("UPDATE tests SET fee = 150000 WHERE test_name = 'E2E FNAC'")
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E FNAC')
    await page.locator('.el-table__row', { hasText: '₹1,50,000' }).waitFor()
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('')
    await page.locator('.el-pagination').waitFor()
    await pageSettled(page)
    const serials = await page.locator('.el-table__body .serial').allInnerTexts()
    assert.deepEqual(serials.map(Number), Array.from({ length: 25 }, (_, i) => i + 1))
    await screenshot(page, 'test-list', { folder: 'catalogue1', fullPage: false })
  })

  test('a drop on page 2 writes the orders 26 to 50 to that page in its new order', async () => {
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.locator('.el-pager li', { hasText: /^2$/ }).click()
    await page.locator('.serial', { hasText: /^26$/ }).waitFor()
    const serials = await page.locator('.serial').allInnerTexts()
    assert.deepEqual(serials.map(Number), serials.map((_, i) => 26 + i))
    const names = async () => page.locator('.el-table__body .test-name').allInnerTexts()
    const before = await names()
    await dragRow(page.locator('.drag-handle'), 0, 2)
    await waitForToast(page, 'Test display order updated.')
    const after = await names()
    assert.notDeepEqual(after, before)
    assert.deepEqual([...after].sort(), [...before].sort())
    const ids = (await page.locator('.el-table__body .test-name').evaluateAll((list) => list.map((n) => Number(n.dataset.testid))))
    const stored = await db.select(`SELECT testid, orderid FROM tests WHERE testid IN (${ids.join(',')})`)
    const order = Object.fromEntries(stored.map((row) => [row.testid, row.orderid]))
    assert.deepEqual(ids.map((id) => order[id]), ids.map((_, i) => 26 + i))
  })

  test('a drop is kept: the list is drawn again in the stored order', async () => {
    // Stored orders all above the first page's positions, so the drop alone orders the first page.
    await db.execute('UPDATE tests SET orderid = 1000 + testid')
    const names = async () => page.locator('.el-table__body .test-name').allInnerTexts()
    await open(page, '/', null)
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.locator('.serial', { hasText: /^25$/ }).waitFor()
    const before = await names()
    await dragRow(page.locator('.drag-handle'), 0, 2)
    await waitForToast(page, 'Test display order updated.')
    const dropped = await names()
    assert.notDeepEqual(dropped, before)
    await open(page, '/', null)
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.locator('.serial', { hasText: /^25$/ }).waitFor()
    assert.deepEqual(await names(), dropped)
  })

  test('edit renames and reprices the test and every rate linked to it', async () => {
    const test = await testRow('E2E Haemoglobin')
    await db.execute("INSERT INTO rate (rate_test_name, rate, lab_id) VALUES ('second scope', 1, 2)")
    const [{ id }] = await db.select('SELECT MAX(rateid) AS id FROM rate')
    await db.execute('INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', [id, test.testid])
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Haemoglobin')
    await page.locator('.el-table__row', { hasText: 'E2E Haemoglobin' }).getByRole('button', { name: 'Edit' }).click()
    await page.getByText('Editing laboratory test').waitFor()
    await field(page, 'Test name').locator('input').fill('E2E Hb')
    await field(page, 'Price').locator('input').fill('175')
    await page.getByRole('button', { name: 'Update Test' }).click()
    await page.waitForFunction(() => location.hash === '#/viewTest')
    assert.deepEqual((await ratesOf(test.testid)).map((r) => [r.rate_test_name, r.rate]), [['E2E Hb', 175], ['E2E Hb', 175]])
    const [param] = await paramsOf(test.testid)
    assert.equal(param.default_result, '13.5', 'the parameter kept its values')
  })

  test('delete asks with the link counts, removes the links and keeps the rates', async () => {
    const test = await testRow('E2E Lipids')
    await db.execute('INSERT INTO rate_test (rateid, testid) VALUES (340, ?)', [test.testid])
    await db.execute('INSERT INTO panel_test (panel_id, testid) VALUES (23, ?)', [test.testid])
    const rateIds = (await ratesOf(test.testid)).map((r) => r.rateid)
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Lipids')
    await page.locator('.el-table__row', { hasText: 'E2E Lipids' }).locator('.delete-test').click()
    const box = await messageBox(page)
    assert.equal(box.title, 'Delete Test Confirmation')
    assert.equal(
      box.text,
      'Test "E2E Lipids" is currently linked to 2 rate items, 1 test panels, and 0 test packages. Deleting it will also remove its associated parameters and rate mappings. Do you want to proceed?',
    )
    await closeMessageBox(page, 'Delete Permanently')
    await waitForToast(page, 'Test "E2E Lipids" deleted successfully.')
    assert.equal(await testRow('E2E Lipids'), undefined)
    assert.deepEqual(await paramsOf(test.testid), [])
    assert.deepEqual(await db.select('SELECT * FROM rate_test WHERE testid = ?', [test.testid]), [])
    assert.deepEqual(await db.select('SELECT * FROM panel_test WHERE testid = ?', [test.testid]), [])
    assert.equal((await db.select(`SELECT COUNT(*) AS n FROM rate WHERE rateid IN (${rateIds.join(',')})`))[0].n, rateIds.length)

    await db.execute("DELETE FROM rate_test WHERE testid IN (SELECT testid FROM tests WHERE test_name = 'E2E Once')")
    await page.getByRole('button', { name: 'Refresh' }).click()
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Once')
    await page.locator('.el-table__row', { hasText: 'E2E Once' }).locator('.delete-test').click()
    assert.equal((await messageBox(page)).text, 'Are you sure you want to permanently delete test "E2E Once"?')
    await closeMessageBox(page, 'Cancel')
    await pageSettled(page)
    assert.ok(await testRow('E2E Once'), 'cancelling deletes nothing')
  })
})

describe('stored HTML', () => {
  test('an interpretation with an image error handler renders without running it; markup stays', async () => {
    const test = await testRow('E2E Hb')
    const interpretation = '<p>Read <b>carefully</b></p><img src="x" onerror="window.__handlerRan = true">'
    const notes = '<table><tbody><tr><td style="color: red;">cell</td></tr></tbody></table><input type="text" name="size" value="12">'
    await db.execute('UPDATE tests SET interpretation = ?, notes = ? WHERE testid = ?', [interpretation, notes, test.testid])
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Hb')
    await page.locator('.el-table__row', { hasText: 'E2E Hb' }).getByRole('button', { name: 'View' }).click()
    await page.locator('.interpretation img').waitFor({ state: 'attached' })
    await imagesSettled(page, '.interpretation img')
    assert.equal(await page.evaluate(() => window.__handlerRan), undefined)
    assert.equal(await page.locator('.interpretation').innerHTML(), '<p>Read <b>carefully</b></p><img src="x">')
    assert.equal(await page.locator('.notes').innerHTML(), notes)
  })

  test('stored style sheets and outside addresses are dropped: nothing restyles the program or loads from elsewhere', async () => {
    const server = await outsideServer()
    const { requests, host: outside } = server
    try {
      const test = await testRow('E2E Hb')
      const pixel = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='
      const interpretation =
        `<style>@import "http://${outside}/import.css"; .fixed-sidebar { display: none }</style>` +
        `<p style="color: red; background: url(http://${outside}/bg.png)">Styled</p>` +
        `<img src="http://${outside}/a.png"><img srcset="//${outside}/b.png 2x"><img src="${pixel}">` +
        `<a href="notes.html">relative</a>`
      await db.execute('UPDATE tests SET interpretation = ? WHERE testid = ?', [interpretation, test.testid])
      await open(page, '/testDatabase', 'Pathology Test Database')
      await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Hb')
      await page.locator('.el-table__row', { hasText: 'E2E Hb' }).getByRole('button', { name: 'View' }).click()
      await page.locator('.interpretation img').first().waitFor({ state: 'attached' })
      await imagesSettled(page, '.interpretation img')
      assert.equal(
        await page.locator('.interpretation').innerHTML(),
        `<p style="color: red">Styled</p><img><img><img src="${pixel}"><a href="notes.html">relative</a>`,
      )
      assert.ok(await page.locator('.fixed-sidebar').isVisible(), 'the side menu is still shown')
      assert.deepEqual(requests, [])
    } finally {
      server.close()
    }
  })

  test('every form of an outside address or of a box over the program is dropped as the browser reads it: nothing fetched, nothing covered', async () => {
    const server = await outsideServer()
    const { requests, host: out } = server
    const pixel = 'data:image/gif;base64,R0lGODlhAQABAAAAACw='
    // [what, stored, shown]
    const cases = [
      ['a backslash after the slash', `<img src="/\\${out}/1">`, '<img>'],
      ['a backslash before the slash', `<img src="\\/${out}/2">`, '<img>'],
      ['a tab inside the scheme', `<img src="ht\ttp://${out}/3">`, '<img>'],
      ['a line break inside the scheme', `<img src="htt\np://${out}/4">`, '<img>'],
      ['an unclosed url(', `<p style="color: red; background: url(http://${out}/5">a</p>`, '<p style="color: red">a</p>'],
      ['image-set(', `<p style="background-image: image-set('http://${out}/6' 1x)">a</p>`, '<p style="">a</p>'],
      ['-webkit-image-set(', `<p style="background-image: -webkit-image-set(url(//${out}/7) 1x); color: blue">a</p>`, '<p style=" color: blue">a</p>'],
      ['an escaped function name', `<p style="background: \\75 rl(http://${out}/8)">a</p>`, '<p style="">a</p>'],
      ['an image error handler', '<p>Read</p><img src="x" onerror="window.__handlerRan = true">', '<p>Read</p><img src="x">'],
      ['a script', '<p>a</p><script>window.__handlerRan = true</script>', '<p>a</p>'],
      ['a style sheet', `<style>@import "http://${out}/9.css"; .fixed-sidebar { display: none }</style><p>a</p>`, '<p>a</p>'],
      ['a background address', `<p style="color: red; background: url(http://${out}/10)">a</p>`, '<p style="color: red">a</p>'],
      ['a quoted background address', `<p style='background-image: url("https://${out}/11")'>a</p>`, '<p style="">a</p>'],
      ['@import in a style attribute', `<p style="@import 'http://${out}/12.css'; color: red">a</p>`, '<p style=" color: red">a</p>'],
      ['an image from a host', `<img src="http://${out}/13">`, '<img>'],
      ['a protocol-relative image', `<img src="//${out}/14">`, '<img>'],
      ['a double backslash', `<img src="\\\\${out}\\15">`, '<img>'],
      ['a srcset candidate', `<img srcset="x.png 1x, //${out}/16 2x">`, '<img>'],
      ['a file address', '<img src="file:///etc/hostname">', '<img>'],
      ['a poster', `<video poster="http://${out}/17"></video>`, '<video></video>'],
      ['an SVG image', `<svg><image href="http://${out}/18"></image></svg>`, '<svg><image></image></svg>'],
      ['an SVG use', `<svg><use xlink:href="http://${out}/19#a"></use></svg>`, '<svg></svg>'],
      ['an SVG fill reference', `<svg><rect fill="url(http://${out}/20#g)"></rect></svg>`, '<svg><rect></rect></svg>'],
      ['a table background', `<table background="http://${out}/21"><tbody><tr><td>a</td></tr></tbody></table>`, '<table><tbody><tr><td>a</td></tr></tbody></table>'],
      ['an image button', `<input type="image" src="http://${out}/22">`, '<input type="image">'],
      ['a form action', `<form action="http://${out}/23"><button formaction="http://${out}/24">Go</button></form>`, '<form><button>Go</button></form>'],
      ['a link ping', `<a href="#top" ping="http://${out}/25">a</a>`, '<a href="#top">a</a>'],
      ['a frame, an object and an embed', `<iframe src="http://${out}/26"></iframe><object data="http://${out}/27"></object><embed src="http://${out}/28">`, ''],
      ['a base, a meta refresh and a style sheet link', `<base href="http://${out}/"><meta http-equiv="refresh" content="0;url=http://${out}/29"><link rel="stylesheet" href="http://${out}/30.css"><p>a</p>`, '<p>a</p>'],
      ['a script link', '<a href="javascript:window.__handlerRan = true">a</a>', '<a>a</a>'],
      // A srcset descriptor runs to the next comma outside parentheses: the address after it is a candidate.
      ['a srcset descriptor with a comma in parentheses', `<img srcset="/a.png 1x(,/b),http://${out}/31 1x">`, '<img>'],
      ['a picture source of that form', `<picture><source srcset="/a.png 1x(,/b),http://${out}/32 1x"><img src="${pixel}"></picture>`, `<picture><source><img src="${pixel}"></picture>`],
      // A "/*" inside a string or url( starts no comment.
      ['url( between strings that look like a comment', `<p style="background: url('/*'),url(http://${out}/33),url('*/'); color: red">a</p>`, '<p style=" color: red">a</p>'],
      ['image-set( between them', `<p style="background-image: image-set('/*' 1x),image-set(url(http://${out}/34) 1x),image-set('*/' 1x)">a</p>`, '<p style="">a</p>'],
      ['-webkit-image-set( between them', `<p style="background-image: -webkit-image-set('/*' 1x),-webkit-image-set('http://${out}/35' 1x),-webkit-image-set('*/' 1x)">a</p>`, '<p style="">a</p>'],
      ['a cursor between them', `<p style="cursor: url('/*'),url(http://${out}/36),url('*/'), auto">a</p>`, '<p style="">a</p>'],
      ['an SVG filter between them', `<svg><rect width="5" height="5" filter="url('/*'),url(http://${out}/37#f),url('*/')"></rect></svg>`, '<svg><rect width="5" height="5"></rect></svg>'],
      // Boxes laid out over the program.
      ['a fixed notice over the window', '<div style="position:fixed;inset:0;z-index:2147483647;background:white">FAKE NOTICE</div>', '<div style="background:white">FAKE NOTICE</div>'],
      ['an absolute box of the viewport\'s size', '<div style="position: absolute; top: 0; left: 0; width: 100vw; height: 100dvh; background: white">a</div>', '<div style=" background: white">a</div>'],
      ['a sticky box', '<p style="position: sticky; top: 0">a</p>', '<p style="">a</p>'],
      ['a moved box', '<p style="transform: translate(-500px, -500px); -webkit-transform: scale(9); translate: 10px; color: red">a</p>', '<p style=" color: red">a</p>'],
      ['negative margins', '<p style="margin-top: -9999px; margin: -5px 0 0; margin-left: calc(0px - 50px); margin-bottom: 8px">a</p>', '<p style=" margin-bottom: 8px">a</p>'],
      ['offsets and !important on what lays out', '<p style="position: relative !important; top: -20px; margin: 4px !important; width: 50% !important">a</p>', '<p style="position: relative; margin: 4px; width: 50%">a</p>'],
      ['escaped property names', '<p style="posit\\ion: fixed; z-\\69ndex: 9; color: red">a</p>', '<p style=" color: red">a</p>'],
      ['a value from elsewhere', '<p style="--x: -9999px; margin-top: var(--x); height: var(--y)">a</p>', '<p style="--x: -9999px">a</p>'],
      ['an outline and a shadow beyond the box', '<p style="outline: 3000px solid white; box-shadow: 0 0 0 3000px white; color: red">a</p>', '<p style=" color: red">a</p>'],
      ['an open dialog and a popover', '<dialog open>FAKE</dialog><div popover="manual">FAKE</div><button popovertarget="x">Open</button>', 'FAKE<div>FAKE</div><button>Open</button>'],
      ['a drawing that paints beyond its box', '<svg style="overflow: visible" overflow="visible" width="10" height="10"><rect x="-5000" y="-5000" width="10000" height="10000"></rect></svg>', '<svg style="" width="10" height="10"><rect x="-5000" y="-5000" width="10000" height="10000"></rect></svg>'],
      // What stays: the program's own addresses, data: and blob:, formatting and form fields.
      ['form fields and alignment', '<p style="text-align:center"><strong>Technique:</strong> <input type="text" value="Transabdominal"></p>', null],
      ['a table and a text area', '<table border="1"><tbody><tr><td style="color: red;">cell</td></tr></tbody></table><textarea name="impression">Benign</textarea>', null],
      ['a data: image and a srcset of the program', `<img src="${pixel}"><img srcset="images/a.png 1x, images/b.png 2x">`, null],
      // A blob: address lives only as long as the page that made it; stored, it is dropped.
      ['a blob: image', `<img src="blob:${host.origin}/5f1c">`, '<img>'],
      ['own addresses', `<img src="signatures/1.png"><img src="/assets/none.png"><img src="${host.origin}/assets/none.png">`, null],
      ['a font name and a data: background', `<p style="font-family: 'Open Sans', Arial; background: url(${pixel})">a</p>`, null],
      ['links', '<a href="notes.html" target="_blank">relative</a><a href="https://example.org/">opens only on a click</a>', null],
      ['layout inside the box', '<table style="width:100%; border-collapse:collapse; margin: 0 auto;"><tbody><tr><td style="width:24%; position: relative; border: none !important;">a</td></tr></tbody></table>', null],
    ]
    const bare = await pageWithoutPolicy(browser, host)
    try {
      const test = await testRow('E2E Hb')
      const stored = cases.map(([, html], i) => `<div data-case="${i}">${html}</div>`).join('')
      await db.execute('UPDATE tests SET interpretation = ? WHERE testid = ?', [stored, test.testid])
      await open(bare, '/testDatabase', 'Pathology Test Database')
      await bare.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E Hb')
      await bare.locator('.el-table__row', { hasText: 'E2E Hb' }).getByRole('button', { name: 'View' }).click()
      await bare.locator(`.interpretation [data-case="${cases.length - 1}"]`).waitFor({ state: 'attached' })
      await imagesSettled(bare, '.interpretation img')
      const shown = await bare.locator('.interpretation [data-case]').evaluateAll((boxes) => boxes.map((box) => box.innerHTML))
      assert.deepEqual(
        shown.map((html, i) => [cases[i][0], html]),
        cases.map(([what, html, expected]) => [what, expected ?? html]),
      )
      assert.equal(await bare.evaluate(() => window.__handlerRan), undefined)
      assert.ok(await bare.locator('.fixed-sidebar').isVisible(), 'the side menu is still shown')
      assert.deepEqual(await overlaysIn(bare, '.interpretation'), { moved: [], covered: [] })
      assert.deepEqual(requests, [])
    } finally {
      await bare.close()
      server.close()
    }
  })

  test('the document editor keeps form fields and tables unchanged through an edit and save', async () => {
    const test = await testRow('E2E FNAC')
    const body = '<p>Site: <input type="text" name="site" value="neck"></p><textarea name="impression" rows="3">Benign</textarea><table border="1"><tbody><tr><td>a</td></tr></tbody></table>'
    const [param] = await paramsOf(test.testid)
    const stored = body + '<img src="y" onerror="window.__editorRan = true">'
    await db.execute('UPDATE parameters SET default_result = ? WHERE paramid = ?', [stored, param.paramid])
    await open(page, '/testDatabase', 'Pathology Test Database')
    await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('E2E FNAC')
    await page.locator('.el-table__row', { hasText: 'E2E FNAC' }).getByRole('button', { name: 'Edit' }).click()
    await page.locator('.jodit-wysiwyg input[name=site]').waitFor()
    await imagesSettled(page, '.jodit-wysiwyg img')
    assert.equal(await page.evaluate(() => window.__editorRan), undefined)
    await page.getByRole('button', { name: 'Update Test' }).click()
    await page.waitForFunction(() => location.hash === '#/viewTest')
    const [saved] = await paramsOf(test.testid)
    // The editor showed it sanitized and changed nothing, so the stored text is saved as it was.
    assert.equal(saved.default_result, stored)
  })
})
