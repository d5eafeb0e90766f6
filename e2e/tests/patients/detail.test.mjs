// The patient detail page: the status of each case in both tabs, both case deletion
// variants with the tab reloading, the patient kept across a reload, and the patient deletion.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, closeRoad, forgetToasts, keepFailureEvidence, launchBrowser, openMenu, screenshot, signInAs, signOut, waitForToast } from '../support.mjs'
import { addPatient, counter, loadedPast, openPatientProfile, openRoute, patientHost } from './patients-support.mjs'

let browser, host, page, db, lab, kept, marked
keepFailureEvidence('patient-detail', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await patientHost(browser))
  const sugar = await lab.addRate({ name: 'Sugar', price: 500 })
  const date = 1_700_000_100_000
  kept = await addPatient(lab, { first_name: 'Ravi', last_name: 'Kumar', mobile: '9876500001' })
  await lab.addCase({ id: 21, patient: kept, date, items: [sugar], money: [['lab', 200, 50]] })
  await lab.addCase({ id: 22, patient: kept, date, items: [sugar], money: [['lab', 500, 0]], status: 'no due' })
  await lab.addCase({ id: 23, patient: kept, date, items: [sugar], status: 'cancelled' })
  marked = await addPatient(lab, { first_name: '<b>&', last_name: 'Co' })
  for (const id of [4, 9, 12]) await lab.addCase({ id, patient: marked, date, items: [sugar] })
  await addUser(db, { username: 'clerk', password: 'pass1', permissions: { can_modify_case: true } })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await page.evaluate(() => localStorage.setItem('centreCurrencySymbol', '₹'))
})

after(() => closeRoad({ lab, db, browser, host }))

const openPatient = (id) => openPatientProfile(page, id)

