// The New Case form as a desk uses it: grouped amounts typed the way the lists show them, each
// way into the form setting its own mode, the loading of a modification, whole amounts in the
// department sections, and the pages around it (bill, directory, payment list, deletion).
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { addUser, ADMIN, choose, closeRoad, keepFailureEvidence, laboratory, launchBrowser, openMenu, pageIdle, preparedHost, signInAs, signOut, waitForToast, waitUntil } from '../support.mjs'
import { open } from '../catalogue1/catalogue-support.mjs'
import { caseSection, listDrawn, paymentRow, pickCaseItems } from './cases-support.mjs'
import { counter, loadedPast } from '../patients/patients-support.mjs'

let browser
let prepared
let page
let db, lab
let rates
const guard = keepFailureEvidence('form-modes', () => page)

const patientRow = (first, last, mobile = '9000000001') =>
  lab.addPatient({ first_name: first, last_name: last, years: 40, mobile, registered_on: 1765000000000 })

// A stored case of `patient` with its items (rate id, price), fully paid by one income.
async function storedCase(patient, items, { payAt = Date.now() } = {}) {
  const total = items.reduce((sum, [, price]) => sum + price, 0)
  return lab.addCase({
    patient, referrer: 1, items: items.map(([rateid]) => rateid), money: [['lab', total, 0]], status: 'no due',
    payments: [{ at: payAt, kind: 'income', amount: total, receivedBy: 'quarvel' }],
  })
}

before(guard('setup', async () => {
  browser = await launchBrowser()
  prepared = await preparedHost(browser)
  ;({ page, db } = prepared)
  lab = await laboratory(prepared.host)
  rates = {
    eight: await lab.addRate({ name: 'Desk item 800', price: 800 }),
    five: await lab.addRate({ name: 'Desk item 500', price: 500 }),
    third: await lab.addRate({ name: 'Desk item thirds', price: 1000.33 }),
    half: await lab.addRate({ name: 'Desk item half', price: 0.5 }),
  }
  await addUser(db, { username: 'second', password: 'pass2', permissions: { can_modify_case: true } })
  await signInAs(page, ADMIN.username, ADMIN.password())
}))

after(() => closeRoad({ lab, db, browser, host: prepared?.host }))

const input = (name) => page.locator(`input[data-test=${name}]`)
const section = (department) => caseSection(page, department)
const form = (mode) => page.locator(`.add-new-case[data-mode=${mode}][aria-busy=false]`)
const count = async (table) => (await db.select(`SELECT COUNT(*) AS n FROM ${table}`))[0].n
const tables = ['patient', 'case_table', 'case_lab', 'case_lab_pay', 'case_pay_history', 'activity']
const rowCounts = async () => Object.fromEntries(await Promise.all(tables.map(async (table) => [table, await count(table)])))

async function freshForm() {
  await page.locator('.new-case-button').click()
  await page.waitForFunction(() => window.location.hash === '#/NewCase')
  await form('new').locator('[data-test=first-name]').waitFor()
  // The last form's sections are gone only once the reset is drawn.
  await page.waitForFunction(() => document.querySelectorAll('[data-section]').length === 0)
  await pageIdle(page)
}

const pick = (department, labels) => pickCaseItems(page, department, labels)

async function newPatient(first) {
  await input('first-name').fill(first)
  await page.locator('.el-radio', { hasText: /^\s*Male\s*$/ }).click()
  await input('age').fill('33')
  await choose(page, page.locator('.referrer'), 'ID-1, Mr. Self')
}

async function savedCase() {
  await page.locator('[data-test=save]').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  return (await db.select('SELECT case_id, case_status FROM case_table ORDER BY case_id DESC LIMIT 1'))[0]
}

