// Case-wise report: a day with nothing ticked covers all five departments in their order.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, launchBrowser, screenshot } from '../support.mjs'
import { businessLaboratory, drawnText, figure } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-case-wise', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await page.evaluate(() => (window.location.hash = '#/CaseWiseReport'))
  await page.locator('[data-test=case-wise-page]').waitFor()
})
after(() => closeRoad({ ...lab, browser }))

async function generate() {
  await page.locator('[data-test=generate]').click()
  await page.locator('[data-test=case-wise-report][data-loaded=true]').waitFor()
}
const close = async () => {
  await page.locator('.el-dialog__headerbtn').click()
  await page.locator('[data-test=case-wise-report]').waitFor({ state: 'detached' })
}

test('today with nothing ticked: the lab and USG tables, counts and collection', async () => {
  await generate()
  assert.deepEqual(await page.locator('[data-test=case-wise-report] [data-department]').evaluateAll((tables) => tables.map((t) => t.dataset.department)), ['Lab', 'USG'])
  // the dashboard the sign-in opens stores the centre's symbol
  assert.equal(await figure(page, 'Total Collection'), '₹ 2,200')
  // 801 is in both tables: one case.
  assert.equal(await figure(page, 'Total Cases'), '2')
  assert.equal(await figure(page, 'Lab Cases'), '2')
  assert.match(await drawnText(page.locator('[data-department=Lab] [data-test=department-totals]')), /Total Billed ₹2,000.00\s+Total Discount ₹100.00\s+Total Due ₹0.00\s+Total Collected ₹1,900.00/)
  assert.match(await drawnText(page.locator('[data-department=Lab] .list-table-row').first()), /30\/3\/2026[\s\S]*Mrs\. Meena Shah[\s\S]*Dr\. Bimal Rao[\s\S]*CBC[\s\S]*referrer/)
  await screenshot(page, 'business-case-wise')
  await close()
})

test('"A Week Ago" is that one day; a cancelled case in February is marked and counts in no total', async () => {
  await page.locator('[data-preset="A Week Ago"]').click()
  await generate()
  assert.equal(await figure(page, 'Total Cases'), '1')
  assert.equal(await figure(page, 'Lab Cases'), '1')
  await close()
  const day = page.locator('[data-test=report-day] input')
  await day.fill('15/02/2026')
  await day.press('Enter')
  await page.locator('[data-case-type=usg]').click()
  assert.equal((await page.locator('[data-test=ticked]').innerText()).trim(), '1 case type selected')
  await generate()
  assert.deepEqual(await page.locator('[data-test=case-wise-report] [data-department]').evaluateAll((tables) => tables.map((t) => t.dataset.department)), ['USG'])
  assert.equal((await drawnText(page.locator('[data-department=USG] [data-test=due]'))).trim(), 'Cancelled')
  // Listed at its price, counted in no money total.
  assert.match(await drawnText(page.locator('[data-department=USG] .list-table-row').first()), /₹500.00/)
  assert.match(await drawnText(page.locator('[data-department=USG] [data-test=department-totals]')), /Total Billed ₹0.00[\s\S]*Total Due ₹0.00/)
})
