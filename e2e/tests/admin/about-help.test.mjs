// The about and help pages in the browser: the version badge, the two buttons (the guard still
// applies to the backup page), the quick links and the one-open accordion.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { addUser, screenshot, signOut } from '../support.mjs'
import { DENIED, openFromDashboard, roadOnFreshHost, signInAdmin, signInTo, toastAfter } from './admin-support.mjs'

let page, db
roadOnFreshHost(async (road) => {
  ;({ page, db } = road)
  await addUser(db, { username: 'plainemp', password: 'pass1' })
  await signInAdmin(page)
})

const hashIs = (hash) => page.waitForFunction((h) => window.location.hash === h, hash)

async function openAbout() {
  await openFromDashboard(page, '/AboutPage')
  await page.getByText('Quarvel LIS Pro').waitFor()
}

test('the about badge shows the program version and "Check for Updates" opens the updater', async () => {
  await openAbout()
  await page.locator('[data-test=version]', { hasText: /^v0\.3\.151$/ }).waitFor()
  await page.getByRole('img', { name: 'Quarvel Logo' }).waitFor()
  await page.getByText('Offline-First Architecture:').waitFor()
  await screenshot(page, 'about', { folder: 'admin', fullPage: false, toastsGone: true })
  await page.getByRole('button', { name: 'Check for Updates' }).click()
  await hashIs('#/Updater')
})

test('"Backup Database" sends an employee without can_backup_database back with the warning', async () => {
  await signOut(page)
  await signInTo(page, 'plainemp', 'pass1')
  await openAbout()
  await toastAfter(page, DENIED, () => page.getByRole('button', { name: 'Backup Database' }).click())
  await hashIs('#/')
  // Every user may still open the updater from here.
  await openAbout()
  await page.getByRole('button', { name: 'Check for Updates' }).click()
  await hashIs('#/Updater')
})

test('the help page opens on the first question; a second one closes it; the cards scroll', async () => {
  await openFromDashboard(page, '/Help')
  const open = page.locator('[data-test=faq] .el-collapse-item.is-active')
  await open.first().waitFor()
  assert.deepEqual(await open.locator('.el-collapse-item__header').allInnerTexts(), ['How does offline operation work?'])
  await screenshot(page, 'help', { folder: 'admin', fullPage: false, toastsGone: true })
  await page.getByText('How do I back up my lab database?').click()
  await page.locator('[data-test=faq] .el-collapse-item.is-active', { hasText: 'How do I back up my lab database?' }).waitFor()
  assert.deepEqual(await open.locator('.el-collapse-item__header').allInnerTexts(), ['How do I back up my lab database?'])
  assert.match(await open.locator('.el-collapse-item__content').innerText(), /^Go to Settings > Backup & Restore from the top navigation bar\./)

  // The section's top comes to the top of the view, just below the fixed header.
  await page.locator('[data-test=to-getting-started]').click()
  await page.waitForFunction(() => {
    const section = document.getElementById('getting-started')
    const margin = parseFloat(getComputedStyle(section).scrollMarginTop)
    return window.scrollY > 0 && Math.abs(section.getBoundingClientRect().top - margin) < 2
  })
})
