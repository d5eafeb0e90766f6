// The route guard in the running page: (role, flags, path) -> the page or the warning.
import assert from 'node:assert/strict'
import { existsSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, closeRoad, dataDir, forgetToasts, launchBrowser, newToasts, preparedHost, signInAs, signOut, waitUntil } from '../support.mjs'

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

after(() => closeRoad({ db, browser, host }))


// Opens a path from the dashboard: 'denied' when the guard refused it, else 'opened'.
async function open(path) {
  await page.evaluate(() => (window.location.hash = '#/'))
  await page.locator('[data-test=dashboard]').waitFor()
  // Only a warning shown from here on counts.
  await forgetToasts(page)
  await page.evaluate((p) => (window.location.hash = `#${p}`), path)
  const outcome = await page.waitForFunction(
    (text) => {
      const denied = window.__toastJournal.some((toast) => !toast.taken && toast.text.includes(text))
      const main = document.querySelector('.main-content')
      return denied ? 'denied' : main && main.children.length > 0 && !main.querySelector('[data-test=dashboard]') ? 'opened' : null
    },
    DENIED,
  )
  const result = await outcome.jsonValue()
  if (result === 'denied') await page.waitForFunction(() => window.location.hash === '#/')
  return result
}

const table = [
  ['plain', '/RateList', 'denied'],
  ['plain', '/Users', 'denied'],
  ['plain', '/AllTestsPage', 'denied'],
  ['plain', '/signatures/usg', 'denied'],
  ['plain', '/Cases', 'opened'],
  ['plain', '/searchcasestemplates/xray', 'opened'],
  ['rates', '/RateList', 'opened'],
  ['rates', '/ShowAllPanel', 'opened'],
  ['rates', '/Packages', 'opened'],
  ['rates', '/CategoryView', 'opened'],
  ['rates', '/testDatabase', 'opened'],
  ['rates', '/addpanel', 'opened'],
  ['rates', '/Centre', 'denied'],
  ['centre', '/Centre', 'opened'],
  ['centre', '/signatures/xray', 'opened'],
  ['centre', '/RateList', 'denied'],
  ['backup', '/DatabaseBackup', 'opened'],
  ['everything', '/Users', 'denied'],
  ['everything', '/referrer', 'opened'],
  ['boss', '/DatabaseBackup', 'opened'],
  ['boss', '/Users', 'opened'],
  ['boss', '/BusinessAnalysis', 'opened'],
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
  assert.equal(await open('/Referrer'), 'opened')
  await page.locator('.referrer-page h2', { hasText: 'Referral Doctors' }).waitFor()
  assert.equal(await open('/ratelist/'), 'opened')
  assert.equal(await open('/templatereport/12/340/xray'), 'opened')
  // The report page takes the case number as a number: it remembers the case as one. (There is
  // no case 12 here, so the page then says so; its badge shows only until that is known.)
  await page.locator('[data-test=empty-state]').waitFor()
  const settings = path.join(dataDir(host.home), 'user-settings.json')
  const remembered = await waitUntil(() => existsSync(settings) && JSON.parse(readFileSync(settings, 'utf8')).storedCaseID, (id) => id !== undefined && id !== false, 'the case the report page remembers')
  assert.equal(remembered, 12)
  await page.evaluate(() => (window.location.hash = '#/templates/xray'))
  await page.locator('[data-test=breadcrumb]', { hasText: 'X-Ray' }).waitFor()
  assert.equal((await page.locator('[data-test=breadcrumb]').innerText()).replace(/\s+/g, ' '), 'Dashboard / X-Ray / Report Templates')
  await signOut(page)
})

test('a reload on a guarded page keeps it for a user who may open it', async () => {
  await signInAs(page, 'rates', 'pass1')
  await open('/RateList')
  await page.reload()
  await page.locator('[data-test=user-badge]').waitFor()
  // The guard has decided once the rate list itself is drawn.
  await page.locator('.main-content').getByRole('button', { name: /^Lab/ }).waitFor()
  assert.match(await page.evaluate(() => window.location.hash), /^#\/RateList/)
  assert.equal((await newToasts(page)).filter((text) => text.includes(DENIED)).length, 0)
  await signOut(page)
})
