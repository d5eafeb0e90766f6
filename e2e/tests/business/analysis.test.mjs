// Business analysis: the default thirty days, a custom day, the breakdown by department.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, launchBrowser, screenshot } from '../support.mjs'
import { afterLoad, businessLaboratory, figure, openPage } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-analysis', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await openPage(page, '/BusinessAnalysis', 'analysis-page', 'computations')
})
after(() => closeRoad({ ...lab, browser }))

const compute = (act) => afterLoad(page, 'analysis-page', 'computations', act)

test('"Last 30 Days": figures, rate, average and departments', async () => {
  assert.equal((await page.locator('[data-test=period-label]').innerText()).trim(), '01 Mar 2026 – 30 Mar 2026')
  assert.deepEqual(
    await Promise.all(['Total Cases', 'Total Billing', 'Gross Income', 'Total Refund', 'Net Income', 'Total Due'].map((label) => figure(page, label))),
    ['4', '₹ 3,800', '₹ 3,500', '₹ 0', '₹ 3,500', '₹ 200'],
  )
  assert.match(await page.locator('[data-figure="Collection Rate"]').innerText(), /95%/)
  assert.match(await page.locator('[data-figure="Avg. Revenue / Case"]').innerText(), /₹ 950/)
  assert.deepEqual((await page.locator('[data-department] h4').allInnerTexts()).map((text) => text.trim()), ['Laboratory / Pathology', 'Ultrasound / Radiology', 'XRAY'])
  assert.match(await page.locator('[data-department=lab]').innerText(), /75% of cases · 3 cases[\s\S]*Billing ₹ 3,000[\s\S]*Discount ₹ 100[\s\S]*Collected ₹ 2,900[\s\S]*Due ₹ 0/)
  await screenshot(page, 'business-analysis')
})

test('a custom range of one day; clearing the picker keeps the figures', async () => {
  const inputs = page.locator('[data-test=date-range] input')
  await inputs.nth(0).fill('23/03/2026')
  await inputs.nth(1).fill('23/03/2026')
  await compute(() => inputs.nth(1).press('Enter'))
  await page.keyboard.press('Escape')
  assert.equal(await figure(page, 'Total Cases'), '1')
  assert.equal((await page.locator('[data-test=period-label]').innerText()).trim(), '23 Mar 2026 – 23 Mar 2026')
  assert.equal(await page.locator('[data-period=custom]').getAttribute('class').then((c) => c.includes('el-button--primary')), true)
  await page.locator('[data-test=date-range]').hover()
  await page.locator('[data-test=date-range] .el-range__close-icon').click()
  assert.equal(await figure(page, 'Total Cases'), '1')
  await compute(() => page.locator('[data-period=today]').click())
  assert.equal(await figure(page, 'Total Cases'), '2')
  assert.equal(await figure(page, 'Total Due'), '₹ 200')
})
