// Grouped amounts typed into every money box of the catalogue are stored whole and shown with
// Indian grouping; the rate table fits its page at the window's width.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { choose, closeRoad, forgetToasts, launchBrowser, openChooser, screenshot, waitForToast } from '../support.mjs'
import { field, open, signedInCatalogue, waitForRows } from './catalogue-support.mjs'

let browser, host, page, db, category, tests

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInCatalogue(browser))
  ;[category] = await db.select('SELECT catid, catname FROM categories ORDER BY orderid, catid LIMIT 1')
  tests = await db.select("SELECT testid, test_name FROM tests WHERE test_name <> '' ORDER BY orderid, testid LIMIT 2")
})

after(() => closeRoad({ db, browser, host }))

async function pickAll(chooser, labels) {
  const list = await openChooser(page, chooser)
  for (const label of labels) await page.locator(`[id="${list}"] .el-select-dropdown__item`, { hasText: label }).first().click()
  await page.keyboard.press('Escape')
}

test('"1,250" in the rate list fee is 1250 for the rate and its test, shown as ₹1,250; the table fits at 1280 px', async () => {
  await open(page, '/RateList', 'Select a department')
  await page.getByRole('button', { name: /^Lab/ }).click()
  await page.getByRole('button', { name: /^Test/ }).click()
  const firstRow = page.locator('[data-test=rate-table] .el-table__body tr').first()
  await firstRow.waitFor()
  const name = await firstRow.locator('input[data-test=rate-name]').inputValue()
  const [target] = await db.select('SELECT rate.rateid, testid FROM rate JOIN rate_test USING (rateid) WHERE rate_test_name = ? LIMIT 1', [name])
  await firstRow.locator('input[data-test=rate-fee]').fill('1,250')
  await firstRow.locator('input[data-test=rate-share]').fill('1,00')
  await firstRow.locator('input[data-test=rate-name]').click()
  await waitForRows(db, 'SELECT rate, share_amount FROM rate WHERE rateid = ?', [target.rateid], (rows) => rows[0]?.rate === 1250 && rows[0]?.share_amount === 1)
  const [{ fee }] = await db.select('SELECT fee FROM tests WHERE testid = ?', [target.testid])
  assert.equal(fee, 1250)
  assert.equal(await firstRow.locator('input[data-test=rate-fee]').inputValue(), '1250')

  // A refused fee or share goes back to the stored value in its box; the rate stays as it was.
  for (const box of ['rate-fee', 'rate-share']) {
    for (const typed of ['−3', 'abc', '']) {
      await forgetToasts(page)
      await firstRow.locator(`input[data-test=${box}]`).fill(typed)
      await firstRow.locator('input[data-test=rate-name]').click()
      await waitForToast(page, 'Failed to update record')
      assert.deepEqual(
        [await firstRow.locator('input[data-test=rate-fee]').inputValue(), await firstRow.locator('input[data-test=rate-share]').inputValue()],
        ['1250', '1'],
        `${box} "${typed}"`,
      )
      assert.deepEqual(await db.select('SELECT rate, share_amount FROM rate WHERE rateid = ?', [target.rateid]), [{ rate: 1250, share_amount: 1 }])
    }
  }

  // Every column lies inside the page: the last one ends within the table's own box.
  const table = page.locator('[data-test=rate-table] .el-table')
  const last = page.locator('[data-test=rate-table] .el-table__header th', { hasText: 'Included tests' })
  const [tableBox, lastBox] = [await table.boundingBox(), await last.boundingBox()]
  assert.ok(lastBox.x + lastBox.width <= tableBox.x + tableBox.width + 1, `"Included tests" ends inside the table: ${JSON.stringify({ tableBox, lastBox })}`)
  const overflow = await page.locator('[data-test=rate-table] .el-table__body-wrapper .el-scrollbar__wrap').first().evaluate((w) => w.scrollWidth - w.clientWidth)
  assert.ok(overflow <= 1, `no sideways scrolling: ${overflow}`)
  // A name longer than its box ("BLOOD GROUP & Rh TYPING") shows whole in its tooltip.
  const cutNames = await page.locator('[data-test=rate-table] input[data-test=rate-name]').evaluateAll((inputs) =>
    inputs.filter((input) => input.scrollWidth > input.clientWidth + 1).map((input) => ({ name: input.value, tip: input.title })),
  )
  assert.ok(cutNames.length > 0, 'the catalogue has a rate name longer than its box')
  assert.deepEqual(cutNames.filter(({ name, tip }) => tip !== name), [])
  await screenshot(page, 'rate-list-1280', { folder: 'catalogue1', fullPage: false })

  await open(page, '/testDatabase', 'Pathology Test Database')
  const testName = (await db.select('SELECT test_name FROM tests WHERE testid = ?', [target.testid]))[0].test_name
  await page.locator('.el-table__row', { hasText: testName }).filter({ hasText: '₹1,250' }).first().waitFor()
})

