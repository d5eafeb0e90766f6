// The backup page against the page host's real database: the file dialogs are answered by
// the test, the files and rows are checked on disk and through a second keyed handle.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { artifactDir, launchBrowser } from '../support.mjs'
import { ADMIN, addUser, dataDir, openDatabase, preparedHost, signIn, waitForToast } from '../frame/frame-support.mjs'

let browser, host, page, db
// What the next save or open dialog answers (null: the user cancels).
const dialogAnswers = { save: null, open: null }

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  await signIn(page, ADMIN.username, ADMIN.password())
  // Sign-in ends on the dashboard; a page opened before that would be replaced by it.
  await page.locator('.layout-wrapper').waitFor()
  await page.waitForFunction(() => window.location.hash === '#/')
  await page.locator('[data-test=not-built-yet], .main-content > *').first().waitFor()
  mkdirSync(artifactDir, { recursive: true })
})

after(async () => {
  await browser?.close()
  await host?.stop()
  host?.remove()
})

const notification = () => page.locator('[data-test=notification]')

async function openBackupPage() {
  await page.evaluate(() => (window.location.hash = '#/DatabaseBackup'))
  await page.getByText('Database Backup & Disaster Recovery').waitFor()
  await page.route((url) => url.pathname === '/invoke', async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}')
    const kind = { 'plugin:dialog|save': 'save', 'plugin:dialog|open': 'open' }[call.cmd]
    if (!kind) return route.fallback()
    await route.fulfill({ json: { ok: true, value: dialogAnswers[kind] } })
  })
}

test('a backup is saved where the dialog says and recorded as the last backup', async () => {
  await openBackupPage()
  await page.locator('[data-test=last-backup-badge]', { hasText: 'No Backup Recorded' }).waitFor()
  await page.getByText('Never backed up on this system').waitFor()

  dialogAnswers.save = null
  await page.getByRole('button', { name: 'Export Database Backup' }).click()
  await notification().getByText('Backup export was canceled.').waitFor()
  assert.equal(await page.evaluate(() => localStorage.getItem('lastBackup')), null)

  const destination = path.join(host.home, 'quarvel_backup.db')
  dialogAnswers.save = destination
  await page.getByRole('button', { name: 'Export Database Backup' }).click()
  await notification().getByText('Operation Completed Successfully').waitFor({ timeout: 20000 })
  assert.match(await notification().innerText(), new RegExp(`Database backup created successfully at:\\s+${destination}`))
  await waitForToast(page, 'Database backup created successfully')
  assert.ok(existsSync(destination))
  const stored = await page.evaluate(() => localStorage.getItem('lastBackup'))
  assert.match(stored, /^\d{2}\/\d{2}\/\d{4}, \d{2}:\d{2} (am|pm)$/i)
  await page.locator('[data-test=last-backup-badge]', { hasText: `Last Backup: ${stored}` }).waitFor()
  await page.screenshot({ path: path.join(artifactDir, 'admin-backup-done.png'), fullPage: true })
})

test('a restore brings the backed-up rows back and keeps the old file beside it', async () => {
  await addUser(db, { username: 'after_backup', password: 'pass' })
  await db.close()

  dialogAnswers.open = null
  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  await notification().getByText('Database restoration was canceled.').waitFor()

  dialogAnswers.open = path.join(host.home, 'quarvel_backup.db')
  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  const box = page.locator('.el-message-box:visible')
  await box.getByText('Confirm Database Restore').waitFor()
  await box.getByRole('button', { name: 'Cancel' }).click()
  await notification().getByText('Restoration canceled. Existing records preserved.').waitFor()

  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  await box.getByRole('button', { name: 'Overwrite & Restore' }).click()
  await notification().getByText('Database restored successfully. Please restart the application to reload all data.').waitFor({ timeout: 20000 })
  await waitForToast(page, 'Database restored successfully. Please restart the application.')

  const files = readdirSync(dataDir(host.home))
  assert.ok(files.some((name) => name.startsWith('ostrel.db.before-restore-')), files.join(', '))
  db = await openDatabase(host)
  const users = (await db.select('SELECT username FROM user')).map((r) => r.username)
  assert.ok(!users.includes('after_backup'), users.join(', '))
  assert.ok(users.includes(ADMIN.username))
  await page.screenshot({ path: path.join(artifactDir, 'admin-backup-restored.png'), fullPage: true })
  await db.close()
})

test('a file that is not a database of this system is refused and changes nothing', async () => {
  dialogAnswers.open = path.join(host.home, 'state')
  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  await page.locator('.el-message-box:visible').getByRole('button', { name: 'Overwrite & Restore' }).click()
  await notification().getByText('Database restore failed. Please check the backup file format and permissions.').waitFor({ timeout: 20000 })
  db = await openDatabase(host)
  assert.ok((await db.select('SELECT username FROM user')).some((r) => r.username === ADMIN.username))
  await db.close()
})
