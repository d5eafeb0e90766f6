// The sign-in form on a first start: what is typed while the database is still being prepared
// stays in the field it was typed in, the focus stays where the user put it, a sign-in asked for
// meanwhile waits for the database, and a field's failure message goes as soon as its value passes.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, holdCalls, keepFailureEvidence, launchBrowser, startHost } from '../support.mjs'

let browser, host, page
keepFailureEvidence('sign-in-form', () => page)

before(async () => {
  browser = await launchBrowser()
  host = await startHost()
  page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
})

after(() => closeRoad({ browser, host }))

const field = (placeholder) => page.getByPlaceholder(placeholder, { exact: true })
// A user's click in the middle of the field, on whatever lies on top of it.
async function clickInto(placeholder) {
  const box = await field(placeholder).boundingBox()
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2)
}
const focusedField = () => page.evaluate(() => document.activeElement?.getAttribute('placeholder') ?? document.activeElement?.tagName)

test('typing while the database is prepared keeps every character in its field and the focus where it was; a sign-in waits for it', async () => {
  // The database's migrations wait: the form is drawn and takes typing meanwhile.
  const held = await holdCalls(page, /app_migrations/)
  await page.goto(host.url)
  await held.seen
  await page.getByRole('button', { name: 'Preparing database...' }).waitFor()
  // Only a sign-in under way spins: a spinner turning through the preparation would keep the
  // web view holding the layer it is animated on.
  const spinner = page.locator('button.sign-in .el-icon.is-loading')
  assert.equal(await spinner.count(), 0)
  await clickInto('Username')
  await page.keyboard.type('quarvel', { delay: 20 })
  await clickInto('Password')
  await page.keyboard.type('secret1', { delay: 20 })
  assert.equal(await focusedField(), 'Password')
  // A sign-in asked for now waits: the account is not checked before the database is ready,
  // and the fields keep what was typed and the focus meanwhile.
  await page.keyboard.press('Enter')
  await page.locator('button.sign-in.is-disabled', { hasText: 'Preparing database...' }).waitFor()
  await spinner.waitFor()
  assert.equal(await page.locator('.el-message').count(), 0)
  assert.equal(await focusedField(), 'Password')
  await held.release()
  await page.locator('.el-message', { hasText: 'Invalid username or password' }).waitFor()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()
  assert.deepEqual([await field('Username').inputValue(), await field('Password').inputValue()], ['quarvel', 'secret1'])
})

test("a field's failure message goes as soon as the value passes, before the field is left", async () => {
  await field('Username').fill('')
  await clickInto('Password')
  const message = page.locator('.el-form-item__error')
  await message.filter({ hasText: 'Please enter your username' }).waitFor()
  await clickInto('Username')
  await page.keyboard.type('qu')
  await message.filter({ hasText: 'Username must be between 3 and 25 characters' }).waitFor()
  await page.keyboard.type('a')
  await message.waitFor({ state: 'detached' })
  assert.equal(await focusedField(), 'Username')
})
