// The backup page against the page host's real database: the file dialogs are answered by
// the test, the files and rows are checked on disk and through a second keyed handle.
import assert from 'node:assert/strict'
import { existsSync, mkdirSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, artifactDir, closeRoad, dataDir, launchBrowser, openDatabase, pageIdle, preparedHost, screenshot, signInAs, TIMEOUT, waitForToast } from '../support.mjs'

let browser, host, page, db
// What the next save or open dialog answers (null: the user cancels).
const dialogAnswers = { save: null, open: null }

async function signInAdmin(p) {
  // Sign-in ends on the dashboard; a page opened before that would be replaced by it.
  await signInAs(p, ADMIN.username, ADMIN.password())
}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  await signInAdmin(page)
  mkdirSync(artifactDir, { recursive: true })
})

after(() => closeRoad({ browser, host }))

const notification = (p = page) => p.locator('[data-test=notification]')
// The arguments of every dialog the page asked for, newest last.
const dialogCalls = []

async function openBackupPage(p = page) {
  await p.evaluate(() => (window.location.hash = '#/DatabaseBackup'))
  await p.getByText('Database Backup & Disaster Recovery').waitFor()
  await p.route((url) => url.pathname === '/invoke', async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}')
    const kind = { 'plugin:dialog|save': 'save', 'plugin:dialog|open': 'open' }[call.cmd]
    if (!kind) return route.fallback()
    dialogCalls.push(call)
    await route.fulfill({ json: { ok: true, value: dialogAnswers[kind] } })
  })
}

async function exportBackup(destination, p = page) {
  dialogAnswers.save = destination
  await p.getByRole('button', { name: 'Export Database Backup' }).click()
  // The first statement of a fresh page opens and migrates the database first.
  await notification(p).getByText('Operation Completed Successfully').waitFor({ timeout: TIMEOUT.firstLoad })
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
  await exportBackup(destination)
  assert.match(await notification().innerText(), new RegExp(`Database backup created successfully at:\\s+${destination}`))
  await waitForToast(page, 'Database backup created successfully')
  assert.ok(existsSync(destination))
  const stored = await page.evaluate(() => localStorage.getItem('lastBackup'))
  assert.match(stored, /^\d{2}\/\d{2}\/\d{4}, \d{2}:\d{2} (am|pm)$/i)
  await page.locator('[data-test=last-backup-badge]', { hasText: `Last Backup: ${stored}` }).waitFor()
  await screenshot(page, 'admin-backup-done')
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
  await notification().getByText('Database restored successfully. Please restart the application to reload all data.').waitFor({ timeout: TIMEOUT.step })
  await waitForToast(page, 'Database restored successfully. Please restart the application.')

  const files = readdirSync(dataDir(host.home))
  assert.ok(files.some((name) => name.startsWith('ostrel.db.before-restore-')), files.join(', '))
  db = await openDatabase(host)
  const users = (await db.select('SELECT username FROM user')).map((r) => r.username)
  assert.ok(!users.includes('after_backup'), users.join(', '))
  assert.ok(users.includes(ADMIN.username))
  await screenshot(page, 'admin-backup-restored')
  await db.close()
})

test('from the press to the confirmation the restore button is busy, and the box names the chosen file', async () => {
  const chosen = path.join(host.home, 'quarvel_backup.db')
  dialogAnswers.open = chosen
  // The user is still choosing: the open dialog's answer is held back.
  let choose, asked
  const choosing = new Promise((resolve) => (choose = resolve))
  const dialogShown = new Promise((resolve) => (asked = resolve))
  const holdOpen = async (route) => {
    if (JSON.parse(route.request().postData() ?? '{}').cmd !== 'plugin:dialog|open') return route.fallback()
    asked()
    await choosing
    await route.fallback()
  }
  const bridge = (url) => url.pathname === '/invoke'
  await page.route(bridge, holdOpen)
  await page.locator('[data-test=restore]').click()
  await dialogShown
  await page.locator('[data-test=restore].is-loading[disabled]').waitFor()
  choose()
  const box = page.locator('.el-message-box:visible')
  await box.getByText('Confirm Database Restore').waitFor()
  assert.equal(await box.locator('[data-test=restore-file]').innerText(), `Selected file: ${chosen}`)
  assert.match(await box.locator('.el-message-box__message').innerText(), /This action cannot be undone\.\s+Do you want to continue\?/)
  await box.getByRole('button', { name: 'Cancel' }).click()
  await notification().getByText('Restoration canceled. Existing records preserved.').waitFor()
  await page.locator('[data-test=restore]:not(.is-loading):not([disabled])').waitFor()
  await page.unroute(bridge, holdOpen)
})

