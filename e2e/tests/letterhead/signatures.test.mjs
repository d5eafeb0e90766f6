// The department signatures page in the running page: a new signature with its image, Edit,
// Remove and the refusal to save without an image, and the page closed to an employee.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, closeRoad, launchBrowser, screenshot, signInAs, signOut, waitForToast, waitUntil } from '../support.mjs'
import { drawnImage, open, signedInAdmin } from './letterhead-support.mjs'

let browser, host, page, db, data

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, data } = await signedInAdmin(browser))
  await open(page, '/signatures/usg', 'USG Doctor Signatures')
})

after(() => closeRoad({ db, browser, host }))

const dialog = () => page.locator('.el-dialog:visible')
const stored = () => db.select("SELECT * FROM usgxraysignature WHERE labtype = 'usg'")

test('a new signature with an image is saved and listed', async () => {
  await page.getByText("No signatures configured yet. Click 'New Signature' to add one.").waitFor()
  await page.getByRole('button', { name: 'New Signature' }).click()
  await dialog().getByText('Configure USG Doctor Signature').waitFor()
  await dialog().getByRole('button', { name: 'Save' }).click()
  await dialog().locator('.el-form-item__error', { hasText: 'Required' }).nth(1).waitFor()
  assert.equal(await dialog().locator('.el-form-item__error').count(), 2)

  await dialog().getByPlaceholder('Enter name').fill('Dr. Meera Rao')
  await dialog().getByPlaceholder('Enter signature text').fill('MD Radiology\nReg. 4411')
  const jpeg = await drawnImage(page, { width: 240, height: 80, type: 'image/jpeg' })
  await dialog().locator('input[type=file]').setInputFiles({ name: 'sign.jpg', mimeType: 'image/jpeg', buffer: jpeg })
  await dialog().getByText('Click to change').waitFor({ state: 'attached' })
  await screenshot(page, 'signature-dialog', { folder: 'letterhead' })
  await dialog().getByRole('button', { name: 'Save' }).click()
  await waitForToast(page, 'Signature saved successfully')
  await page.locator('.el-dialog').first().waitFor({ state: 'hidden' })

  const [row] = await stored()
  assert.match(String(row.signatureimageid), /^[1-9]\d{9}$/)
  assert.equal(readFileSync(path.join(data, 'signatures', `${row.signatureimageid}.png`)).equals(jpeg), true)
  await page.locator('img[alt="Doctor Signature"]').waitFor()
  await page.locator('.table-card .el-loading-mask').waitFor({ state: 'detached' })
  assert.equal(await page.locator('[data-test=signature-count]').innerText(), '1 Signature')
  assert.equal(await page.locator('.signature-text').innerText(), 'MD Radiology\nReg. 4411')
  await screenshot(page, 'signatures-page', { folder: 'letterhead' })
})

test('after Remove the name and text stay and Save asks for an image', async () => {
  const [before] = await stored()
  await page.getByRole('button', { name: 'Edit' }).click()
  await dialog().getByText('Edit USG Doctor Signature').waitFor()
  await dialog().getByRole('button', { name: 'Remove' }).click()
  await waitForToast(page, 'Signature removed')
  assert.equal(await dialog().getByPlaceholder('Enter name').inputValue(), 'Dr. Meera Rao')
  await dialog().getByText('Choose file').waitFor()
  await dialog().getByRole('button', { name: 'Save' }).click()
  await waitForToast(page, 'Please upload signature image')
  assert.equal(existsSync(path.join(data, 'signatures', `${before.signatureimageid}.png`)), false)
  assert.deepEqual(await stored(), [{ ...before, signatureimageid: null }])
  await page.keyboard.press('Escape')
  await open(page, '/signatures/xray', 'XRAY Doctor Signatures')
  await page.getByText("No signatures configured yet. Click 'New Signature' to add one.").waitFor()
  await open(page, '/signatures/usg', 'USG Doctor Signatures')
  await page.getByText('No image uploaded').waitFor()
})

test('an employee without can_manage_centre is refused the page', async () => {
  await addUser(db, { username: 'clerk', password: 'clerk-pass-1', permissions: { can_edit_rates: true } })
  await signOut(page)
  await signInAs(page, 'clerk', 'clerk-pass-1')
  await page.evaluate(() => (window.location.hash = '#/signatures/usg'))
  await waitForToast(page, 'Access denied: Administrator privileges required.')
  await waitUntil(() => page.evaluate(() => window.location.hash === '#/'), Boolean, 'back on the dashboard')
  assert.equal(await page.getByText('USG Doctor Signatures').count(), 0)
})
