// The payments ledger: its presets, filters and free text over a small laboratory.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { choose, closeRoad, keepFailureEvidence, launchBrowser, screenshot } from '../support.mjs'
import { addPatient } from '../cases/cases-support.mjs'
import { afterLoad, businessLaboratory, figure, ist, openPage } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-payments', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await openPage(page, '/Payments', 'payments-page', 'searches')
})
after(() => closeRoad({ ...lab, browser }))

const rows = () => page.locator('[data-test=payments-table] .list-table-row')
// A page is drawn view first: its rows below the window come a frame later. The table tells
// how many rows it was handed.
const allDrawn = () =>
  page.waitForFunction(() => {
    const table = document.querySelector('[data-test=payments-table]')
    return table && table.querySelectorAll('.list-table-row').length === Number(table.dataset.rows)
  })
const drawnRows = (count) => page.waitForFunction((count) => document.querySelectorAll('[data-test=payments-table] .list-table-row').length === count, count)
const cases = async () => {
  await allDrawn()
  return (await rows().allInnerTexts()).map((text) => Number(/#(\d+)\s+#(\d+)/.exec(text)?.[2]))
}
const receipts = async () => {
  await allDrawn()
  return (await page.locator('[data-test=payments-table] [data-test=receipt]').allInnerTexts()).map((text) => Number(text.replace('#', '')))
}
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
  await drawnRows(4)
  assert.deepEqual(await cases(), [802, 802, 803, 806])
  await page.locator('[data-test=free-text] input').fill('')
  await search(() => choose(page, page.locator('[data-test=filter-mode]'), 'Tpa'))
  assert.deepEqual(await cases(), [803])
  assert.match(await rows().innerText(), /#803[\s\S]*23-03-2026[\s\S]*12:10 AM[\s\S]*Mrs\. Meena Shah[\s\S]*Dr\. Asha Rao[\s\S]*Income[\s\S]*TPA[\s\S]*\+ ₹ 1,000.00[\s\S]*Admin/)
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

test('a long period in pages of 25, newest first, the free text over all of them', async () => {
  // 811 in January: twenty payments an hour apart, each 50 of its 1,000.
  const cbc = await lab.lab.addRate({ name: 'CBC Long', price: 1000, labType: 'lab', share: 0 })
  const zoya = await addPatient(lab.lab, 'Zoya', 'Long')
  const payments = Array.from({ length: 20 }, (_, hour) => ({ at: ist(2026, 1, 5, hour), kind: 'income', amount: 50, mode: 'cash', receivedBy: 'desk' }))
  await lab.lab.addCase({ id: 811, patient: zoya, referrer: lab.referrers.asha, date: ist(2026, 1, 5, 0), items: [cbc], money: [['lab', 1000, 0]], status: 'no due', payments })
  await search(() => page.locator('[data-period=all]').click())
  assert.equal((await page.locator('[data-test=transaction-count]').innerText()).trim(), '29 Transactions')
  // the table is handed one page; its rows below the window are drawn a frame later
  assert.equal(await page.locator('[data-test=payments-table]').getAttribute('data-rows'), '25')
  const first = await receipts()
  assert.deepEqual(await cases(), [802, 802, 801, 803, 804, 805, 805, 805, 806, ...Array(16).fill(811)])
  const pager = page.locator('[data-test=pager]')
  assert.equal(await pager.count(), 1)
  assert.match(await pager.innerText(), /Total 29/)
  await pager.locator('.number', { hasText: /^2$/ }).click()
  await page.waitForFunction(() => document.querySelector('[data-test=payments-table]').dataset.rows === '4')
  assert.deepEqual(await cases(), [811, 811, 811, 811])
  // the case's four oldest payments, none of the first page's
  const second = await receipts()
  assert.equal(new Set([...first, ...second]).size, 29)
  assert.ok(Math.min(...first.slice(9)) > Math.max(...second))
  // a letter typed goes back to the first page, over every row of the period
  await page.locator('[data-test=free-text] input').fill('zoya')
  await drawnRows(20)
  assert.deepEqual(await cases(), Array(20).fill(811))
  assert.equal(await pager.count(), 0)
  assert.equal(await figure(page, 'Gross Collections'), '+ ₹ 1,000.00')
  await page.locator('[data-test=free-text] input').fill('')
  await drawnRows(25)
  assert.deepEqual(await receipts(), first)
})
