// The signing doctors' form in the running page: an image stored byte for byte, removing an
// image whose file is gone, names saved, and the master switch of the signature block.
import assert from 'node:assert/strict'
import { existsSync, readFileSync, rmSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { closeRoad, launchBrowser, screenshot, waitForToast, waitUntil } from '../support.mjs'
import { drawnImage, open, signedInAdmin } from './letterhead-support.mjs'

let browser, host, page, db, data

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, data } = await signedInAdmin(browser))
  await open(page, '/SignDoctor', 'Left Doctor (Doctor 1)')
})

after(() => closeRoad({ db, browser, host }))

const left = () => page.locator('[data-test=left-doctor]')
const leftFile = () => path.join(data, 'images', 'left_doc_sign.jpg')

test('a PNG as the left image is stored byte for byte as left_doc_sign.jpg; a text file is refused', async () => {
  await left().locator('input[type=file]').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('no') })
  await waitForToast(page, 'Please select a valid image file')
  assert.equal(existsSync(leftFile()), false)

  const png = await drawnImage(page, { width: 200, height: 90, type: 'image/png' })
  await left().locator('input[type=file]').setInputFiles({ name: 'sign.png', mimeType: 'image/png', buffer: png })
  await waitForToast(page, 'left image saved to AppData!')
  assert.equal(readFileSync(leftFile()).equals(png), true)
  await left().getByText('Digital Signature Active').waitFor()
  assert.equal(await left().locator('.upload-preview img').getAttribute('src'), `data:image/jpeg;base64,${png.toString('base64')}`)
})

test('names and qualifications are saved trimmed in row 1', async () => {
  await left().getByPlaceholder('e.g. Lab Technician / Authorized Signatory').fill('  Ravi Kumar ')
  await left().getByPlaceholder('Leave blank if not needed on report').fill('DMLT')
  await left().getByRole('button', { name: 'Save Name & Qualification' }).click()
  await waitForToast(page, 'Names & degrees saved successfully!')
  const rows = await db.select('SELECT * FROM sign_doctor')
  assert.deepEqual(rows.map((r) => [r.sdno, r.doc_name_1, r.doc_degree_1]), [[1, 'Ravi Kumar', 'DMLT']])
  await page.getByText('Show Left Doctor (  Ravi Kumar )').waitFor()
  await screenshot(page, 'doctors-form', { folder: 'letterhead' })
})

test('removing the left image after its file was deleted says so after the first message', async () => {
  rmSync(leftFile())
  await left().getByRole('button', { name: 'Remove Left Image' }).click()
  await waitForToast(page, 'Left image removed successfully')
  await waitForToast(page, 'left image file does not exist!')
  assert.equal(await page.locator('.el-message--warning', { hasText: 'left image file does not exist!' }).count(), 1)
})

test('the master switch off disables the other controls and hides the preview', async () => {
  await page.locator('[data-test=master-switch]').click()
  await waitForToast(page, 'Signature display settings updated')
  await page.getByText('Doctor signatures section is currently hidden on reports.').waitFor()
  await page.getByText('Signatures Hidden').waitFor()
  const boxes = page.locator('.display-card .el-checkbox')
  assert.equal(await boxes.count(), 4)
  for (let i = 0; i < 4; i++) assert.match(await boxes.nth(i).getAttribute('class'), /is-disabled/)
  assert.match(await page.locator('.height-slider .el-slider__runway').getAttribute('class'), /is-disabled/)
  assert.equal(await page.locator('.preview-table').count(), 0)
  const settings = await waitUntil(() => {
    const file = path.join(data, 'user-settings.json')
    return existsSync(file) && JSON.parse(readFileSync(file, 'utf8'))
  }, Boolean, 'the settings file')
  assert.equal(settings.showDoctorSignatures, false)
  await screenshot(page, 'doctors-form-hidden', { folder: 'letterhead' })
})
