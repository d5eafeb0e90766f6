// The pages of one patient, test, case or report opened by address with none in hand: each says
// what to choose and where, offers nothing that would act on nothing, and its button leads there.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { keepFailureEvidence, routeShown, screenshot, waitForToast } from '../support.mjs'
import { openFromDashboard, roadOnFreshHost, signInAdmin } from '../admin/admin-support.mjs'

let page
keepFailureEvidence('nothing-chosen', () => page)
roadOnFreshHost(async (road) => {
  ;({ page } = road)
  await signInAdmin(page)
})

// address, message, the lead's label, where it leads
const pages = [
  ['/patientDetail', 'No patient to show. Choose one from the patient list.', 'Patients', '#/PatientPage'],
  ['/PatientEdit', 'No patient to show. Choose one from the patient list.', 'Patients', '#/PatientPage'],
  ['/viewTest', 'No test to show. Choose one in the test database.', 'Test Database', '#/testDatabase'],
  ['/CaseBill', 'No case to show. Choose one from the case list.', 'All Cases', '#/Cases'],
  ['/templatereport/0/0/usg', 'No report to show. Choose a case in Search Cases.', 'Search Cases', '#/searchcasestemplates/usg'],
  ['/templatereport/987654/1/xray', 'No report to show. Choose a case in Search Cases.', 'Search Cases', '#/searchcasestemplates/xray'],
]

// Buttons of the page and of the report toolbar that act on the thing shown.
const ACTIONS = /edit|update|delete|final|print|pdf|add case|accept|cancel|refund|modify/i

for (const [address, message, lead, target] of pages) {
  test(`${address} with nothing in hand says "${message}"`, async () => {
    await openFromDashboard(page, address)
    // The dashboard has empty states of its own.
    await routeShown(page, address)
    const empty = page.locator('.main-content [data-test=empty-state]')
    await empty.waitFor()
    if (address === '/CaseBill') await waitForToast(page, 'No case ID found. Please select a case first.')
    assert.equal((await empty.locator('.el-empty__description').innerText()).trim(), message)
    const actions = await page.locator('.main-content button, .footer button').allInnerTexts()
    assert.deepEqual(actions.filter((text) => ACTIONS.test(text)), [])
    assert.equal(await page.locator('.footer').count(), 0, 'the report toolbar is shown')
    await screenshot(page, `nothing-${address.split('/')[1]}-${address.split('/').at(-1)}`, { folder: 'pages', fullPage: false })
    await empty.getByRole('button', { name: lead }).click()
    await page.waitForFunction((h) => window.location.hash === h, target)
  })
}
