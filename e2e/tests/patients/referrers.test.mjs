// The referrer page: the self-referral row, the pager past 15 rows, the date warnings, an add
// and an edit each saved once, and an empty `active` read both ways.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, forgetToasts, keepFailureEvidence, launchBrowser, screenshot, waitForToast, signInAs } from '../support.mjs'
import { counter, loadedPast, openRoute, patientHost } from './patients-support.mjs'

let browser, host, page, db, blank
keepFailureEvidence('referrers', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await patientHost(browser))
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openRoute(page, '/referrer')
  await loadedPast(page, '.referrer-page', 'data-searches', 0)
})

after(() => closeRoad({ db, browser, host }))

const rows = () => page.locator('[data-test=referrer-table] .el-table__body tr')
async function searched(action) {
  const before = await counter(page, '.referrer-page', 'data-searches')
  await action()
  await loadedPast(page, '.referrer-page', 'data-searches', before)
}

test('the list starts with "Self" and pages past 15 rows', async () => {
  assert.equal(await rows().count(), 1)
  assert.match(await rows().first().innerText(), /Mr\. Self/)
  assert.equal(await page.locator('[data-test=referrer-count]').innerText(), '1 Doctor')
  assert.equal(await page.locator('[data-test=referrer-pager]').count(), 0)
  for (let n = 1; n <= 14; n++) {
    await db.execute("INSERT INTO referrer (ref_title, ref_first_name, active, reg_date) VALUES ('Dr.', ?, 'true', ?)", [`Doc${n}`, Date.now()])
  }
  ;[, blank] = await db.execute("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, active, reg_date) VALUES ('', 'Blank', 'Active', '', 0)")
  await searched(() => page.locator('[data-test=ref-search]').click())
  assert.equal(await rows().count(), 15)
  await page.locator('[data-test=referrer-pager]').waitFor()
  assert.match(await page.locator('[data-test=referrer-pager]').innerText(), /Total 16/)
  await screenshot(page, 'referrers')
})

test('a From day after the To day clears To, and the other way round', async () => {
  await page.locator('[data-test=toggle-dates]').click()
  const pick = async (which, day) => {
    await page.locator(`input[placeholder="${which === 'from' ? 'From date' : 'To date'}"]`).fill(day)
    await page.keyboard.press('Enter')
  }
  const today = new Date()
  const dd = (d) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`
  const yesterday = new Date(today.getTime() - 86_400_000)
  await forgetToasts(page)
  await pick('to', dd(yesterday))
  await pick('from', dd(today))
  await waitForToast(page, 'From date cannot be later than To date')
  assert.equal(await page.locator('input[placeholder="To date"]').inputValue(), '')
  await pick('to', dd(yesterday))
  await waitForToast(page, 'To date cannot be earlier than From date')
  assert.equal(await page.locator('input[placeholder="From date"]').inputValue(), '')
  await searched(() => page.locator('[data-test=ref-reset]').click())
})

test('an add is saved once and closes the dialog', async () => {
  await page.locator('[data-test=add-referrer]').click()
  const dialog = page.locator('.el-dialog', { hasText: 'Add New Doctor / Referrer' })
  // The label carries its own mark; the form kit adds none beside it.
  const label = dialog.locator('.el-form-item', { has: page.locator('[data-test=referrer-first-name]') }).locator('label')
  const shown = await label.evaluate((element) => {
    const mark = getComputedStyle(element, '::before').content
    return `${mark === 'none' || mark === 'normal' ? '' : mark.replace(/"/g, '')}${element.textContent}`.trim()
  })
  assert.equal(shown, '* First Name')
  await dialog.locator('[data-test=referrer-save]').click()
  await dialog.getByText('Please input first name').waitFor()
  await dialog.locator('input[data-test=referrer-first-name]').fill('Meera')
  await searched(() => dialog.locator('[data-test=referrer-save]').dblclick())
  await waitForToast(page, 'Referrer added successfully!')
  await dialog.waitFor({ state: 'hidden' })
  const added = await db.select("SELECT ref_title, active FROM referrer WHERE ref_first_name = 'Meera'")
  assert.deepEqual(added, [{ ref_title: 'Dr.', active: 'true' }])
})

test('an empty active is listed Active but opens unticked, and an edit is saved once', async () => {
  await db.execute('CREATE TABLE referrer_updates (n INTEGER)')
  await db.execute('CREATE TRIGGER count_referrer_updates AFTER UPDATE ON referrer BEGIN INSERT INTO referrer_updates VALUES (1); END')
  await page.locator('input[placeholder="First name..."]').fill('blank')
  await searched(() => page.keyboard.press('Enter'))
  assert.equal(await rows().count(), 1)
  const row = rows().filter({ hasText: 'Blank Active' })
  assert.match(await row.locator('[data-test=referrer-status]').innerText(), /Active/)
  await row.getByRole('button', { name: 'Edit' }).click()
  const dialog = page.locator('.el-dialog', { hasText: 'Edit Doctor / Referrer' })
  await dialog.locator('[data-test=referrer-form][data-loaded=true]').waitFor()
  assert.equal(await dialog.getByRole('checkbox', { name: 'Active' }).isChecked(), false)
  assert.equal((await dialog.locator('.el-select').first().innerText()).trim(), 'Dr.')
  await dialog.locator('input[data-test=referrer-last-name]').fill('Edited')
  await searched(() => dialog.locator('[data-test=referrer-save]').click())
  await waitForToast(page, 'Referrer updated')
  await dialog.waitFor({ state: 'hidden' })
  assert.deepEqual(await db.select('SELECT COUNT(*) AS n FROM referrer_updates'), [{ n: 1 }])
  const [saved] = await db.select('SELECT ref_title, ref_last_name, active FROM referrer WHERE referrer_id = ?', [blank])
  assert.deepEqual(saved, { ref_title: 'Dr.', ref_last_name: 'Edited', active: 'false' })
  const log = await db.select('SELECT ref_old_name, ref_new_name, ref_first_last FROM activity_referrer WHERE referrer_id = ?', [blank])
  assert.deepEqual(log, [{ ref_old_name: 'Active', ref_new_name: 'Edited', ref_first_last: 'last' }])
})
