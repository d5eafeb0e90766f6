// The outsourced-cases list on a seeded laboratory with its clock on 15 March 2026 in India:
// the outsourced items' own due, investigation pills, cases without outsourced items left out.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, keepFailureEvidence, launchBrowser, screenshot, signInAs } from '../support.mjs'
import { addPatient, clockedHost, ist, listedIds, openList, rowOf, searched } from './cases-support.mjs'

let browser, host, page, db, lab
const ids = {}
keepFailureEvidence('outsource', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, ist(2026, 3, 15, 15, 30)))
  const blood = await lab.addRate({ name: 'Blood Sugar', price: 1000, labType: 'lab' })
  const biopsy = await lab.addRate({ name: 'Biopsy', price: 500, labType: 'outsource' })
  const culture = await lab.addRate({ name: 'Culture, Sensitivity', price: 200, labType: 'outsource' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const day = ist(2026, 3, 10, 12)
  // Outsource 500, its own row paid 200 with 50 off; the lab row paid in full does not count.
  ids.due = await lab.addCase({ id: 901, patient: await addPatient(lab, 'Ravi', 'Kumar'), referrer: asha, date: day, items: [blood, biopsy], money: [['lab', 1000, 0], ['outsource', 200, 50]] })
  ids.overpaid = await lab.addCase({ id: 902, patient: await addPatient(lab, 'Meena'), referrer: asha, date: day, items: [biopsy], money: [['outsource', 550, 20]], status: 'due' })
  ids.comma = await lab.addCase({ id: 903, patient: await addPatient(lab, 'Omar'), referrer: asha, date: day, items: [culture], money: [['outsource', 200, 0]], status: 'due' })
  ids.labOnly = await lab.addCase({ id: 904, patient: await addPatient(lab, 'Lata'), referrer: asha, date: day, items: [blood], money: [['lab', 0, 0]] })
  const filler = await addPatient(lab, 'Filler')
  for (let n = 0; n < 22; n++) await lab.addCase({ id: 910 + n, patient: filler, referrer: asha, date: day, items: [biopsy], money: [['outsource', 500, 0]], status: 'due' })
  ids.old = await lab.addCase({ id: 950, patient: filler, referrer: asha, date: ist(2024, 1, 5, 23, 59, 59, 999), items: [biopsy], money: [['outsource', 0, 0]] })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openList(page, '/OutSourceCases')
})

after(() => closeRoad({ lab, db, browser, host }))

test('the outsourced items own due, pills, figures and the count line', async () => {
  const listed = await listedIds(page)
  assert.equal(listed.length, 25)
  assert.equal(listed.includes(ids.labOnly), false)
  assert.equal(listed.includes(ids.old), false)
  assert.equal(await page.locator('[data-test=showing]').innerText(), 'Showing 25 of 25 cases')
  assert.equal(await page.locator('[data-test=pager]').count(), 0)

  const cell = async (id, test) => (await (await rowOf(page, id)).locator(`[data-test=${test}]`).allInnerTexts()).map((t) => t.trim())
  assert.deepEqual(await cell(ids.due, 'status'), ['Due ₹ 250'])
  assert.deepEqual(await cell(ids.overpaid, 'status'), ['No Due'])
  assert.deepEqual(await cell(ids.comma, 'investigation'), ['Culture', 'Sensitivity'])
  assert.match(await (await rowOf(page, ids.due)).innerText(), /Mr\. Ravi Kumar[\s\S]*Dr\. Asha[\s\S]*Biopsy[\s\S]*₹ 500[\s\S]*₹ 200/)
  assert.deepEqual(await page.locator('[data-pill]').allInnerTexts(), ['All (25)', 'No Due (24)', 'With Dues (1)'])
  assert.equal((await page.locator('[data-figure="Total Outsource Value"] strong').innerText()).trim(), '₹ 12,200')

  await page.locator('[data-pill=due]').click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === 1)
  assert.deepEqual(await listedIds(page), [ids.due])
  await page.locator('[data-pill=all]').click()
  await page.locator('[data-test=quick-search] input').fill('sensitiv')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === 1)
  assert.deepEqual(await listedIds(page), [ids.comma])
  await page.locator('[data-test=quick-search] input').fill('')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === 25)

  await screenshot(page, 'outsource-cases')
})

test('a picked range covers its last day; a cleared range lists every date', async () => {
  const inputs = page.locator('[data-test=date-range] input')
  await inputs.nth(0).fill('05/01/2024')
  await inputs.nth(1).fill('05/01/2024')
  await inputs.nth(1).press('Enter')
  await searched(page, () => page.locator('[data-test=apply-range]').click())
  assert.deepEqual(await listedIds(page), [ids.old])
  await page.locator('[data-test=date-range]').hover()
  await page.locator('.el-range__close-icon').click()
  await searched(page, () => page.locator('[data-test=apply-range]').click())
  assert.equal((await listedIds(page)).length, 25)
  assert.equal(await page.locator('[data-test=showing]').innerText(), 'Showing 25 of 26 cases')
  assert.equal(await page.locator('[data-test=pager]').count(), 1)
})