const payments = (caseId) => db.select('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [caseId])
const moneyOf = async (caseId) => (await db.select('SELECT SUM(paid) AS paid, SUM(discount) AS discount FROM case_lab_pay WHERE case_id = ?', [caseId]))[0]

test('grouped amounts typed as the lists show them: "1,250" received, "1,000" of section discount', guard('grouped', async () => {
  const roads = [
    ['"1,250" received on items of 1,300 leaves a due of 50', async () => input('received').fill('1,250'), /^50$/,
      [{ pay_type: 'income', amount: 1250 }], { paid: 1250, discount: 0 }, 'due'],
    ['"1,000" of section discount', async () => {
      await section('lab').locator('input[data-test=section-discount]').fill('1,000')
      await choose(page, paymentRow(page, 'Discount Type'), 'Centre discount')
    }, /^0$/,
      [{ pay_type: 'income', amount: 300 }], { paid: 300, discount: 1000 }, 'no due'],
  ]
  for (const [label, type, balance, booked, money, status] of roads) {
    await freshForm()
    await newPatient('Grouped')
    await pick('lab', ['Desk item 800 (Rs. 800)', 'Desk item 500 (Rs. 500)'])
    assert.equal(await page.locator('[data-test=total]').innerText(), '1,300', label)
    assert.equal(await section('lab').locator('[data-test=section-totals]').innerText(), 'Total Rs: 1,300, Due: 0', label)
    await type()
    await page.locator('[data-test=balance]', { hasText: balance }).waitFor()
    const stored = await savedCase()
    assert.deepEqual(await payments(stored.case_id), booked, label)
    assert.deepEqual(await moneyOf(stored.case_id), money, label)
    assert.equal(stored.case_status, status, label)
  }
}))

test('a department section counts whole rupees: prices of 1000.33 and 0.5 show and book 1,000', guard('whole', async () => {
  await freshForm()
  await newPatient('Fractions')
  await pick('lab', ['Desk item thirds (Rs. 1000.33)', 'Desk item half (Rs. 0.5)'])
  // The section sums its items once their prices are read: wait for the sum, not the first draw.
  const totals = section('lab').locator('[data-test=section-totals]')
  await waitUntil(() => totals.innerText(), (text) => text === 'Total Rs: 1,000, Due: 0', 'the lab section summing 1,000')
  assert.equal(await section('lab').locator('input[data-test=section-paid]').inputValue(), '1000')
  assert.equal(await page.locator('[data-test=total]').innerText(), '1,000')
  const stored = await savedCase()
  assert.deepEqual(await payments(stored.case_id), [{ pay_type: 'income', amount: 1000 }])
  assert.deepEqual(await moneyOf(stored.case_id), { paid: 1000, discount: 0 })
  assert.equal(stored.case_status, 'no due')
}))

// The directory's row of `patient`, found by its id.
async function directoryRow(patient) {
  await open(page, '/PatientPage')
  await page.locator('.patient-directory[data-searches]:not([data-searches="0"])').waitFor()
  await page.locator('input[data-test=filter-id]').fill(String(patient))
  // The rows of the search before stay until this one answers.
  const searches = await counter(page, '.patient-directory', 'data-searches')
  await page.locator('[data-test=filter]').click()
  await loadedPast(page, '.patient-directory', 'data-searches', searches)
  const row = page.locator('[data-test=patient-table] tbody tr.list-table-row').filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^#${patient}$`) }) })
  await row.waitFor()
  return row
}

// The directory's "Add Case" for `patient`, then away through the side menu.
async function addCaseFromDirectoryAndLeave(patient, name) {
  await openMenu(page, (await directoryRow(patient)).locator('[data-test=row-operation]'))
  await page.locator('.el-dropdown-menu__item').filter({ visible: true }).filter({ hasText: 'Add Case' }).click()
  await form('oldPatient').locator('[data-test=patient-old-show]', { hasText: name }).waitFor()
  await open(page, '/Cases')
}

// The form opened on `caseId` shows its patient, its items and "Update".
async function showsCase(name, item) {
  await form('modify').locator('[data-test=update]').waitFor()
  await page.locator('[data-test=patient-old-show]', { hasText: name }).waitFor()
  assert.equal(await page.locator('[data-test=save]').count(), 0)
  assert.deepEqual(await section('lab').locator('.el-tag').allInnerTexts(), [item])
}

test('"Modify Case" after an "Add Case" left behind opens that case, from the list and from the bill, and leaving writes nothing', guard('modes', async () => {
  const asha = await patientRow('Asha', 'Verma')
  const bala = await patientRow('Bala', 'Nair')
  const balaCase = await storedCase(bala, [[rates.five, 500]])
  const before = await rowCounts()

  await addCaseFromDirectoryAndLeave(asha, 'Asha Verma')
  // The row menu of a list still searching would belong to rows about to be drawn again.
  await listDrawn(page)
  const listRow = page.locator('[data-test=cases-table] tbody tr').filter({ has: page.locator('[data-test=case-id]', { hasText: new RegExp(`^#${balaCase}$`) }) })
  await openMenu(page, listRow.locator('[data-test=row-menu]'))
  await page.locator('.el-dropdown-menu__item').filter({ visible: true }).filter({ hasText: 'Modify Case' }).click()
  await showsCase('Bala Nair', 'Desk item 500 (Rs. 500)')

  await addCaseFromDirectoryAndLeave(asha, 'Asha Verma')
  await page.evaluate((id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main').setCaseID(id), balaCase)
  await open(page, '/CaseBill')
  // The number shows before the bill is read; the toolbar moves down as the bill is drawn.
  await page.locator('.bill-wrap[data-loading=false] [data-test=bill-no]', { hasText: `#${balaCase}` }).waitFor()
  await openMenu(page, page.locator('[data-test=bill-toolbar] .el-dropdown__caret-button'))
  await page.locator('[data-test=menu-modify]').click()
  await showsCase('Bala Nair', 'Desk item 500 (Rs. 500)')
  await open(page, '/Cases')
  assert.deepEqual(await rowCounts(), before)

  // Signing out forgets the mode: the next user's form starts empty.
  await addCaseFromDirectoryAndLeave(asha, 'Asha Verma')
  await signOut(page)
  await signInAs(page, 'second', 'pass2')
  await open(page, '/NewCase')
  await form('new').locator('[data-test=first-name]').waitFor()
  assert.equal(await page.locator('[data-test=patient-old-show]').count(), 0)
  await signOut(page)
  await signInAs(page, ADMIN.username, ADMIN.password())
  assert.deepEqual(await rowCounts(), before)
}))

test('a modification shows a loading state until the case is read, never interim ids or balances', guard('loading', async () => {
  const chitra = await patientRow('Chitra', 'Iyer')
  const caseId = await storedCase(chitra, [[rates.eight, 800], [rates.five, 500]])
  // Every balance and item tag the user could see while the form opens.
  await page.evaluate(() => {
    const seen = (window.__seenWhileOpening = { balances: [], tags: [] })
    const note = (list, text) => list[list.length - 1] !== text && list.push(text)
    window.__openingWatch = new MutationObserver(() => {
      const balance = document.querySelector('[data-test=balance]')
      if (balance?.checkVisibility()) note(seen.balances, balance.textContent.trim())
      const tags = [...document.querySelectorAll('[data-section] .el-tag')].filter((tag) => tag.checkVisibility())
      if (tags.length > 0) note(seen.tags, tags.map((tag) => tag.textContent.trim()).join(' | '))
    })
    window.__openingWatch.observe(document.body, { childList: true, subtree: true, characterData: true, attributes: true })
  })
  await page.evaluate((id) => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')
    store.setCaseID(id)
    store.setAddNewCaseOldPatient(false)
    store.setModifyCase(true)
  }, caseId)
  await open(page, '/NewCase')
  await form('modify').locator('[data-test=update]').waitFor()
  await page.locator('[data-test=patient-old-show]', { hasText: 'Chitra Iyer' }).waitFor()
  const seen = await page.evaluate(() => (window.__openingWatch.disconnect(), window.__seenWhileOpening))
  assert.deepEqual(seen.balances, ['0'])
  assert.deepEqual(seen.tags, ['Desk item 800 (Rs. 800) | Desk item 500 (Rs. 500)'])
  assert.equal(await page.locator('[data-test=advance]').innerText(), '1,300')
}))

test('the refund follows the money held at once; an amount typed above the need stays open to correct', guard('refund', async () => {
  await freshForm()
  await newPatient('Overpaid')
  await pick('lab', ['Desk item 800 (Rs. 800)', 'Desk item 500 (Rs. 500)'])
  await input('received').fill('1400')
  await page.locator('[data-test=balance][data-colour=red]', { hasText: /^-100$/ }).waitFor()
  assert.equal(await page.locator('input[data-test=refund]').count(), 0)
  await page.locator('[data-test=save]').click()
  await page.locator('[data-test=validation-alert]', { hasText: 'Amount received (1400) cannot exceed the remaining balance (1300).' }).waitFor()
  await input('received').fill('1300')
  await page.locator('[data-test=balance][data-colour=green]', { hasText: /^0$/ }).waitFor()

  // A paid case: taking an item out shows its refund, putting it back takes the refund away.
  const esha = await patientRow('Esha', 'Menon')
  const caseId = await storedCase(esha, [[rates.eight, 800], [rates.five, 500]])
  await open(page, '/Cases')
  await page.evaluate((id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main').openCaseModification(id), caseId)
  await open(page, '/NewCase')
  await form('modify').locator('[data-test=update]').waitFor()
  await section('lab').locator('.el-tag', { hasText: 'Desk item 500 (Rs. 500)' }).locator('.el-tag__close').click()
  await page.locator('input[data-test=refund]').waitFor()
  assert.equal(await input('refund').inputValue(), '500')
  await pick('lab', ['Desk item 500 (Rs. 500)'])
  await input('received').waitFor()
  assert.equal(await page.locator('input[data-test=refund]').count(), 0)
  assert.equal(await page.locator('[data-test=balance]').innerText(), '0')
}))

test('a patient saved without a mobile shows none on the bill and in the directory; the payment list dates by day/month/year', guard('contacts', async () => {
  const dinesh = await patientRow('Dinesh', 'Rao', '0')
  const caseId = await storedCase(dinesh, [[rates.five, 500]], { payAt: Date.UTC(2025, 11, 15, 12, 0) })
  await db.execute("UPDATE centre SET show_phone_number = 1, centre_phone = ''")
  await page.evaluate((id) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main').setCaseID(id), caseId)
  await open(page, '/CaseBill')
  await page.locator('[data-test=patient-name]', { hasText: 'Dinesh Rao' }).waitFor()
  await page.locator('[data-test=payment-history] .el-table__row').first().waitFor()
  const bill = await page.locator('.patient-block').innerText()
  assert.doesNotMatch(bill, /Mobile/)
  assert.equal(await page.getByText(/^\s*Phone:/).count(), 0)
  const cells = await page.locator('[data-test=payment-history] .el-table__row').first().locator('td').allInnerTexts()
  assert.equal(cells[1], '15/12/2025')
  assert.match(cells[2], /^\d{1,2}:\d\d (AM|PM)$/)

  const mobileCell = await (await directoryRow(dinesh)).locator('td').nth(3).innerText()
  assert.equal(mobileCell.trim(), '—')
}))

test('deleting a patient with 27 cases: the button shows it works and the box cannot be used again until it is done', guard('delete', async () => {
  const many = await patientRow('Many', 'Cases')
  for (let n = 0; n < 27; n++) await storedCase(many, [[rates.five, 500]])
  await openMenu(page, (await directoryRow(many)).locator('[data-test=row-operation]'))
  await page.locator('.el-dropdown-menu__item').filter({ visible: true }).filter({ hasText: 'Delete' }).click()
  const box = page.locator('.el-message-box:visible', { hasText: 'Delete Patient Confirmation' })
  await box.getByRole('button', { name: 'Delete Patient & All Cases' }).waitFor()

  // The deletion's last statement is held on its way to the host while the road looks.
  let release
  const held = new Promise((resolve) => (release = resolve))
  let reached
  const atLastStatement = new Promise((resolve) => (reached = resolve))
  let passed
  const sentOn = new Promise((resolve) => (passed = resolve))
  const hold = async (route) => {
    if (!(route.request().postData() ?? '').includes('DELETE FROM patient WHERE')) return route.fallback()
    reached()
    await held
    await route.fallback()
    passed()
  }
  await page.route('**/invoke', hold)
  try {
    await box.getByRole('button', { name: 'Delete Patient & All Cases' }).click()
    await atLastStatement
    await box.locator('.el-message-box__btns .el-button--danger.is-loading').waitFor()
    // The page's busy mask soon covers the box; a click that gets through must not close it either.
    await page.keyboard.press('Escape')
    await box.getByRole('button', { name: 'Cancel' }).dispatchEvent('click')
    await box.getByRole('button', { name: 'Delete Patient & All Cases' }).dispatchEvent('click')
    assert.equal(await box.isVisible(), true)
  } finally {
    release()
  }
  await sentOn
  await page.unroute('**/invoke', hold)
  await waitForToast(page, `Patient #${many} and 27 associated case(s) deleted successfully.`)
  await box.waitFor({ state: 'hidden' })
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM case_table WHERE patient_id = ?', [many]))[0].n, 0)
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM patient WHERE patient_id = ?', [many]))[0].n, 0)
}))
