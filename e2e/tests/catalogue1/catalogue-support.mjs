// Helpers of the catalogue suites: a signed-in administrator on a fresh database, hash
// navigation, Element Plus choosers, message boxes and screenshots.
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { artifactDir } from '../support.mjs'
import { ADMIN, preparedHost, signIn } from '../frame/frame-support.mjs'

export async function signedInCatalogue(browser) {
  const prepared = await preparedHost(browser)
  await signIn(prepared.page, ADMIN.username, ADMIN.password())
  // Sign-in ends on the dashboard; a page opened before that would be replaced by it.
  await prepared.page.locator('.layout-wrapper').waitFor()
  await prepared.page.waitForFunction(() => window.location.hash === '#/')
  await prepared.page.locator('[data-test=not-built-yet], .main-content > *').first().waitFor()
  return prepared
}

export async function open(page, hashPath, ready) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), hashPath)
  if (ready) await page.getByText(ready).first().waitFor({ timeout: 15000 })
}

// The form item whose label is exactly `label`.
export function field(scope, label) {
  const page = typeof scope.page === 'function' ? scope.page() : scope
  const labelled = page.locator('.el-form-item__label', { hasText: new RegExp(`^\\s*${label}\\s*$`) })
  return scope.locator('.el-form-item').filter({ has: labelled })
}

// Opens a chooser and picks the visible option with exactly this text.
export async function choose(page, chooser, option) {
  await chooser.locator('.el-select__wrapper').click()
  // The option list of this chooser, not one of another that is still fading out.
  const list = await chooser.locator('input').first().getAttribute('aria-controls')
  await page.locator(`[id="${list}"] .el-select-dropdown__item`, { hasText: new RegExp(`^\\s*${escapeRegExp(option)}\\s*$`) }).first().click()
}

// Types into a filterable chooser and takes the first offer with Enter.
export async function typeInto(page, chooser, text) {
  await chooser.locator('.el-select__wrapper').click()
  await chooser.locator('input').pressSequentially(text)
  await page.keyboard.press('Enter')
}

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

export async function messageBox(page) {
  const box = page.locator('.el-message-box:visible')
  await box.waitFor()
  return {
    box,
    title: (await box.locator('.el-message-box__title').innerText()).trim(),
    text: (await box.locator('.el-message-box__message').innerText()).trim(),
    html: await box.locator('.el-message-box__message p, .el-message-box__message div').first().innerHTML(),
  }
}

export async function closeMessageBox(page, button) {
  await page.locator('.el-message-box:visible').getByRole('button', { name: button }).click()
  // A closed box fades out and may stay in the document hidden.
  await page.waitForFunction(() => ![...document.querySelectorAll('.el-message-box')].some((box) => box.checkVisibility()))
}

export async function screenshot(page, name) {
  const folder = path.join(artifactDir, 'catalogue1')
  mkdirSync(folder, { recursive: true })
  const file = path.join(folder, `${name}.png`)
  await page.screenshot({ path: file, fullPage: false })
  return file
}

export async function waitForRows(db, query, values, test, timeout = 10000) {
  const end = Date.now() + timeout
  for (;;) {
    const rows = await db.select(query, values)
    if (test(rows)) return rows
    if (Date.now() > end) throw new Error(`rows never matched: ${query} ${JSON.stringify(rows)}`)
    await new Promise((done) => setTimeout(done, 200))
  }
}

// Drags the row of handle `from` below the row of handle `to`, with the pointer, on screen.
export async function dragRow(handles, from, to) {
  const page = handles.page()
  await handles.nth(to).scrollIntoViewIfNeeded()
  await handles.nth(from).scrollIntoViewIfNeeded()
  const start = await handles.nth(from).boundingBox()
  const end = await handles.nth(to).boundingBox()
  const x = start.x + start.width / 2
  await page.mouse.move(x, start.y + start.height / 2)
  await page.mouse.down()
  await page.mouse.move(x, start.y + start.height / 2 + 5, { steps: 3 })
  await page.mouse.move(x, end.y + end.height / 2 + (to > from ? 10 : -10), { steps: 15 })
  await page.mouse.up()
}
