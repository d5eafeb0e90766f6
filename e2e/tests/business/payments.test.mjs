// The payments ledger: its presets, filters and free text over a small laboratory.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { choose, closeRoad, keepFailureEvidence, launchBrowser, screenshot } from '../support.mjs'
import { afterLoad, businessLaboratory, figure, openPage } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-payments', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await openPage(page, '/Payments', 'payments-page', 'searches')
})
after(() => closeRoad({ ...lab, browser }))

const cases = async () => (await page.locator('[data-test=payments-table] .el-table__row').allInnerTexts()).map((text) => Number(/#(\d+)\s+#(\d+)/.exec(text)?.[2]))
const search = (act) => afterLoad(page, 'payments-page', 'searches', act)

test('"This Week" covers eight calendar days, newest first, with its totals', async () => {
  assert.deepEqual(await cases(), [802, 802, 801, 803])
  assert.equal(await figure(page, 'Gross Collections'), '+ ₹ 3,250.00')
  assert.equal(await figure(page, 'Net Realized Revenue'), '₹ 3,250.00')
  assert.match(await page.locator('[data-figure="Payment Modes"]').innerText(), /4 txns[\s\S]*Cash ₹ 1,350.00[\s\S]*UPI \/ Online ₹ 900.00[\s\S]*Card ₹ 0.00/)
  assert.equal((await page.locator('[data-test=transaction-count]').innerText()).trim(), '4 Transactions')
  await screenshot(page, 'business-payments')
})

test('the mode filter, the free text and "All Time" with its refunds', async () => {
  await search(() => page.locator('[data-period=all]').click())
  assert.equal((await cases()).length, 9)
  // the collection refund goes out with the refund
  assert.equal(await figure(page, 'Total Refunds'), '- ₹ 1,520.00')
  await page.locator('[data-test=free-text] input').fill('MEENA')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=payments-table] .el-table__row').length === 4)
  assert.deepEqual(await cases(), [802, 802, 803, 806])
  await page.locator('[data-test=free-text] input').fill('')
  await search(() => choose(page, page.locator('[data-test=filter-mode]'), 'Tpa'))
  assert.deepEqual(await cases(), [803])
  assert.match(await page.locator('[data-test=payments-table] .el-table__row').innerText(), /#803[\s\S]*23-03-2026[\s\S]*12:10 AM[\s\S]*Mrs\. Meena Shah[\s\S]*Dr\. Asha Rao[\s\S]*Income[\s\S]*TPA[\s\S]*\+ ₹ 1,000.00[\s\S]*Admin/)
  await search(() => page.locator('[data-test=reset]').click())
  assert.equal((await cases()).length, 4)
})

test('a one-day range from the picker covers that whole day', async () => {
  const inputs = page.locator('[data-test=date-range] input')
  await inputs.nth(0).fill('22/03/2026')
  await inputs.nth(1).fill('22/03/2026')
  await search(() => inputs.nth(1).press('Enter'))
  assert.deepEqual(await cases(), [804])
  assert.equal(await page.locator('[data-period].el-button--primary').count(), 0)
})
