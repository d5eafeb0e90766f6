// A page host started without a display: the backup's save dialog is refused with its reason and
// the host serves on; once the host is gone, the page says that its connection is lost.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, launchBrowser, preparedHost, signInAs } from '../support.mjs'

let browser, host, page, db

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser, { env: { DISPLAY: undefined, WAYLAND_DISPLAY: undefined } }))
  await signInAs(page, ADMIN.username, ADMIN.password())
})

after(() => closeRoad({ browser, host, db }))

const NO_DISPLAY = 'No dialog can be shown: this program runs without a display (start it in a graphical session)'
const LOST = 'The connection to the page host is lost: it no longer answers. Start it again, then reload this page.'

test('Export Database Backup without a display, then with the host gone', async () => {
  await page.evaluate(() => (window.location.hash = '#/DatabaseBackup'))
  await page.getByText('Database Backup & Disaster Recovery').waitFor()
  const message = page.locator('[data-test=notification-message]')
  const exportButton = page.getByRole('button', { name: 'Export Database Backup' })

  await exportButton.click()
  await message.getByText(NO_DISPLAY, { exact: true }).waitFor()
  assert.equal(await host.invoke('plugin:app|name'), 'Quarvel')
  assert.deepEqual(await db.select('SELECT 1 AS one'), [{ one: 1 }])

  await db.close()
  db = undefined
  await host.stop()
  await exportButton.click()
  await message.getByText(LOST, { exact: true }).waitFor()
  // Said once in the page, whatever else fails after it.
  await page.locator('.native-notice-connection', { hasText: LOST }).waitFor()
  await exportButton.click()
  await message.getByText(LOST, { exact: true }).waitFor()
  assert.equal(await page.locator('.native-notice-connection').count(), 1)
})