test('"1,250" as the fee of a new test, a panel and a package is stored as 1250 and listed as ₹1,250', async () => {
  // The test editor.
  await open(page, '/testDatabase', 'Pathology Test Database')
  await page.getByRole('button', { name: 'Add New Test' }).click()
  await page.locator('.type-card', { hasText: 'Single Parameter' }).click()
  await field(page, 'Test name').locator('input').fill('Grouped Fee Test')
  await choose(page, field(page, 'Category'), category.catname)
  await field(page, 'Price').locator('input').fill('1,250')
  await page.getByRole('button', { name: 'Create Test' }).click()
  await page.waitForFunction(() => location.hash === '#/viewTest')
  const [created] = await db.select("SELECT testid, fee FROM tests WHERE test_name = 'Grouped Fee Test'")
  assert.equal(created.fee, 1250)
  const [ownRate] = await db.select('SELECT rate FROM rate JOIN rate_test USING (rateid) WHERE testid = ?', [created.testid])
  assert.equal(ownRate.rate, 1250)

  // The panel dialog.
  await open(page, '/ShowAllPanel')
  await page.locator('[data-test=panel-list]').waitFor()
  await page.locator('[data-test=add-panel]').click()
  const panelEditor = page.locator('[data-test=panel-editor]')
  await panelEditor.locator('input[data-test=panel-name]').fill('Grouped Fee Panel')
  await choose(page, field(panelEditor, 'Category'), category.catname)
  await panelEditor.locator('input[data-test=panel-fee]').fill('1,250')
  await pickAll(panelEditor.locator('[data-test=panel-tests]'), tests.map((t) => t.test_name))
  await panelEditor.locator('[data-test=panel-save]').click()
  await waitForToast(page, 'Panel "Grouped Fee Panel" created successfully.')
  const [panelRate] = await db.select(
    "SELECT rate FROM rate JOIN rate_panel USING (rateid) JOIN panel USING (panel_id) WHERE panel_name = 'Grouped Fee Panel'",
  )
  assert.equal(panelRate.rate, 1250)
  await page.locator('input[data-test=panel-search]').fill('Grouped Fee Panel')
  await page.locator('[data-test=panel-table] .el-table__body tr', { hasText: 'Grouped Fee Panel' }).locator('[data-test=panel-fee]', { hasText: '₹1,250' }).waitFor()

  // The package form.
  await open(page, '/Packages')
  await page.locator('[data-test=add-package]').click()
  const packageEditor = page.locator('[data-test=package-editor]')
  await packageEditor.locator('input[data-test=package-name]').fill('Grouped Fee Package')
  await packageEditor.locator('input[data-test=package-fee]').fill('1,250')
  await pickAll(packageEditor.locator('[data-test=package-tests]'), tests.map((t) => t.test_name))
  await packageEditor.locator('[data-test=package-save]').click()
  await waitForToast(page, 'Package created successfully.')
  const [packageRate] = await db.select(
    "SELECT rate FROM rate JOIN rate_package USING (rateid) JOIN package USING (package_id) WHERE package_name = 'Grouped Fee Package'",
  )
  assert.equal(packageRate.rate, 1250)
  await page.locator('[data-test=package-table] .el-table__body tr', { hasText: 'Grouped Fee Package' }).filter({ hasText: '₹1,250' }).waitFor()
})