const tab = (name) => page.getByRole('tab', { name })
const statuses = (selector) => page.locator(selector).allInnerTexts()
const caseRow = (id) => page.locator('[data-test=cases-tab-table] .el-table__body tr').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^${id}$`) }) })

test('both tabs show each case as due, paid or cancelled', async () => {
  await openPatient(kept)
  assert.equal(await page.locator('[data-test=patient-header-name]').innerText(), 'Mr. Ravi Kumar')
  await page.locator('[data-test=patient-overview]').getByText('9876500001').waitFor()
  await tab('Transcations').click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=transaction-status]').length === 3)
  assert.deepEqual((await statuses('[data-test=transaction-status]')).sort(), ['Cancelled', 'Due ₹ 250', 'No Due'])
  await tab('Cases').click()
  await loadedPast(page, '.patient-cases', 'data-loads', 0)
  assert.deepEqual((await statuses('[data-test=case-status]')).sort(), ['Cancelled', 'Due ₹ 250', 'No Due'])
  await screenshot(page, 'patient-detail')
})

test('the patient in hand comes back after a reload', async () => {
  await page.reload()
  await page.locator('.patient-detail[data-loaded=true]').waitFor()
  assert.equal(await page.locator('[data-test=patient-header-name]').innerText(), 'Mr. Ravi Kumar')
})

test('an edit from the page saves and leaves the page as it was', async () => {
  await page.locator('[data-test=header-edit]').click()
  const dialog = page.locator('.el-dialog', { hasText: 'Edit Patient' })
  await dialog.locator('[data-test=patient-form][data-loaded=true]').waitFor()
  await dialog.locator('input[data-test=patient-last-name]').fill('Kumaran')
  await dialog.locator('[data-test=patient-update]').click()
  await waitForToast(page, 'Patient updated successfully.')
  await dialog.locator('.el-dialog__headerbtn').click()
  await dialog.waitFor({ state: 'hidden' })
  assert.equal(await page.locator('[data-test=patient-header-name]').innerText(), 'Mr. Ravi Kumar')
  assert.deepEqual(await db.select('SELECT last_name FROM patient WHERE patient_id = ?', [kept]), [{ last_name: 'Kumaran' }])
})

test('without the flags: Edit and Delete Case disabled, the patient deletion refused', async () => {
  await signOut(page)
  await signInAs(page, 'clerk', 'pass1')
  await openRoute(page, '/patientDetail')
  await page.locator('.patient-detail[data-loaded=true]').waitFor()
  assert.equal(await page.locator('[data-test=header-edit]').isDisabled(), true)
  await tab('Cases').click()
  await loadedPast(page, '.patient-cases', 'data-loads', 0)
  await openMenu(page, caseRow(21).locator('.list-row-menu-trigger'))
  assert.equal(await page.getByRole('menuitem', { name: 'Delete Case' }).getAttribute('aria-disabled'), 'true')
  await page.getByRole('menuitem', { name: 'Delete Patient (All Cases)' }).click()
  await waitForToast(page, 'You do not have permission to delete patients.')
  assert.equal(await page.locator('.el-message-box').count(), 0)
  await signOut(page)
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openRoute(page, '/patientDetail')
  await page.locator('.patient-detail[data-loaded=true]').waitFor()
})

async function deleteCaseOf(id, variant, confirm) {
  await forgetToasts(page)
  await openMenu(page, caseRow(id).locator('.list-row-menu-trigger'))
  await page.getByRole('menuitem', { name: 'Delete Case' }).click()
  const box = page.locator('.el-message-box', { hasText: 'Delete Case Confirmation' })
  await box.getByText(variant).waitFor()
  const text = await box.innerText()
  await box.getByRole('button', { name: confirm, exact: true }).click()
  return text
}

test('deleting cases: the kept patient, the reloading tab, then the only case with its patient', async () => {
  await tab('Cases').click()
  await loadedPast(page, '.patient-cases', 'data-loads', 0)
  let loads = await counter(page, '.patient-cases', 'data-loads')
  const first = await deleteCaseOf(23, 'Patient Profile Kept', 'Delete Case')
  assert.match(first, /This patient has 2 other case\(s\)/)
  await waitForToast(page, 'Case #23 deleted successfully. Patient profile was preserved.')
  await loadedPast(page, '.patient-cases', 'data-loads', loads)
  assert.equal(await caseRow(23).count(), 0)
  loads = await counter(page, '.patient-cases', 'data-loads')
  await deleteCaseOf(22, 'Patient Profile Kept', 'Delete Case')
  await loadedPast(page, '.patient-cases', 'data-loads', loads)
  const last = await deleteCaseOf(21, 'Only Case for this Patient', 'Delete Case & Patient')
  assert.match(last, /Are you sure you want to permanently delete Case #21 for Mr\. Ravi Kumaran\?/)
  await waitForToast(page, 'Case #21 and patient "Mr. Ravi Kumaran" deleted successfully.')
  await page.waitForFunction(() => location.hash === '#/PatientPage')
  assert.equal((await db.select('SELECT 1 FROM patient WHERE patient_id = ?', [kept])).length, 0)
  const log = await db.select('SELECT case_id, patient_deleted, reason FROM case_deletion_log ORDER BY del_id')
  assert.deepEqual(log.map((row) => [row.case_id, row.patient_deleted]), [[23, 0], [22, 0], [21, 1]])
  assert.equal(log[0].reason, 'Manual deletion from Patient profile cases tab')
})

test('the patient confirmation lists its cases and shows markup in the name as text', async () => {
  await openPatient(marked)
  await page.locator('[data-test=header-delete]').click()
  const box = page.locator('.el-message-box', { hasText: 'Delete Patient Confirmation' })
  await box.waitFor()
  const text = await box.innerText()
  assert.match(text, /permanently delete patient Mr\. <b>& Co \(ID: #\d+\)\?/)
  assert.match(text, /AND ALL 3 registered case\(s\) \(Case #4, #9, #12\)/)
  await box.getByRole('button', { name: 'Delete Patient & All Cases' }).click()
  await waitForToast(page, `Patient #${marked} and 3 associated case(s) deleted successfully.`)
  await page.waitForFunction(() => location.hash === '#/PatientPage')
  const reasons = await db.select('SELECT reason FROM case_deletion_log WHERE patient_id = ? ORDER BY case_id', [marked])
  assert.equal(reasons.length, 3)
  assert.equal((await db.select('SELECT 1 FROM case_table WHERE patient_id = ?', [marked])).length, 0)
})
