// The category page in the running page on a real database: add, rename, duplicates, the
// in-use refusal, deletion, and the display order by arrows and by dragging.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, launchBrowser, pageIdle, pageSettled, waitForToast } from '../support.mjs'
import { closeMessageBox, dragRow, messageBox, open, signedInCatalogue, waitForRows } from './catalogue-support.mjs'

let browser, host, page, db
const guard = keepFailureEvidence('categories', () => page)

before(guard('before', async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInCatalogue(browser))
  await open(page, '/CategoryView', 'Organize diagnostic tests and panels')
}))

after(() => closeRoad({ db, browser, host }))

const stored = () => db.select('SELECT catid, orderid, catname FROM categories ORDER BY orderid, catid')
const shownNames = () => page.locator('.el-table__body tr td:nth-child(3)').allInnerTexts()
const row = (name) => page.locator('.el-table__body tr', { has: page.locator('td:nth-child(3)', { hasText: new RegExp(`^${name}$`) }) })
const nameField = () => page.locator('.category-name input')

// The list as the table stands: every change reloads it, and a road reads or drags it only
// once that reload is drawn.
async function listDrawn() {
  const names = (await stored()).map((c) => c.catname)
  await page.waitForFunction(
    (names) =>
      [...document.querySelectorAll('.el-table__body tr td:nth-child(3)')].map((td) => td.innerText.trim()).join('\n') === names.join('\n'),
    names,
  )
  await pageIdle(page)
}

async function typeName(name) {
  await nameField().fill(name)
}

test('adds a category trimmed at the next position, warns of a duplicate name, and Cancel writes nothing', async () => {
  const highest = Math.max(...(await stored()).map((c) => c.orderid))
  await page.getByRole('button', { name: 'Add New Category' }).click()
  await typeName('  E2E SEROLOGY  ')
  await page.getByRole('button', { name: 'Create Category' }).click()
  await waitForToast(page, "Category 'E2E SEROLOGY' created successfully")
  const [added] = await db.select("SELECT orderid FROM categories WHERE catname = 'E2E SEROLOGY'")
  assert.equal(added.orderid, highest + 1)

  await page.getByRole('button', { name: 'Add New Category' }).click()
  await typeName(' e2e serology')
  await page.getByText('A category with this name already exists.').waitFor()
  await nameField().press('Enter')
  await waitForToast(page, 'A category with this name already exists. Please choose a distinct name.')
  await typeName('   ')
  assert.equal(await page.getByRole('button', { name: 'Create Category' }).isDisabled(), true)
  await nameField().press('Enter')
  await waitForToast(page, 'Please enter a valid category name')
  // A name that could be saved, then Cancel: nothing is written, also once the page has settled.
  await typeName('E2E Never Kept')
  await page.getByRole('button', { name: 'Cancel' }).click()
  await nameField().waitFor({ state: 'detached' })
  await pageSettled(page)
  assert.deepEqual(
    await db.select("SELECT catname FROM categories WHERE LOWER(TRIM(catname)) IN ('e2e serology', 'e2e never kept')"),
    [{ catname: 'E2E SEROLOGY' }],
  )
})

test('renames a category, its own name in other letter case allowed', async () => {
  await listDrawn()
  await row('E2E SEROLOGY').getByRole('button', { name: 'Edit' }).click()
  await page.getByText('Update Category Details').waitFor()
  await typeName('E2E Serology')
  await page.getByRole('button', { name: 'Save Changes' }).click()
  await waitForToast(page, "Category 'E2E Serology' updated successfully")
  assert.equal((await db.select("SELECT COUNT(*) AS n FROM categories WHERE catname = 'E2E Serology'"))[0].n, 1)
})

