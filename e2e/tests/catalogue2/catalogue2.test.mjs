// Panels, the rate lists and packages in the running page against a real database: the
// screens, the toasts and the rows written.
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { after, before, test } from 'node:test'
import { ADMIN, artifactDir, closeRoad, forgetToasts, laboratory, launchBrowser, newToasts, openChooser, pageIdle, preparedHost, screenshot, signInAs, waitForToast, waitUntil } from '../support.mjs'
import { dragRow } from '../catalogue1/catalogue-support.mjs'

let browser, host, page, db, lab

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  lab = await laboratory(host)
  await signInAs(page, ADMIN.username, ADMIN.password())
  await waitForToast(page, 'Welcome, Administrator!')
  mkdirSync(artifactDir, { recursive: true })
})

after(() => closeRoad({ lab, db, browser, host }))

async function open(route) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), route)
  await page.waitForFunction((p) => window.location.hash.toLowerCase() === `#${p}`.toLowerCase(), route)
  await pageIdle(page)
}

const shot = (name) => screenshot(page, `catalogue2-${name}`)
const toastCount = async (text) => (await newToasts(page)).filter((toast) => toast.includes(text)).length
const closeToasts = () => forgetToasts(page)

// Picks options of an Element Plus select by their labels, each seen picked before the
// next. The list opens once its options have come (a press while they arrive loses its click),
// and each option takes its own click event: the list moves as the chosen tags wrap above it, so
// a pointer's press and release can land on two rows.
async function choose(select, labels) {
  const list = await select.locator('input').first().getAttribute('aria-controls')
  const option = (label, state = '') => page.locator(`[id="${list}"] .el-select-dropdown__item${state}`, { hasText: label }).first()
  for (const label of labels) await option(label).waitFor({ state: 'attached' })
  // On a busy machine a click can be lost: the kit's opener clicks again while the list stays shut.
  await openChooser(page, select)
  for (const label of labels) {
    await option(label).dispatchEvent('click')
    await option(label, '.is-selected').waitFor({ state: 'attached' })
  }
  await page.keyboard.press('Escape')
}

async function firstTests(n) {
  return db.select('SELECT testid, test_name FROM tests WHERE test_name <> \'\' ORDER BY orderid, testid LIMIT ?', [n])
}

