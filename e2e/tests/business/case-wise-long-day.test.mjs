// Case-wise report of a busy day: the departments below the first screen of the dialog show
// their rows once scrolled to, numbered and in order, like the ones drawn at once.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, keepFailureEvidence, launchBrowser, signInAs } from '../support.mjs'
import { addPatient, clockedHost, ist } from '../cases/cases-support.mjs'
import { drawnText } from './business-support.mjs'

const NOW = ist(2026, 3, 30, 15, 30)
let browser, lab, page, host, db
keepFailureEvidence('business-case-wise-long-day', () => page)

// Sixteen cases of lab and USG fill a screen each; two X-Ray cases come after them.
before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const cbc = await lab.addRate({ name: 'CBC', price: 1000, labType: 'lab', share: 100 })
  const abdomen = await lab.addRate({ name: 'USG Abdomen', price: 500, labType: 'usg', share: 200 })
  const chest = await lab.addRate({ name: 'X-Ray Chest', price: 300, labType: 'xray', share: 50 })
  const referrer = await lab.addReferrer({ first: 'Asha' })
  const patient = await addPatient(lab, 'Ravi', 'Kumar')
  const paid = (at, amount) => [{ at, kind: 'income', amount, mode: 'cash', receivedBy: 'desk' }]
  for (let i = 0; i < 16; i++) {
    const at = ist(2026, 3, 30, 9, i)
    await lab.addCase({ id: 900 + i, patient, referrer, date: at, items: [cbc, abdomen], money: [['lab', 1000, 0], ['usg', 500, 0]], status: 'no due', payments: paid(at, 1500) })
  }
  for (const [id, minute] of [[950, 0], [951, 5]]) {
    const at = ist(2026, 3, 30, 11, minute)
    await lab.addCase({ id, patient, referrer, date: at, items: [chest], money: [['xray', id === 950 ? 300 : 200, 0]], status: id === 950 ? 'no due' : 'due', payments: paid(at, id === 950 ? 300 : 200) })
  }
  await signInAs(page, ADMIN.username, ADMIN.password())
  await page.evaluate(() => (window.location.hash = '#/CaseWiseReport'))
  await page.locator('[data-test=case-wise-page]').waitFor()
})
after(() => closeRoad({ host, page, db, lab, browser }))

test('a department below the first screen shows its rows when scrolled to', async () => {
  await page.locator('[data-test=generate]').click()
  await page.locator('[data-test=case-wise-report][data-loaded=true]').waitFor()
  const xray = page.locator('[data-department=X-Ray]')
  await xray.scrollIntoViewIfNeeded()
  const rows = xray.locator('.list-table-row')
  await rows.nth(1).waitFor()
  assert.equal(await rows.count(), 2)
  assert.match(await drawnText(rows.nth(0)), /^1\s[\s\S]*Ravi Kumar[\s\S]*X-Ray Chest[\s\S]*₹200\.00/)
  assert.match(await drawnText(rows.nth(1)), /^2\s[\s\S]*X-Ray Chest[\s\S]*₹300\.00/)
  assert.match(await drawnText(xray.locator('[data-test=department-totals]')), /Total Billed ₹600.00[\s\S]*Total Collected ₹500.00/)
  // The departments above it were drawn whole as the report opened.
  assert.equal(await page.locator('[data-department=Lab] [data-test=table-scroll]').getAttribute('data-rows'), '16')
  assert.equal(await drawnText(page.locator('[data-department=USG] .list-table-row').first().locator('td').first()), '1')
})