test('refuses to delete a category in use, with the counts, and deletes an unused one', async () => {
  const [{ catid }] = await db.select("SELECT catid FROM categories WHERE catname = 'E2E Serology'")
  await db.execute("INSERT INTO tests (test_name, catid) VALUES ('E2E t1', ?), ('E2E t2', ?)", [catid, catid])
  await db.execute("INSERT INTO panel (panel_name, catid) VALUES ('E2E p1', ?)", [catid])
  await page.getByRole('button', { name: 'Refresh' }).click()
  await row('E2E Serology').locator('td', { hasText: '2 Tests' }).waitFor()
  await row('E2E Serology').getByRole('button', { name: 'Delete' }).click()
  const refusal = await messageBox(page)
  assert.equal(refusal.title, 'Category In Use')
  assert.equal(
    refusal.text,
    'Cannot delete "E2E Serology" because it is currently linked to 2 test(s) and 1 panel(s).\n\nPlease reassign or delete the associated tests/panels before removing this category.',
  )
  await closeMessageBox(page, 'Understand')

  // Unused when the page loaded it, taken by a panel since: counted again at the delete.
  await db.execute("DELETE FROM tests WHERE test_name IN ('E2E t1', 'E2E t2')")
  await db.execute("DELETE FROM panel WHERE panel_name = 'E2E p1'")
  await page.getByRole('button', { name: 'Refresh' }).click()
  await row('E2E Serology').getByText('Unassigned').waitFor()
  await db.execute("INSERT INTO panel (panel_name, catid) VALUES ('E2E p2', ?)", [catid])
  await row('E2E Serology').getByRole('button', { name: 'Delete' }).click()
  const question = await messageBox(page)
  assert.equal(question.title, 'Confirm Deletion')
  assert.equal(question.text, 'Are you sure you want to delete the category "E2E Serology"? This action cannot be undone.')
  // The refusal follows the question at once.
  await page.locator('.el-message-box:visible').getByRole('button', { name: 'Yes, Delete' }).click()
  await page.locator('.el-message-box:visible .el-message-box__title', { hasText: 'Category In Use' }).waitFor()
  await closeMessageBox(page, 'Understand')
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM categories WHERE catid = ?', [catid]))[0].n, 1)

  await db.execute("DELETE FROM panel WHERE panel_name = 'E2E p2'")
  await page.getByRole('button', { name: 'Refresh' }).click()
  await row('E2E Serology').getByText('Unassigned').waitFor()
  await row('E2E Serology').getByRole('button', { name: 'Delete' }).click()
  await messageBox(page)
  await closeMessageBox(page, 'Yes, Delete')
  await waitForToast(page, 'Category "E2E Serology" deleted successfully')
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM categories WHERE catid = ?', [catid]))[0].n, 0)
})

test('arrows and dragging reorder the categories, writing positions 1..n', async () => {
  await listDrawn()
  const before = await shownNames()
  const rows = page.locator('.el-table__body tr')
  const states = async (button) => rows.locator(button).evaluateAll((list) => list.map((b) => b.disabled))
  assert.deepEqual(await states('.move-up'), before.map((_, i) => i === 0))
  assert.deepEqual(await states('.move-down'), before.map((_, i) => i === before.length - 1))
  await page.locator('.el-table__body .move-down').first().click()
  await waitForToast(page, 'Category order updated')
  const swapped = [before[1], before[0], ...before.slice(2)]
  await waitForRows(db, 'SELECT catname FROM categories ORDER BY orderid, catid', [], (rows) => rows.map((r) => r.catname).join() === swapped.join())
  assert.deepEqual((await stored()).map((c) => c.orderid), swapped.map((_, i) => i + 1))
  await listDrawn()

  await dragRow(page.locator('.el-table__body .drag-handle.active'), 0, 2)
  await waitForToast(page, 'Category order updated successfully')
  const dragged = [swapped[1], swapped[2], swapped[0], ...swapped.slice(3)]
  await waitForRows(db, 'SELECT catname FROM categories ORDER BY orderid, catid', [], (rows) => rows.map((r) => r.catname).join() === dragged.join())
  await listDrawn()
  assert.deepEqual(await shownNames(), dragged)

  await page.getByPlaceholder('Search categories by name...').fill('   ')
  await page.getByText('Reordering disabled during active search filter').waitFor()
  assert.equal(await page.locator('.el-table__body .move-up').count(), 0)
  await page.getByPlaceholder('Search categories by name...').fill('')
})