test('a panel of three tests: created with its interpretation, reordered, edited and deleted', async () => {
  const tests = await firstTests(3)
  const [category] = await db.select('SELECT catid, catname FROM categories ORDER BY catid LIMIT 1')
  await open('/ShowAllPanel')
  await page.locator('[data-test=panel-list]').waitFor()
  await page.locator('[data-test=add-panel]').click()
  const editor = page.locator('[data-test=panel-editor]')
  await editor.locator('input[data-test=panel-name]').fill('Electrolytes Trio')
  await choose(editor.locator('[data-test=panel-category]'), [category.catname])
  await editor.locator('input[data-test=panel-fee]').fill('650')
  await choose(editor.locator('[data-test=panel-tests]'), tests.map((t) => t.test_name))
  await editor.locator('[data-test=panel-interpretation] .jodit-wysiwyg').click()
  await page.keyboard.type('Sodium and potassium balance.')
  await editor.locator('[data-test=panel-save]').click()
  await waitForToast(page, 'Panel "Electrolytes Trio" created successfully.')

  const [panel] = await db.select("SELECT * FROM panel WHERE panel_name = 'Electrolytes Trio'")
  assert.match(panel.interpretation, /Sodium and potassium balance\./)
  const links = await db.select('SELECT testid FROM panel_test WHERE panel_id = ? ORDER BY panel_detail_id', [panel.panel_id])
  assert.deepEqual(links.map((l) => l.testid), tests.map((t) => t.testid))
  const [rate] = await db.select('SELECT r.* FROM rate r JOIN rate_panel USING (rateid) WHERE panel_id = ?', [panel.panel_id])
  assert.equal(rate.rate, 650)
  assert.equal(rate.rate_test_name, 'Electrolytes Trio')

  await page.locator('input[data-test=panel-search]').fill('Electrolytes')
  const row = page.locator('[data-test=panel-table] .el-table__body tr', { hasText: 'Electrolytes Trio' }).first()
  await row.waitFor()
  await page.locator('input[data-test=panel-search]').fill('')
  await shot('panel-list')

  // Reorder on the legacy lab page: the third test to the top.
  await open('/LabPage')
  await page.getByText('TEST PANELS', { exact: true }).click()
  await page.locator('[data-test=legacy-panels] .el-table__body tr', { hasText: 'Electrolytes Trio' }).first().click()
  const orderRows = page.locator('[data-test=panel-test-row]')
  await orderRows.nth(2).waitFor()
  await dragRow(orderRows, 2, 0)
  const expected = [tests[2], tests[0], tests[1]].map((t) => t.testid)
  const stored = await waitUntil(
    () => db.select('SELECT testid, panel_orderid FROM panel_test WHERE panel_id = ? ORDER BY panel_orderid', [panel.panel_id]),
    (rows) => rows.every((r) => r.panel_orderid !== null),
    'the panel order written',
  )
  assert.deepEqual(stored.map((r) => [r.testid, r.panel_orderid]), expected.map((id, i) => [id, i + 1]))
  await page.reload()
  await page.locator('[data-test=legacy-panels], .lab-page').first().waitFor()
  await pageIdle(page)
  await page.getByText('TEST PANELS', { exact: true }).click()
  await page.locator('[data-test=legacy-panels] .el-table__body tr', { hasText: 'Electrolytes Trio' }).first().click()
  await orderRows.nth(2).waitFor()
  assert.deepEqual(
    (await orderRows.allInnerTexts()).map((t) => t.split('\t')[0].trim()),
    ['1', '2', '3'],
  )
  assert.match(await orderRows.nth(0).innerText(), new RegExp(tests[2].test_name.replace(/[()]/g, '\\$&')))

  // Edit: a new fee.
  await open('/ShowAllPanel')
  await page.locator('input[data-test=panel-search]').fill('Electrolytes')
  await page.locator('[data-test=edit-panel]').first().click()
  const fee = page.locator('[data-test=panel-editor] input[data-test=panel-fee]')
  await page.waitForFunction(() => document.querySelector('[data-test=panel-editor] input[data-test=panel-fee]')?.value === '650')
  await fee.fill('700')
  await page.locator('[data-test=panel-save]').click()
  await waitForToast(page, 'Panel "Electrolytes Trio" updated successfully.')
  const [repriced] = await db.select('SELECT rate FROM rate WHERE rateid = ?', [rate.rateid])
  assert.equal(repriced.rate, 700)

  // Delete with one booked case: the longer question, then everything but the case item goes.
  await lab.addCase({ id: 77001, patient: { first_name: 'Booked' }, items: [rate.rateid] })
  await page.locator('[data-test=delete-panel]').first().click()
  const box = page.locator('.el-message-box')
  await box.waitFor()
  assert.equal(
    (await box.locator('.el-message-box__message').innerText()).trim(),
    'Panel "Electrolytes Trio" has 1 patient cases booked under its rate. Deleting this panel will remove the panel configuration and rate mappings. Do you wish to proceed?',
  )
  await box.getByRole('button', { name: 'Delete Permanently' }).click()
  await waitForToast(page, 'Panel "Electrolytes Trio" deleted successfully.')
  const left = await db.select(
    `SELECT (SELECT COUNT(*) FROM panel WHERE panel_id = ?1) AS panels, (SELECT COUNT(*) FROM panel_test WHERE panel_id = ?1) AS tests,
            (SELECT COUNT(*) FROM rate_panel WHERE panel_id = ?1) AS links, (SELECT COUNT(*) FROM rate WHERE rateid = ?2) AS rates,
            (SELECT COUNT(*) FROM case_lab WHERE rateid = ?2) AS booked`,
    [panel.panel_id, rate.rateid],
  )
  assert.deepEqual(left, [{ panels: 0, tests: 0, links: 0, rates: 0, booked: 1 }])
})

