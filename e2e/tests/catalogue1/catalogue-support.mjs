// Helpers of the catalogue suites: a signed-in administrator on a fresh database, hash
// navigation, Element Plus choosers, message boxes and screenshots.
import { ADMIN, pageIdle, preparedHost, routeShown, signInAs, TIMEOUT, waitUntil } from '../support.mjs'

export async function signedInCatalogue(browser) {
  const prepared = await preparedHost(browser)
  await signInAs(prepared.page, ADMIN.username, ADMIN.password())
  return prepared
}

// Goes to `hashPath` and waits for the route, the text `ready` and the page's first load
// (no loading mask left), so a road never acts on a page that is about to be drawn again.
export async function open(page, hashPath, ready) {
  await page.evaluate((p) => (window.location.hash = `#${p}`), hashPath)
  await routeShown(page, hashPath)
  if (ready) await page.getByText(ready).first().waitFor()
  await pageIdle(page)
}

// The form item whose label is exactly `label`.
export function field(scope, label) {
  const page = typeof scope.page === 'function' ? scope.page() : scope
  const labelled = page.locator('.el-form-item__label', { hasText: new RegExp(`^\\s*${label}\\s*$`) })
  return scope.locator('.el-form-item').filter({ has: labelled })
}

// Types into a filterable chooser and takes the first offer with Enter.
export async function typeInto(page, chooser, text) {
  await chooser.locator('.el-select__wrapper').click()
  await chooser.locator('input').pressSequentially(text)
  await page.keyboard.press('Enter')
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

export async function waitForRows(db, query, values, test, timeout = TIMEOUT.rows) {
  return waitUntil(() => db.select(query, values), test, `rows of ${query}`, timeout)
}

// Drags the row of handle `from` below the row of handle `to`, with the pointer, on screen.
// The pointer goes straight to the screen, so first no loading overlay may cover the rows.
export async function dragRow(handles, from, to) {
  const page = handles.page()
  await pageIdle(page)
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
