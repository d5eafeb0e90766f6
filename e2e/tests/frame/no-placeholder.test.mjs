// Every address of the menu and the route table leads to a page of its own: /About is the about
// page and names the system it runs on; /BusinessPage leads to each business report; /USGView
// is a sample form that leads to the ultrasound cases and templates.
import assert from 'node:assert/strict'
import os from 'node:os'
import { test } from 'node:test'
import { keepFailureEvidence, pageIdle, screenshot } from '../support.mjs'
import { openFromDashboard, roadOnFreshHost, signInAdmin } from '../admin/admin-support.mjs'

let page
keepFailureEvidence('no-placeholder', () => page)
roadOnFreshHost(async (road) => {
  ;({ page } = road)
  await signInAdmin(page)
})

const hashIs = (hash) => page.waitForFunction((h) => window.location.hash === h, hash)
const mainText = () => page.locator('.main-content').innerText()

test('/About shows the about page, with the platform this program runs on', async () => {
  await openFromDashboard(page, '/About')
  await page.getByText('Quarvel LIS Pro').waitFor()
  const platform = page.locator('.fact', { hasText: 'Target Platform' }).locator('.fact-value')
  await page.waitForFunction(() => document.querySelector('.fact .fact-value')?.textContent.trim() !== '')
  assert.equal((await platform.innerText()).trim(), `${os.type()} ${os.machine()}`)
  assert.doesNotMatch(await mainText(), /not built yet|Windows/)
  await screenshot(page, 'about-route', { folder: 'pages', fullPage: false })
})

test('/BusinessPage says what it is and leads to every business report', async () => {
  await openFromDashboard(page, '/BusinessPage')
  const reports = page.locator('[data-test=business-report]')
  await reports.first().waitFor()
  assert.deepEqual(
    (await reports.allInnerTexts()).map((t) => t.trim()),
    ['Daily Business', 'Due Reports', 'Activities', 'Referral Business', 'Case Wise Report', 'Business Analysis'],
  )
  assert.doesNotMatch(await mainText(), /not built yet/)
  await screenshot(page, 'business-page', { folder: 'pages', fullPage: false })
  await reports.filter({ hasText: 'Due Reports' }).click()
  await hashIs('#/DuePaymentComp')
})

test('/USGView is a sample form that keeps nothing and leads to the ultrasound cases', async () => {
  await openFromDashboard(page, '/USGView')
  const view = page.locator('[data-test=usg-view]')
  await view.waitFor()
  await view.locator('.el-form-item', { hasText: 'Findings' }).locator('textarea').fill('Liver normal in size.')
  assert.doesNotMatch(await mainText(), /not built yet/)
  await pageIdle(page)
  await screenshot(page, 'usg-view', { folder: 'pages', fullPage: false })
  await view.getByRole('button', { name: 'Search Cases' }).click()
  await hashIs('#/searchcasestemplates/usg')
})
