// The patient directory on a fixed clock (15 March, 10:00 in India): the period presets in
// whole days, the quick search, the pager, an edit and the permission checks.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, addUser, closeRoad, fitsAt1280, forgetToasts, keepFailureEvidence, launchBrowser, openMenu, screenshot, signOut, waitForToast, signInAs } from '../support.mjs'
import { addPatient, counter, loadedPast, openRoute, patientHost } from './patients-support.mjs'

let browser, host, page, db, lab
keepFailureEvidence('patient-directory', () => page)
const at = (text) => Date.parse(`2026-03-${text}+05:30`)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await patientHost(browser, { time: new Date(at('15T10:00:00.000')) }))
  const fixture = [
    [12, 'Asha', { registered_on: at('15T00:00:00.000') }],
    [112, 'Bina', { registered_on: at('15T23:59:59.999') }],
    [30, 'Chetan', { registered_on: at('14T23:59:59.999'), mobile: '9812345678' }],
    [40, 'Deepa', { registered_on: at('08T00:00:00.000'), address: 'Flat 12, MG Road' }],
    [41, 'Esha', { registered_on: at('07T23:59:59.999') }],
    [50, 'Zero', { registered_on: 0, years: 0, months: 7 }],
  ]
  for (const [id, first, extra] of fixture) await addPatient(lab, { patient_id: id, first_name: first, ...extra })
  await addUser(db, { username: 'clerk', password: 'pass1' })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openRoute(page, '/PatientPage')
  await loadedPast(page, '.patient-directory', 'data-searches', 0)
})

after(() => closeRoad({ lab, db, browser, host }))

const shownIds = () => page.locator('[data-test=patient-table] tbody tr.list-table-row td:first-child').allInnerTexts()
// A page's ids once its `rows` rows are drawn: a new page shows the rows in view first and the
// rest a frame later.
const pageIds = async (rows) => {
  await page.locator('[data-test=patient-table] tbody tr.list-table-row').nth(rows - 1).waitFor()
  return shownIds()
}
const rowOf = (id) => page.locator('[data-test=patient-table] tbody tr.list-table-row').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^#${id}$`) }) })

async function searched(action) {
  const before = await counter(page, '.patient-directory', 'data-searches')
  await action()
  await loadedPast(page, '.patient-directory', 'data-searches', before)
}

test('the presets search whole days: "Today" and the rolling week', async () => {
  await searched(() => page.locator('[data-period=today]').click())
  assert.deepEqual(await shownIds(), ['#112', '#12'])
  await searched(() => page.locator('[data-period=week]').click())
  assert.deepEqual(await shownIds(), ['#112', '#40', '#30', '#12'])
  await searched(() => page.locator('[data-period=all]').click())
  assert.deepEqual(await shownIds(), ['#112', '#50', '#41', '#40', '#30', '#12'])
  assert.equal(await rowOf(50).locator('td').nth(5).innerText(), '—')
  assert.match(await rowOf(50).locator('td').nth(1).innerText(), /Mr\. Zero Patient\s+MALE \/ 7 M/)
})

test('the quick search keeps ids, names, mobiles and addresses holding the text', async () => {
  await page.locator('input[data-test=quick-search]').fill('12')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=patient-table] tbody tr.list-table-row').length === 4)
  assert.deepEqual(await shownIds(), ['#112', '#40', '#30', '#12'])
  await page.locator('input[data-test=quick-search]').fill('')
})

test('the pager shows only past 25 rows', async () => {
  for (let n = 0; n < 19; n++) await addPatient(lab, { patient_id: 200 + n, first_name: `Filler${n}` })
  await searched(() => page.locator('[data-test=filter]').click())
  assert.equal((await pageIds(25)).length, 25)
  assert.equal(await page.locator('[data-test=patient-pager]').count(), 0)
  await addPatient(lab, { patient_id: 300, first_name: 'Last' })
  await searched(() => page.locator('[data-test=filter]').click())
  await page.locator('[data-test=patient-pager]').waitFor()
  assert.match(await page.locator('[data-test=patient-pager]').innerText(), /Total 26/)
  await screenshot(page, 'patient-directory')
  await fitsAt1280(page, 'patient-directory', ['[data-test=filter]'])
})

