// The route guard in the running page: (role, flags, path) -> the page or the warning.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { launchBrowser } from '../support.mjs'
import { addUser, pageTitle, preparedHost, signInAs, signOut } from './frame-support.mjs'

const DENIED = 'Access denied: Administrator privileges required.'
let browser, host, page, db

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  await addUser(db, { username: 'plain', password: 'pass1' })
  await addUser(db, { username: 'rates', password: 'pass1', permissions: { can_edit_rates: true } })
  await addUser(db, { username: 'centre', password: 'pass1', permissions: { can_manage_centre: true } })
  await addUser(db, { username: 'backup', password: 'pass1', permissions: { can_backup_database: true } })
  await addUser(db, { username: 'everything', password: 'pass1', permissions: Object.fromEntries(
    ['can_view_business', 'can_edit_patient', 'can_manage_referrers', 'can_edit_rates', 'can_edit_templates', 'can_manage_centre', 'can_backup_database'].map((f) => [f, true])) })
  await addUser(db, { username: 'boss', password: 'pass1', role: 'ADMIN' })
})

after(async () => {
  await db?.close()
  await browser?.close()
  await host?.stop()
  host?.remove()
})

// Opens a path and answers the page title shown, or 'denied' when the guard refused it.
async function open(path) {
  const warnings = await page.locator('.el-message', { hasText: DENIED }).count()
  const before = await pageTitle(page)
  await page.evaluate((p) => (window.location.hash = `#${p}`), path)
  const outcome = await page.waitForFunction(
    ([previous, count, text]) => {
      const denied = [...document.querySelectorAll('.el-message')].filter((m) => m.textContent.includes(text)).length > count
      const title = document.querySelector('[data-test=not-built-yet] .el-empty__description')?.textContent
      return denied ? 'denied' : title && title !== previous ? 'page' : null
    },
    [before, warnings, DENIED],
  )
  if ((await outcome.jsonValue()) === 'denied') {
    await page.waitForFunction(() => window.location.hash === '#/')
    return 'denied'
  }
  return pageTitle(page)
}

const table = [
  ['plain', '/RateList', 'denied'],
  ['plain', '/Users', 'denied'],
  ['plain', '/AllTestsPage', 'denied'],
  ['plain', '/signatures/usg', 'denied'],
  ['plain', '/Cases', 'All Cases: not built yet'],
  ['plain', '/searchcasestemplates/xray', 'Search Cases: not built yet'],
  ['rates', '/RateList', 'Rate List: not built yet'],
  ['rates', '/ShowAllPanel', 'Test Panels: not built yet'],
  ['rates', '/Packages', 'Test Packages: not built yet'],
  ['rates', '/CategoryView', 'Test Categories: not built yet'],
  ['rates', '/testDatabase', 'Test Database: not built yet'],
  ['rates', '/addpanel', 'Add Panel: not built yet'],
  ['rates', '/Centre', 'denied'],
  ['centre', '/Centre', 'Centre Info: not built yet'],
  ['centre', '/signatures/xray', 'Signatures: not built yet'],
  ['centre', '/RateList', 'denied'],
  ['backup', '/DatabaseBackup', 'Backup & Restore: not built yet'],
  ['everything', '/Users', 'denied'],
  ['everything', '/referrer', 'Referral Doctors: not built yet'],
  ['boss', '/DatabaseBackup', 'Backup & Restore: not built yet'],
  ['boss', '/Users', 'User Management: not built yet'],
  ['boss', '/BusinessAnalysis', 'Business Analysis: not built yet'],
]

test('the guard opens or refuses each page by role and flag', async () => {
  for (const user of [...new Set(table.map(([u]) => u))]) {
    await signInAs(page, user, 'pass1')
    for (const [, path, expected] of table.filter(([u]) => u === user)) {
      assert.equal(await open(path), expected, `${user} ${path}`)
    }
    await signOut(page)
  }
})

test('paths match without regard to case, and route parameters arrive typed', async () => {
  await signInAs(page, 'boss', 'pass1')
  assert.equal(await open('/Referrer'), 'Referral Doctors: not built yet')
  assert.equal(await open('/ratelist/'), 'Rate List: not built yet')
  assert.equal(await open('/templatereport/12/340/xray'), 'Template Report: not built yet')
  assert.deepEqual(await page.locator('[data-prop]').allInnerTexts(), ['caseid = 12 (number)', 'rateid = 340 (number)', 'labtype = xray (string)'])
  await page.evaluate(() => (window.location.hash = '#/templates/xray'))
  await page.locator('[data-test=breadcrumb]', { hasText: 'X-Ray' }).waitFor()
  assert.equal((await page.locator('[data-test=breadcrumb]').innerText()).replace(/\s+/g, ' '), 'Dashboard / X-Ray / Report Templates')
  await signOut(page)
})

test('a reload on a guarded page keeps it for a user who may open it', async () => {
  await signInAs(page, 'rates', 'pass1')
  await open('/RateList')
  await page.reload()
  await page.locator('[data-test=not-built-yet]', { hasText: 'Rate List' }).waitFor()
  assert.equal(await page.locator('.el-message', { hasText: DENIED }).count(), 0)
  await signOut(page)
})
