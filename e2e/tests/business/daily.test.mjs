// Daily business: the day's figures and its two tables, day by day.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, launchBrowser, screenshot } from '../support.mjs'
import { afterLoad, businessLaboratory, countAbove, counter, figure, openPage } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-daily', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await openPage(page, '/DailyBusiness', 'daily-page', 'fetches')
  await countAbove(page, 'day-cases', 'loads', 0)
  await countAbove(page, 'day-payments', 'loads', 0)
})
after(() => closeRoad({ ...lab, browser }))

const rows = async (table) => (await page.locator(`[data-test=${table}] .list-table-row`).allInnerTexts()).map((text) => text.replace(/\s+/g, ' ').trim())

// Moves the day and waits for the figures and both tables of the new day.
async function moveDay(act) {
  const [cases, payments] = [await counter(page, 'day-cases', 'loads'), await counter(page, 'day-payments', 'loads')]
  await afterLoad(page, 'daily-page', 'fetches', act)
  await countAbove(page, 'day-cases', 'loads', cases)
  await countAbove(page, 'day-payments', 'loads', payments)
}

test("today's figures, cases and payments", async () => {
  assert.equal(await figure(page, 'Test Case Revenue'), '₹ 2,200')
  assert.equal(await figure(page, 'Collection Charges'), '₹ 50')
  assert.equal(await figure(page, 'Net Daily Turnover'), '₹ 2,250')
  assert.deepEqual(
    [await figure(page, 'Cash'), await figure(page, 'Debit / Credit Card'), await figure(page, 'UPI / QR / Online'), await figure(page, 'Insurance / TPA')],
    ['₹ 1,300', '₹ 0', '₹ 900', '₹ 0'],
  )
  const cases = await rows('day-cases')
  assert.equal(cases.length, 2)
  assert.match(cases[0], /#802 11:00 AM Mrs\. Meena Shah Dr\. Bimal Rao ₹ 1,000 ₹ 900 ₹ 100 No Due/)
  assert.match(cases[1], /#801 10:00 AM Mr\. Ravi Kumar Dr\. Asha Rao ₹ 1,500 ₹ 1,300 — Due ₹ 200/)
  await screenshot(page, 'business-daily')
  await page.getByRole('tab', { name: 'Payment Transactions Ledger' }).click()
  const payments = await rows('day-payments')
  assert.match(payments[0], /#802 11:05 AM Meena Shah Dr\. Bimal Rao Home Collection CASH \+ ₹ 50 Admin ?desk/)
  assert.match(payments[2], /#801 10:00 AM Ravi Kumar Dr\. Asha Rao Payment \(Bill\) CASH \+ ₹ 1,300/)
})

test('"Refresh" fetches the figures again and leaves the tables', async () => {
  const loads = await counter(page, 'day-cases', 'loads')
  await afterLoad(page, 'daily-page', 'fetches', () => page.locator('[data-test=refresh]').click())
  assert.equal(await counter(page, 'day-cases', 'loads'), loads)
})

test('a future day is empty; a day with a refund and a collection refund in February', async () => {
  await moveDay(() => page.locator('[data-test=next-day]').click())
  assert.equal(await figure(page, 'Net Daily Turnover'), '₹ 0')
  assert.match(await page.locator('[data-test=day-payments]').innerText(), /No payment transactions recorded for this date/)
  assert.equal(await page.locator('[data-test=today]').getAttribute('class').then((c) => c.includes('el-button--primary')), false)
  const picker = page.locator('[data-test=day-picker] input, input[placeholder="Select date"]').first()
  await picker.fill('16/02/2026')
  await moveDay(() => picker.press('Enter'))
  assert.equal(await figure(page, 'Test Case Revenue'), '₹ 0')
  assert.equal(await figure(page, 'Collection Charges'), '₹ -20')
  assert.equal(await figure(page, 'Net Daily Turnover'), '₹ -20')
  const payments = await rows('day-payments')
  assert.equal(payments.length, 2)
  assert.ok(payments.some((row) => /Collection Refund CASH - ₹ 20/.test(row)))
  assert.ok(payments.some((row) => /Refund CASH - ₹ 1,500/.test(row)))
})