test('an edit from the directory checks the age, logs the name change and searches again', async () => {
  await page.locator('input[data-test=filter-id]').fill('12')
  await searched(() => page.locator('[data-test=filter]').click())
  assert.deepEqual(await shownIds(), ['#12'])
  await openMenu(page, rowOf(12).getByRole('button', { name: 'Operation' }))
  await page.getByRole('menuitem', { name: 'Edit' }).click()
  const dialog = page.locator('.el-dialog', { hasText: 'Edit Patient Demographics & Profile' })
  await dialog.locator('[data-test=patient-form][data-loaded=true]').waitFor()
  assert.equal(await dialog.locator('input[data-test=patient-first-name]').inputValue(), 'Asha')
  await dialog.locator('input[data-test=patient-first-name]').fill('Ashalata')
  await dialog.locator('input[data-test=patient-years]').fill('2.5')
  await dialog.locator('[data-test=patient-update]').click()
  await dialog.getByText('Years must be a whole number, 0 or more').waitFor()
  await dialog.locator('input[data-test=patient-years]').fill('12abc')
  assert.equal(await dialog.locator('input[data-test=patient-years]').inputValue(), '12')
  await dialog.locator('[data-test=patient-update]').click()
  await waitForToast(page, 'Patient updated successfully.')
  const [patient] = await db.select('SELECT first_name, years, months, days FROM patient WHERE patient_id = 12')
  assert.deepEqual(patient, { first_name: 'Ashalata', years: 12, months: 0, days: 0 })
  const log = await db.select(
    'SELECT ap.old_name, ap.new_name, ap.firstorlast, ap.case_id, a.userid FROM activity_patient ap JOIN activity a ON a.actid = ap.actid WHERE ap.patient_id = 12',
  )
  assert.deepEqual(log, [{ old_name: 'Asha', new_name: 'Ashalata', firstorlast: 'first', case_id: null, userid: 1 }])
  await searched(() => dialog.locator('.el-dialog__headerbtn').click())
  assert.match(await rowOf(12).innerText(), /Ashalata/)
})

test('a patient without cases is deleted after its confirmation', async () => {
  await forgetToasts(page)
  await searched(() => page.locator('[data-test=reset]').click())
  await openMenu(page, rowOf(50).getByRole('button', { name: 'Operation' }))
  await page.getByRole('menuitem', { name: 'Delete' }).click()
  const box = page.locator('.el-message-box', { hasText: 'Delete Patient Confirmation' })
  await box.getByText('This patient has no registered cases.').waitFor()
  await searched(() => box.getByRole('button', { name: 'Delete Patient' }).click())
  await waitForToast(page, 'Patient #50 deleted successfully.')
  assert.equal(await rowOf(50).count(), 0)
  assert.equal((await db.select('SELECT 1 FROM patient WHERE patient_id = 50')).length, 0)
})

test('without the flags, Edit is disabled and Delete refused', async () => {
  await signOut(page)
  await signInAs(page, 'clerk', 'pass1')
  await openRoute(page, '/PatientPage')
  await loadedPast(page, '.patient-directory', 'data-searches', 0)
  await openMenu(page, rowOf(12).getByRole('button', { name: 'Operation' }))
  assert.equal(await page.getByRole('menuitem', { name: 'Edit' }).getAttribute('aria-disabled'), 'true')
  await page.getByRole('menuitem', { name: 'Delete' }).click()
  await waitForToast(page, 'You do not have permission to delete patients.')
  assert.equal(await page.locator('.el-message-box').count(), 0)
  assert.equal((await db.select('SELECT 1 FROM patient WHERE patient_id = 12')).length, 1)
})

test('a long list paints its first page while the rest still comes; the count and the pager wait for every row', async () => {
  await db.execute(
    `WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000)
     INSERT INTO patient (patient_id, title, first_name, last_name, sex, years, mobile, address, registered_on)
     SELECT 1000 + i, 'Ms.', 'Many' || i, 'Patient', 'Female', 40, '98' || (10000000 + i), 'Flat ' || i || ', Long Street', 1700000000000 FROM n`,
    [],
  )
  // What the page showed when it painted this search's first page (one frame after its sign).
  await page.evaluate(() => {
    const root = document.querySelector('.patient-directory')
    const before = Number(root.dataset.firstPages)
    window.firstPainted = new Promise((resolve) => {
      const observer = new MutationObserver(() => {
        if (Number(root.dataset.firstPages) === before) return
        observer.disconnect()
        requestAnimationFrame(() =>
          resolve({
            ids: [...root.querySelectorAll('[data-test=patient-table] tbody tr.list-table-row td:first-child')].map((cell) => cell.innerText),
            count: root.querySelector('[data-test=patient-count]')?.innerText ?? null,
            pager: root.querySelector('[data-test=patient-pager]') !== null,
            finished: Number(root.dataset.searches),
          }),
        )
      })
      observer.observe(root, { attributes: true })
    })
  })
  const searchesBefore = await counter(page, '.patient-directory', 'data-searches')
  await searched(() => page.locator('[data-test=filter]').click())
  const painted = await page.evaluate(() => window.firstPainted)
  const ids = await pageIds(25)
  assert.equal(ids.length, 25)
  assert.equal(ids[0], '#6000')
  // Painted before the search finished: the answer's own first page, its rows in view first
  // (the rest of the page a frame later), with no count or pager yet.
  assert.ok(painted.ids.length > 0)
  assert.deepEqual(painted, { ids: ids.slice(0, painted.ids.length), count: null, pager: false, finished: searchesBefore })
  const [{ n }] = await db.select('SELECT count(*) AS n FROM patient')
  assert.ok(n > 5000)
  assert.equal((await page.locator('[data-test=patient-count]').innerText()).trim(), `${n} Patients`)
  assert.match(await page.locator('[data-test=patient-pager]').innerText(), new RegExp(`Total ${n}\\b`))
})