test('the rate list of each department, inline edits with their toasts, and the percentage box', async () => {
  await db.execute("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Whole abdomen', 900, 'usg'), ('Thyroid profile (outside)', 1200, 'outsource')")
  const inScope = '(lab_id = 1 OR lab_id IS NULL OR lab_id = 0)'
  const departments = [
    ['USG', null, 'usg', `SELECT COUNT(*) AS n FROM rate WHERE lab_type = 'usg' AND ${inScope}`],
    ['X-Ray', null, 'xray', `SELECT COUNT(*) AS n FROM rate WHERE lab_type = 'xray' AND ${inScope}`],
    ['Outsource', null, 'outsource', `SELECT COUNT(*) AS n FROM rate WHERE lab_type = 'outsource' AND ${inScope}`],
    ['Lab', 'Test', 'test', `SELECT COUNT(*) AS n FROM rate_test JOIN rate USING (rateid) JOIN tests USING (testid) WHERE ${inScope}`],
    ['Lab', 'Panel', 'panel', `SELECT COUNT(*) AS n FROM rate_panel JOIN rate USING (rateid) JOIN panel USING (panel_id) WHERE ${inScope}`],
  ]
  for (const [department, list, type, count] of departments) {
    await open('/')
    await open('/RateList')
    await page.getByRole('button', { name: new RegExp(`^${department}`) }).click()
    if (list) await page.getByRole('button', { name: new RegExp(`^${list}`) }).click()
    await page.locator('[data-test=rate-crumbs]', { hasText: type }).waitFor()
    const [{ n }] = await db.select(count)
    assert.ok(n > 0, `${type} has rows`)
    await page.locator('[data-test=rate-table] .el-pagination', { hasText: `Total ${n}` }).waitFor()
  }

  // The test list: a new fee and share, tabbed through all three boxes.
  await page.locator('[data-test=rate-crumbs] a', { hasText: 'Lab Rate List' }).click()
  await page.getByRole('button', { name: /^Test/ }).click()
  await page.locator('[data-test=rate-crumbs]', { hasText: 'test' }).waitFor()
  const [{ n: testRates }] = await db.select(departments[3][3])
  await page.locator('[data-test=rate-table] .el-pagination', { hasText: `Total ${testRates}` }).waitFor()
  await pageIdle(page)
  const firstRow = page.locator('[data-test=rate-table] .el-table__body tr').first()
  await firstRow.waitFor()
  const rateName = await firstRow.locator('input[data-test=rate-name]').inputValue()
  const [target] = await db.select("SELECT rate.rateid, testid FROM rate JOIN rate_test USING (rateid) WHERE rate_test_name = ? LIMIT 1", [rateName])
  await closeToasts()
  await firstRow.locator('input[data-test=rate-name]').click()
  await page.keyboard.press('Tab')
  await page.keyboard.press('Control+A')
  await page.keyboard.type('450')
  await page.keyboard.press('Tab')
  await page.keyboard.press('Control+A')
  await page.keyboard.type('45')
  await page.keyboard.press('Tab')
  await page.waitForFunction(() => window.__toastJournal.filter((t) => !t.taken && t.text.includes('Record updated successfully')).length >= 3)
  assert.equal(await toastCount('Record updated successfully'), 3)
  const [saved] = await db.select('SELECT r.rate, r.share_amount, t.fee FROM rate r JOIN rate_test rt USING (rateid) JOIN tests t ON t.testid = rt.testid WHERE r.rateid = ?', [target.rateid])
  assert.deepEqual(saved, { rate: 450, share_amount: 45, fee: 450 })

  // Letters after a number keep the number; a box of letters only is refused and stores nothing.
  await closeToasts()
  await firstRow.locator('input[data-test=rate-fee]').fill('480abc')
  await firstRow.locator('input[data-test=rate-share]').click()
  await waitForToast(page, 'Record updated successfully')
  assert.equal(await firstRow.locator('input[data-test=rate-fee]').inputValue(), '480')
  await closeToasts()
  await firstRow.locator('input[data-test=rate-fee]').fill('abc')
  await firstRow.locator('input[data-test=rate-share]').click()
  await waitForToast(page, 'Failed to update record')
  const [kept] = await db.select('SELECT rate, typeof(rate) AS kind FROM rate WHERE rateid = ?', [target.rateid])
  assert.deepEqual(kept, { rate: 480, kind: 'real' })

  // The percentage box: clamps, and "12abc" applies 12 %.
  const percentage = page.locator('input[data-test=bulk-percentage]')
  for (const [typed, shown, warning] of [['150', '100', 'Percentage cannot exceed 100'], ['-5', '0', 'Percentage cannot be negative'], ['12abc', '12abc', null]]) {
    await closeToasts()
    await percentage.fill(typed)
    if (warning) await waitForToast(page, warning)
    assert.equal(await percentage.inputValue(), shown)
  }
  await shot('rate-list')
  await page.getByRole('button', { name: 'Update all' }).click()
  await waitForToast(page, 'Bulk update successful!')
  const wrong = await db.select(`SELECT rateid FROM rate WHERE ${inScope} AND share_amount <> ROUND(rate * 0.12)`)
  assert.deepEqual(wrong, [])
})