test('a file that is not a database of this system is refused and changes nothing', async () => {
  dialogAnswers.open = path.join(host.home, 'state')
  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  await page.locator('.el-message-box:visible').getByRole('button', { name: 'Overwrite & Restore' }).click()
  await notification().getByText('Database restore failed. Please check the backup file format and permissions.').waitFor({ timeout: TIMEOUT.step })
  db = await openDatabase(host)
  assert.ok((await db.select('SELECT username FROM user')).some((r) => r.username === ADMIN.username))
  await db.close()
})

test("another page's statement during a restore waits for it and reads the restored file", async () => {
  await openBackupPage()
  const backup = path.join(host.home, 'before_added_user.db')
  await exportBackup(backup)
  db = await openDatabase(host)
  await addUser(db, { username: 'added_after_backup', password: 'pass' })
  await db.close()

  // The shell's restore is held until the road lets it go; every bridge call is noted.
  const calls = []
  let letGo
  const held = new Promise((resolve) => (letGo = resolve))
  let arrived
  const restoreArrived = new Promise((resolve) => (arrived = resolve))
  const matcher = (url) => url.pathname === '/invoke'
  const holdRestore = async (route) => {
    const call = JSON.parse(route.request().postData() ?? '{}')
    calls.push(call.cmd)
    if (call.cmd !== 'restore_database') return route.fallback()
    arrived()
    await held
    const response = await route.fetch()
    calls.push('restore answered')
    await route.fulfill({ response })
  }
  await page.route(matcher, holdRestore)

  dialogAnswers.open = backup
  await page.getByRole('button', { name: 'Select & Restore Backup' }).click()
  await page.locator('.el-message-box:visible').getByRole('button', { name: 'Overwrite & Restore' }).click()
  await restoreArrived
  const atRestore = calls.length

  // The users page opens meanwhile: its statement is queued, and nothing reaches the database.
  const queued = page.waitForEvent('console', { predicate: (m) => m.text().startsWith('dbSelect: SELECT userid, username') })
  await page.evaluate(() => (window.location.hash = '#/Users'))
  await queued
  await page.locator('[data-test=users]').waitFor()
  assert.deepEqual(calls.slice(atRestore).filter((cmd) => cmd.startsWith('plugin:sql|')), [])

  letGo()
  await waitForToast(page, 'Database restored successfully. Please restart the application.')
  const users = page.locator('[data-test=users] .el-table__body')
  await users.getByText(ADMIN.username, { exact: true }).waitFor()
  assert.equal(await users.getByText('added_after_backup').count(), 0)
  // The file was replaced before the queued statement opened the database again.
  const after = calls.slice(calls.indexOf('restore answered'))
  assert.ok(after.indexOf('plugin:sql|load') > 0, after.join(', '))
  assert.ok(after.indexOf('plugin:sql|select') > after.indexOf('plugin:sql|load'), after.join(', '))
  await page.unroute(matcher, holdRestore)
})

test('at 03:00 in India the proposed name carries the previous (UTC) day, the last backup the local one', async () => {
  const india = await browser.newPage({ viewport: { width: 1280, height: 720 }, timezoneId: 'Asia/Kolkata' })
  try {
    await india.clock.setFixedTime(new Date('2026-08-19T03:00:00+05:30'))
    // The host keeps the administrator's session: the new page opens signed in.
    await india.goto(host.url)
    await india.locator('.layout-wrapper[aria-busy=false]').waitFor({ timeout: TIMEOUT.firstLoad })
    await india.locator('[data-test=dashboard]').waitFor()
    await openBackupPage(india)
    await pageIdle(india)
    const asked = dialogCalls.length
    await exportBackup(path.join(host.home, 'india.db'), india)
    const save = dialogCalls.slice(asked).find((call) => call.cmd === 'plugin:dialog|save')
    assert.equal(save.args.defaultPath, 'quarvel_backup_2026-08-18.db')
    await india.locator('[data-test=last-backup-badge]', { hasText: 'Last Backup: 19/08/2026, 03:00 am' }).waitFor()
    await pageIdle(india)
    await screenshot(india, 'admin-backup-india', { fullPage: false })
  } finally {
    await india.close()
  }
})
