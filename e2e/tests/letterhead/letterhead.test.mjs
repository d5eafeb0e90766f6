// The letterhead settings page in the running page: refused files, a JPEG stored as a PNG of
// its own size in place of the older files, and template PDFs with and without the image.
import assert from 'node:assert/strict'
import { existsSync, readFileSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { closeRoad, launchBrowser, screenshot, waitForToast, waitUntil } from '../support.mjs'
import { drawnImage, open, pdfPixel, pngSize, signedInAdmin } from './letterhead-support.mjs'

let browser, host, page, db, data, downloads

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, data, downloads } = await signedInAdmin(browser))
  await open(page, '/Letterhead', 'Letterhead Settings')
})

after(() => closeRoad({ db, browser, host }))

const folder = () => path.join(data, 'bgimage')
const files = () => (existsSync(folder()) ? readdirSync(folder()).sort() : [])
const upload = (file) => page.locator('.upload-box input[type=file]').setInputFiles(file)

async function templatePdf(name) {
  await host.invoke('createpdftemplate', { content: '<p>Findings</p>', header: '<p>Header</p>', footer: '', fileName: name })
  return path.join(downloads, name)
}

test('refuses a text file and a file of exactly 2 MiB with their texts, and writes nothing', async () => {
  await waitUntil(() => existsSync(folder()), Boolean, 'the letterhead folder made on loading')
  await upload({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not an image') })
  await waitForToast(page, 'Please upload an image file!')
  await upload({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(2 * 1024 * 1024) })
  await waitForToast(page, 'Image size must be less than 2MB!')
  assert.deepEqual(files(), [])
  assert.equal(await page.getByText('No file chosen (optional)').isVisible(), true)
})

test('a JPEG becomes the only letterhead file, a PNG of the same pixel size, shown in the preview', async () => {
  writeFileSync(path.join(folder(), 'bg_letterpad.jpg'), 'older image')
  writeFileSync(path.join(folder(), 'bg_letterpad.jpeg'), 'oldest image')
  const jpeg = await drawnImage(page, { width: 420, height: 594, type: 'image/jpeg' })
  assert.equal(jpeg[0], 0xff)
  await upload({ name: 'letterhead.jpg', mimeType: 'image/jpeg', buffer: jpeg })
  await waitForToast(page, 'Letterhead image saved successfully')
  await waitUntil(() => files().includes('letterhead_config.json'), Boolean, 'the configuration written after the image')
  assert.deepEqual(files(), ['bg_letterpad.png', 'letterhead_config.json'])
  const png = readFileSync(path.join(folder(), 'bg_letterpad.png'))
  assert.deepEqual(pngSize(png), { width: 420, height: 594 })
  const background = await page.locator('[data-test=letterhead-sheet]').evaluate((sheet) => sheet.style.backgroundImage)
  assert.equal(background, `url("data:image/png;base64,${png.toString('base64')}")`)
  await page.getByText('letterhead.jpg').waitFor()
  await screenshot(page, 'letterhead-with-image', { folder: 'letterhead' })

  const pdf = await templatePdf('with-image.pdf')
  const [r, g, b] = pdfPixel(pdf, 10, 10)
  assert.ok(r > 200 && g < 80 && b < 80, `red letterhead under the page, got ${[r, g, b]}`)
})

test('after Clear Letterhead Image the configuration stays and a template PDF has no background', async () => {
  const config = readFileSync(path.join(folder(), 'letterhead_config.json'), 'utf8')
  await page.getByRole('button', { name: 'Clear Letterhead Image' }).click()
  await waitForToast(page, 'Letterhead image removed')
  assert.deepEqual(files(), ['letterhead_config.json'])
  assert.equal(readFileSync(path.join(folder(), 'letterhead_config.json'), 'utf8'), config)
  assert.equal(await page.locator('[data-test=letterhead-sheet]').evaluate((sheet) => sheet.style.backgroundImage), '')

  const pdf = await templatePdf('cleared.pdf')
  assert.deepEqual(pdfPixel(pdf, 10, 10), [255, 255, 255])
})

test('the update button writes the heights set with the number fields', async () => {
  const header = page.locator('.height-row').first().locator('.el-input-number input')
  await header.fill('35')
  await header.press('Enter')
  await page.getByRole('button', { name: 'Update Header & Footer' }).click()
  await waitForToast(page, 'Letterhead settings updated and saved!')
  const saved = JSON.parse(readFileSync(path.join(folder(), 'letterhead_config.json'), 'utf8'))
  assert.equal(saved.headerHeight, 35)
  const band = await page.locator('.header-band').evaluate((el) => el.style.height)
  assert.equal(band, '35mm')
})