test('a package of two tests and one panel: its counts, its contents text and its delete', async () => {
  const tests = await firstTests(2)
  const [panel] = await db.select("SELECT panel_id, panel_name FROM panel WHERE panel_name <> '' ORDER BY orderid LIMIT 1")
  for (const [name, sex] of [['Him', 'Male'], ['Her', 'Female'], ['Both ways', 'Both'], ['Unset', '']]) {
    const [, rateid] = await db.execute('INSERT INTO rate (rate_test_name, rate, for_gender) VALUES (?, 100, ?)', [name, sex])
    const [, packageId] = await db.execute('INSERT INTO package (package_name) VALUES (?)', [name])
    await db.execute('INSERT INTO rate_package (rateid, package_id) VALUES (?, ?)', [rateid, packageId])
  }
  await open('/Packages')
  await page.locator('[data-test=add-package]').click()
  const editor = page.locator('[data-test=package-editor]')
  await editor.locator('input[data-test=package-name]').fill('Wellness A')
  await editor.locator('input[data-test=package-fee]').fill('1499')
  await choose(editor.locator('[data-test=package-panels]'), [panel.panel_name])
  await choose(editor.locator('[data-test=package-tests]'), tests.map((t) => t.test_name))
  await shot('package-editor')
  await editor.locator('[data-test=package-save]').click()
  await waitForToast(page, 'Package created successfully.')
  // The list is read again after the save; its counts hold once that is drawn.
  await page.locator('[data-pill=All]', { hasText: '(5)' }).waitFor()
  await pageIdle(page)

  const [pack] = await db.select(
    "SELECT p.package_id, r.rateid, r.rate, r.for_gender, r.share_amount, r.test_booking_allowed, r.lab_type, r.lab_id FROM package p JOIN rate_package USING (package_id) JOIN rate r USING (rateid) WHERE package_name = 'Wellness A'",
  )
  assert.deepEqual(
    { ...pack, package_id: undefined, rateid: undefined },
    { package_id: undefined, rateid: undefined, rate: 1499, for_gender: 'Any', share_amount: 0, test_booking_allowed: 'yes', lab_type: 'lab', lab_id: 1 },
  )
  const members = await db.select(
    'SELECT (SELECT COUNT(*) FROM package_test WHERE package_id = ?1) AS tests, (SELECT COUNT(*) FROM package_panel WHERE package_id = ?1) AS panels',
    [pack.package_id],
  )
  assert.deepEqual(members, [{ tests: 2, panels: 1 }])

  // Sex filter counts: Any, Both and empty are universal.
  for (const [filter, count] of [['All', 5], ['Any', 3], ['Male', 1], ['Female', 1]]) {
    assert.match(await page.locator(`[data-pill=${filter}]`).innerText(), new RegExp(`\\(${count}\\)$`))
  }
  await page.locator('[data-pill=Any]').click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=package-table] .el-table__body tr').length <= 3)
  assert.equal(await page.locator('[data-test=package-table] .el-table__body tr').count(), 3)
  await page.locator('[data-pill=All]').click()

  // The rate list's package list names its contents.
  await open('/RateList')
  await page.getByRole('button', { name: /^Lab/ }).click()
  await page.getByRole('button', { name: /^Package/ }).click()
  await page.locator('[data-test=rate-crumbs]', { hasText: 'package' }).waitFor()
  await pageIdle(page)
  await page.locator('input[data-test=rate-name]').first().waitFor()
  await page.getByPlaceholder('Search by name').fill('Wellness A')
  const contents = page.locator('[data-test=rate-table] .el-table__body tr').first().locator('[data-test=package-data]')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=rate-table] .el-table__body tr').length === 1)
  const text = await contents.innerText()
  const [testLine, panelLine, countLine] = text.split('\n')
  assert.deepEqual(testLine.replace('Tests: ', '').split(',').sort(), tests.map((t) => t.test_name).sort())
  assert.equal(panelLine, `Panels: ${panel.panel_name}`)
  assert.equal(countLine, '2 tests, 1 panels')

  // Delete: the short question for a package never booked.
  await open('/Packages')
  await page.locator('input[data-test=package-search]').fill('Wellness A')
  await page.locator('[data-test=delete-package]').first().click()
  const box = page.locator('.el-message-box')
  await box.waitFor()
  assert.equal((await box.locator('.el-message-box__message').innerText()).trim(), 'Are you sure you want to delete package "Wellness A"?')
  await box.getByRole('button', { name: 'Delete Permanently' }).click()
  await waitForToast(page, 'Package "Wellness A" deleted successfully.')
  const left = await db.select(
    `SELECT (SELECT COUNT(*) FROM package WHERE package_id = ?1) + (SELECT COUNT(*) FROM package_test WHERE package_id = ?1)
          + (SELECT COUNT(*) FROM package_panel WHERE package_id = ?1) + (SELECT COUNT(*) FROM rate_package WHERE package_id = ?1)
          + (SELECT COUNT(*) FROM rate WHERE rateid = ?2) AS n`,
    [pack.package_id, pack.rateid],
  )
  assert.deepEqual(left, [{ n: 0 }])
})
