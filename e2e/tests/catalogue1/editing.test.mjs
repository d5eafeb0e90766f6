// Editing faults seen in the running page: a single-parameter test without a unit edited again
// and again, the category name field's focus, the rich-text toolbar and the older lab page's menu.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { choose, closeRoad, launchBrowser, screenshot, waitForToast } from '../support.mjs'
import { field, open, signedInCatalogue } from './catalogue-support.mjs'

let browser, host, page, db, category

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInCatalogue(browser))
  ;[category] = await db.select('SELECT catid, catname FROM categories ORDER BY orderid, catid LIMIT 1')
})

after(() => closeRoad({ db, browser, host }))

// Each toolbar button shows its icon and no word; the toolbar takes at most two rows.
async function checkToolbar(editor, what) {
  await editor.locator('.jodit-toolbar__box .jodit-toolbar-button').first().waitFor()
  const buttons = await editor.locator('.jodit-toolbar__box .jodit-toolbar-button').evaluateAll((list) =>
    list.map((b) => ({
      name: b.getAttribute('ref') ?? b.className,
      text: b.querySelector('.jodit-toolbar-button__text')?.textContent.trim() ?? '',
      icon: b.querySelector('svg') !== null,
      top: Math.round(b.getBoundingClientRect().top),
    })),
  )
  assert.deepEqual(buttons.filter((b) => b.text !== '' || !b.icon), [], `${what}: buttons without an icon or with a text label`)
  const rows = new Set(buttons.map((b) => b.top))
  assert.ok(rows.size <= 2, `${what}: the toolbar takes ${rows.size} rows`)
}

test('a single-parameter test saved without a unit: shown with its parameter, edited twice, one parameter row', async () => {
  await open(page, '/testDatabase', 'Pathology Test Database')
  await page.getByRole('button', { name: 'Add New Test' }).click()
  await page.locator('.type-card', { hasText: 'Single Parameter' }).click()
  await field(page, 'Test name').locator('input').fill('Unitless Check')
  await field(page, 'Short name').locator('input').fill('UC')
  await choose(page, field(page, 'Category'), category.catname)
  await page.locator('.all-tests-page .jodit-toolbar__box').first().scrollIntoViewIfNeeded()
  await screenshot(page, 'test-editor-toolbar', { folder: 'catalogue1', fullPage: false })
  await checkToolbar(page.locator('.all-tests-page'), 'the test editor')
  await page.getByRole('button', { name: 'Create Test' }).click()
  await page.getByRole('heading', { name: 'Unitless Check (UC)' }).waitFor()
  const [test] = await db.select("SELECT testid FROM tests WHERE test_name = 'Unitless Check'")
  const stored = () => db.select('SELECT paramid, orderid, unitid FROM parameters WHERE testid = ?', [test.testid])
  const [param] = await stored()
  assert.equal(param.unitid, null)

  for (const [from, fee] of [['view', '120'], ['list', '140']]) {
    // The view shows the parameter and its ranges button.
    await page.getByRole('button', { name: 'Edit Normal Values' }).waitFor()
    if (from === 'view') {
      await page.getByRole('button', { name: 'Edit Test' }).click()
    } else {
      await open(page, '/testDatabase', 'Pathology Test Database')
      await page.getByPlaceholder('Search by Test Name, Short Name, Category, Method, Instrument...').fill('Unitless Check')
      await page.locator('.el-table__row', { hasText: 'Unitless Check' }).getByRole('button', { name: 'Edit' }).click()
    }
    await page.getByText('Editing laboratory test').waitFor()
    await field(page, 'Price').locator('input').fill(fee)
    await page.getByRole('button', { name: 'Update Test' }).click()
    await page.waitForFunction(() => location.hash === '#/viewTest')
    await page.getByRole('heading', { name: 'Unitless Check (UC)' }).waitFor()
    assert.deepEqual(await stored(), [{ paramid: param.paramid, orderid: 1, unitid: null }], `after the edit from the ${from}`)
    assert.equal((await db.select('SELECT fee FROM tests WHERE testid = ?', [test.testid]))[0].fee, Number(fee))
  }
})

test('the category dialog puts the cursor in its name field, so keys typed at once count', async () => {
  await open(page, '/CategoryView', 'Add New Category')
  await page.getByRole('button', { name: 'Add New Category' }).click()
  const name = page.locator('.el-dialog input.el-input__inner').first()
  await page.waitForFunction(() => document.activeElement?.closest('.category-name') !== null)
  await page.keyboard.type('FOCUS CHECK')
  assert.equal(await name.inputValue(), 'FOCUS CHECK')
  await page.getByRole('button', { name: 'Create Category' }).click()
  await waitForToast(page, "Category 'FOCUS CHECK' created successfully")
})

test('the panel dialog: its toolbar shows icons in at most two rows', async () => {
  await open(page, '/ShowAllPanel')
  await page.locator('[data-test=panel-list]').waitFor()
  await page.locator('[data-test=add-panel]').click()
  const editor = page.locator('[data-test=panel-editor]')
  await editor.locator('.jodit-toolbar__box').waitFor()
  await screenshot(page, 'panel-dialog', { folder: 'catalogue1', fullPage: false })
  await checkToolbar(editor, 'the panel dialog')
  await page.keyboard.press('Escape')
})

test('/LabPage: every entry of its menu stays inside the menu column', async () => {
  await open(page, '/LabPage', 'LETTERHEAD AND E-SIGN')
  await screenshot(page, 'lab-page', { folder: 'catalogue1', fullPage: false })
  const overflowing = await page.locator('.lab-page .menu-column').evaluate((column) => {
    const right = column.getBoundingClientRect().right
    return [...column.querySelectorAll('.el-menu-item')]
      .filter((item) => item.scrollWidth > item.clientWidth + 1 || item.getBoundingClientRect().right > right + 1)
      .map((item) => item.textContent.trim())
  })
  assert.deepEqual(overflowing, [])
})
