// The New Case form end to end: registering a case, the refusals, the item picker and the
// modification of a stored case, each checked on screen and in the rows written.
import { after, before, test } from 'node:test'
import assert from 'node:assert/strict'
import { existsSync, readFileSync, readdirSync } from 'node:fs'
import path from 'node:path'
import { addUser, ADMIN, choose, closeRoad, keepFailureEvidence, laboratory, launchBrowser, openMenu, pageIdle, preparedHost, screenshot, signInAs, signOut, waitForToast, waitUntil } from '../support.mjs'
import { messageBox, open } from '../catalogue1/catalogue-support.mjs'
import { caseSection, chooseCaseItem, paymentRow as paymentRowOf, pickCaseItems } from './cases-support.mjs'

let browser
let prepared
let page
let db, lab
let rates
const guard = keepFailureEvidence('new-case', () => page)

const rate = (name, price, labType) => lab.addRate({ name, price, labType })

before(guard('setup', async () => {
  browser = await launchBrowser()
  prepared = await preparedHost(browser)
  ;({ page, db } = prepared)
  lab = await laboratory(prepared.host)
  rates = {
    test: await rate('Road test', 300, 'lab'),
    panel: await rate('Road panel', 500, 'lab'),
    pack: await rate('Road package', 700, 'lab'),
    usg: await rate('Road USG abdomen', 800, 'usg'),
    semen: await rate('Semen Analysis', 200, 'lab'),
    free: await rate('Road free item', 0, 'lab'),
    low: await rate('Road low item', 80, 'lab'),
  }
  const [, freeTest] = await db.execute("INSERT INTO tests (test_name, fee) VALUES ('Road free test', 0)")
  await db.execute('INSERT INTO rate_test (rateid, testid) VALUES (?, ?)', [rates.free, freeTest])
  rates.freeTest = freeTest
  await db.execute("INSERT INTO template (template_id, name, report_content) VALUES (9100, 'Road abdomen', '<p>Liver normal</p>')")
  await db.execute('INSERT INTO rate_template (rateid, template_id) VALUES (?, 9100)', [rates.usg])
  await addUser(db, { username: 'desk', password: 'pass1', permissions: { can_modify_case: true } })
  await addUser(db, { username: 'plain', password: 'pass2' })
  await signInAs(page, ADMIN.username, ADMIN.password())
}))

after(() => closeRoad({ lab, db, browser, host: prepared?.host }))

// From the top: the fixed frame is drawn where the window stands.
async function shot(name) {
  await page.evaluate(() => window.scrollTo(0, 0))
  await screenshot(page, name, { folder: 'cases' })
}

const input = (test) => page.locator(`input[data-test=${test}]`)
const section = (department) => caseSection(page, department)

// A fresh form through the side menu's New Case button.
async function freshForm() {
  await page.locator('.new-case-button').click()
  await page.waitForFunction(() => window.location.hash === '#/NewCase')
  // Typed text would be reset by an opening still under way.
  await page.locator('.add-new-case[data-mode=new][data-ready=true] [data-test=first-name]').waitFor()
  // The last form's sections are gone only once the reset is drawn.
  await page.waitForFunction(() => document.querySelectorAll('[data-section]').length === 0)
  await pageIdle(page)
}

async function patient({ first = 'Ravi', last = 'Kumar', sex = 'Male', age = '45' } = {}) {
  await input('first-name').fill(first)
  await input('last-name').fill(last)
  if (sex) await page.locator('.el-radio', { hasText: new RegExp(`^\\s*${sex}\\s*$`) }).click()
  await input('age').fill(age)
}

async function referrer(label = 'ID-1, Mr. Self') {
  await choose(page, page.locator('.referrer'), label)
}

const chooseItem = (department, label) => chooseCaseItem(page, department, label)
const pick = (department, labels) => pickCaseItems(page, department, labels)

const paymentRow = (label) => paymentRowOf(page, label)
const ratePrompt = () => page.locator('.el-message-box:visible', { hasText: '"Road free item" has rate 0. Enter new rate to add this investigation:' })
const alertText = () => page.locator('[data-test=validation-alert]').innerText()
const count = async (table) => (await db.select(`SELECT COUNT(*) AS n FROM ${table}`))[0].n

// Everything the program log holds so far.
function programLog() {
  const folder = path.join(prepared.host.home, 'state', 'com.ostrel.quarvel', 'logs')
  if (!existsSync(folder)) return ''
  return readdirSync(folder).map((name) => readFileSync(path.join(folder, name), 'utf8')).join('\n')
}

test('registers a case for a new patient with two departments, a discount and a collection charge', async () => {
  await freshForm()
  await patient()
  await referrer()
  await pick('lab', ['Road test (Rs. 300)', 'Road panel (Rs. 500)', 'Road package (Rs. 700)'])
  await pick('usg', ['Road USG abdomen (Rs. 800)'])
  await input('discount').fill('10')
  await choose(page, paymentRow('Discount Type'), 'Centre discount')
  await input('collection').fill('50')
  assert.equal(await section('lab').locator('input[data-test=section-discount]').inputValue(), '7')
  assert.equal(await section('usg').locator('input[data-test=section-discount]').inputValue(), '3')
  assert.equal(await page.locator('[data-test=total]').innerText(), '2,350')
  assert.equal(await input('received').inputValue(), '2340')
  await input('received').fill('1000')
  await page.locator('[data-test=balance][data-colour=orange]', { hasText: '1,340' }).waitFor()
  await choose(page, paymentRow('Mode'), 'upi')
  await shot('new-case-two-sections')
  await page.locator('[data-test=save]').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')

  const [stored] = await db.select('SELECT * FROM case_table ORDER BY case_id DESC LIMIT 1')
  assert.deepEqual(
    { status: stored.case_status, mode: stored.payment_mode, type: stored.discount_type, charge: stored.collection_charges, by: [stored.created_by_user_id, stored.created_by_username, stored.created_by_role] },
    { status: 'due', mode: 'upi', type: 'centre', charge: 50, by: [1, 'quarvel', 'admin'] },
  )
  const [person] = await db.select('SELECT * FROM patient WHERE patient_id = ?', [stored.patient_id])
  assert.deepEqual([person.first_name, person.last_name, person.sex, person.years, person.registered_on % 1000], ['Ravi', 'Kumar', 'Male', 45, 0])
  const items = await db.select('SELECT rateid, applied_rate FROM case_lab WHERE case_id = ? ORDER BY rowid', [stored.case_id])
  assert.deepEqual(items, [
    { rateid: rates.test, applied_rate: 300 }, { rateid: rates.panel, applied_rate: 500 }, { rateid: rates.pack, applied_rate: 700 },
    { rateid: rates.usg, applied_rate: 800 },
  ])
  const templates = await db.select('SELECT result_template FROM result_template WHERE case_id = ? ORDER BY rowid', [stored.case_id])
  assert.deepEqual(templates.map((row) => row.result_template), ['', '', '', '<p>Liver normal</p>'])
  const money = await db.select('SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [stored.case_id])
  assert.deepEqual(money, [
    { lab_type: 'lab', paid: 950, discount: 7 }, { lab_type: 'usg', paid: 0, discount: 3 },
    ...['xray', 'digitalxray', 'outsource', 'ecg', 'ctscan', 'mri'].map((lab_type) => ({ lab_type, paid: 0, discount: 0 })),
  ])
  const payments = await db.select('SELECT pay_type, amount, mode, user_id, received_by, pay_date_time FROM case_pay_history WHERE case_id = ? ORDER BY rowid', [stored.case_id])
  assert.deepEqual(payments.map((row) => [row.pay_type, row.amount, row.mode, row.user_id, row.received_by]), [
    ['income', 950, 'upi', 1, 'quarvel'], ['collection', 50, 'upi', 1, 'quarvel'],
  ])
  assert.equal(payments[0].pay_date_time, payments[1].pay_date_time)
  const logged = await db.select(
    'SELECT d.new_case_discount, a.userid FROM activity_new_case_discount d JOIN activity a USING (actid) WHERE d.case_id = ?', [stored.case_id])
  assert.deepEqual(logged, [{ new_case_discount: 10, userid: 1 }])

  // The next form starts empty.
  await freshForm()
  assert.equal(await page.locator('[data-section]').count(), 0)
  assert.equal(await page.locator('[data-test=total]').innerText(), '0')
})

test('refuses each faulty form with its message and writes nothing', async () => {
  const refusals = [
    ['no first name', { first: '' }, [['lab', ['Road test (Rs. 300)']]], {}, 'First name is required'],
    ['a first name of two letters', { first: 'Ra' }, [['lab', ['Road test (Rs. 300)']]], {}, 'Length should be atleast 3 chars long'],
    ['no sex', { sex: '' }, [['lab', ['Road test (Rs. 300)']]], {}, 'Please select sex'],
    ['an age in letters', { age: 'abc' }, [['lab', ['Road test (Rs. 300)']]], {}, 'Please enter age in years'],
    ['no referrer', {}, [['lab', ['Road test (Rs. 300)']]], { noReferrer: true }, 'Please select a referrer'],
    ['letters as the discount', {}, [['lab', ['Road test (Rs. 300)']]], { discount: 'abc' }, 'Discount must be a number'],
    ['letters as the amount received', {}, [['lab', ['Road test (Rs. 300)']]], { received: 'abc' }, 'Amount received must be a number'],
    ['letters as the collection charge', {}, [['lab', ['Road test (Rs. 300)']]], { collection: 'abc' }, 'Collection charges must be a number'],
    // Typed before any item, the discount has nothing to spread over and stays as typed.
    ['a discount above the total', {}, [['lab', ['Road low item (Rs. 80)']]], { discountFirst: '100' }, 'Discount (100) cannot exceed the total amount (80).'],
    ['money received when nothing is owed', {}, [['lab', ['Road low item (Rs. 80)']]], { discount: '80', received: '1' }, 'A refund is due. Amount received must be 0.'],
    ['more received than owed', {}, [['lab', ['Road panel (Rs. 500)']]], { received: '600' }, 'Amount received (600) cannot exceed the remaining balance (500).'],
    // "Discount Type" still reads "Select".
    ['a discount without who bears it', {}, [['lab', ['Road test (Rs. 300)']]], { discount: '50' }, 'Please select the Discount Type.'],
    ['no item', {}, [], { received: '0' }, 'At least one case is required for a valid case.'],
    ['a male item for a female patient', { sex: 'Female' }, [['lab', ['Semen Analysis (Rs. 200)']]], {}, 'The following test(s) are not applicable for Female patients: Semen Analysis'],
  ]
  const before = await count('case_table')
  const patients = await count('patient')
  const rows = []
  for (const [label, who, picks, amounts, message] of refusals) {
    await freshForm()
    await patient(who)
    if (!amounts.noReferrer) await referrer()
    if (amounts.discountFirst !== undefined) await input('discount').fill(amounts.discountFirst)
    for (const [department, labels] of picks) await pick(department, labels)
    if (amounts.discount !== undefined) await input('discount').fill(amounts.discount)
    if (amounts.collection !== undefined) await input('collection').fill(amounts.collection)
    if (amounts.received !== undefined) await input('received').fill(amounts.received)
    await page.locator('[data-test=save]').click()
    await page.locator('[data-test=validation-alert]').waitFor()
    rows.push([label, await alertText()])
    assert.equal(await page.locator('[data-test=validation-alert]').innerText(), message, label)
  }
  assert.equal(rows.length, refusals.length)
  assert.equal(await count('case_table'), before)
  assert.equal(await count('patient'), patients)
})

test('a double click on Save writes one case, and a Save or Update failing part-way writes nothing', async () => {
  const cases = await count('case_table')
  await freshForm()
  await patient({ first: 'Double' })
  await referrer()
  await pick('lab', ['Road test (Rs. 300)'])
  await page.locator('[data-test=save]').dblclick()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  assert.equal(await count('case_table'), cases + 1)

  // Stored before the failure is injected: its own payments must go in.
  const stored = await paidCase()
  const casesBefore = await count('case_table')
  const patients = await count('patient')
  await db.execute("CREATE TRIGGER road_fail BEFORE INSERT ON case_pay_history BEGIN SELECT RAISE(ABORT, 'injected failure'); END")
  try {
    await freshForm()
    await patient({ first: 'Failing' })
    await referrer()
    await pick('lab', ['Road test (Rs. 300)'])
    await page.locator('[data-test=save]').click()
    await waitForToast(page, 'The case was not saved')
    assert.equal(await page.evaluate(() => window.location.hash), '#/NewCase')
    assert.equal(await input('first-name').inputValue(), 'Failing')
    assert.equal(await count('case_table'), casesBefore)
    assert.equal(await count('patient'), patients)
    await waitUntil(programLog, (text) => text.includes('Failed to save the case'), 'the failed save in the log')

    // An update that fails part-way: the lowered charge is not stored and nothing is booked.
    await modify(stored.caseId)
    await section('usg').locator('[data-test=section-totals]', { hasText: 'Total Rs: 300, Due: 0' }).waitFor()
    await input('collection').fill('0')
    await page.locator('[data-test=update]').click()
    await waitForToast(page, 'The case was not updated')
    assert.equal(await page.evaluate(() => window.location.hash), '#/NewCase')
    assert.equal(await input('collection').inputValue(), '0')
    assert.deepEqual(await ledger(stored.caseId), [])
    assert.equal((await db.select('SELECT collection_charges FROM case_table WHERE case_id = ?', [stored.caseId]))[0].collection_charges, 100)
    await waitUntil(programLog, (text) => text.includes('Failed to update the case'), 'the failed update in the log')
  } finally {
    await db.execute('DROP TRIGGER road_fail')
  }
})

test('an item priced 0 stops the save with the rate dialog', async () => {
  await freshForm()
  await patient()
  await referrer()
  // The price goes to 0 after the pick, as another desk might set it.
  const id = await rate('Road later free', 150, 'lab')
  await pick('lab', ['Road later free (Rs. 150)'])
  await db.execute('UPDATE rate SET rate = 0 WHERE rateid = ?', [id])
  await page.locator('[data-test=save]').click()
  const box = await messageBox(page)
  assert.equal(box.title, 'Rate Fee Required')
  assert.equal(box.text, 'Fee rate is 0 for the following selected items:\n\n1. TEST/PANEL/PACKAGE: Road later free\n\nPlease update fee rate before creating the case.')
  assert.equal(await alertText(), 'Please update fee rates that are currently 0.')
  await shot('zero-fee-dialog')
  await page.locator('.el-message-box:visible .el-message-box__btns button', { hasText: 'Close' }).click()
  await page.waitForFunction(() => ![...document.querySelectorAll('.el-message-box')].some((box) => box.checkVisibility()))
  await db.execute('DELETE FROM rate WHERE rateid = ?', [id])
})

test('the picker asks an administrator for the price of an item priced 0', async () => {
  await freshForm()
  for (const typed of ['0', '-5', 'abc']) {
    await chooseItem('lab', 'Road free item (Rs. 0)')
    const box = ratePrompt()
    await box.locator('input').fill(typed)
    await box.getByRole('button', { name: 'Update & Add' }).click()
    await waitForToast(page, 'Please enter a valid rate greater than 0.')
    assert.match(await section('lab').locator('[data-test=section-totals]').innerText(), /Total Rs: 0,/)
    assert.equal((await db.select('SELECT rate FROM rate WHERE rateid = ?', [rates.free]))[0].rate, 0)
    await page.keyboard.press('Escape')
  }
  await chooseItem('lab', 'Road free item (Rs. 0)')
  const box = ratePrompt()
  await box.locator('input').fill('120')
  await box.getByRole('button', { name: 'Update & Add' }).click()
  await waitForToast(page, 'Rate for "Road free item" updated and saved.')
  await section('lab').locator('[data-test=section-totals]', { hasText: 'Total Rs: 120, Due: 0' }).waitFor()
  await section('lab').getByText('Road free item (Rs. 120)').first().waitFor()
  assert.equal((await db.select('SELECT rate FROM rate WHERE rateid = ?', [rates.free]))[0].rate, 120)
  assert.equal((await db.select('SELECT fee FROM tests WHERE testid = ?', [rates.freeTest]))[0].fee, 120)
  await db.execute('UPDATE rate SET rate = 0 WHERE rateid = ?', [rates.free])
  await db.execute('UPDATE tests SET fee = 0 WHERE testid = ?', [rates.freeTest])
})

test('a case for a stored patient adds no patient row, and the next form for that patient starts empty', async () => {
  const patientId = await lab.addPatient({ first_name: 'Sunil', last_name: 'Rao', years: 52, registered_on: 0 })
  const patients = await count('patient')
  const forPatient = async () => {
    await fromDashboard({ patientId, oldPatient: true, modifyCase: false })
    await open(page, '/NewCase')
    await page.locator('.add-new-case[data-mode=oldPatient] [data-test=patient-old-show]', { hasText: 'Sunil Rao' }).waitFor()
  }
  await forPatient()
  assert.equal(await page.locator('input[data-test=first-name]').count(), 0)
  await referrer()
  await pick('lab', ['Road test (Rs. 300)'])
  await page.locator('[data-test=save]').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  assert.equal(await count('patient'), patients)
  const [stored] = await db.select('SELECT case_id, patient_id, case_status FROM case_table ORDER BY case_id DESC LIMIT 1')
  assert.deepEqual([stored.patient_id, stored.case_status], [patientId, 'no due'])
  const payments = await db.select('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ?', [stored.case_id])
  assert.deepEqual(payments, [{ pay_type: 'income', amount: 300 }])

  await forPatient()
  assert.equal(await page.locator('[data-section]').count(), 0)
  assert.equal(await page.locator('[data-test=total]').innerText(), '0')
})

test('"Add New" saves one referrer and picks it', async () => {
  await freshForm()
  const referrers = await count('referrer')
  await page.locator('[data-test=add-referrer]').click()
  const dialog = page.getByRole('dialog', { name: 'Add Referrer' })
  await dialog.locator('[data-test=referrer-form]').waitFor()
  await dialog.getByRole('button', { name: 'Save' }).click()
  await dialog.getByText('Please input first name').waitFor()
  await dialog.locator('.el-form-item', { hasText: 'First Name' }).locator('input').first().fill('Neha')
  await dialog.getByRole('button', { name: 'Save' }).click()
  await waitForToast(page, 'Referrer added successfully!')
  await dialog.waitFor({ state: 'hidden' })
  const [added] = await db.select('SELECT referrer_id FROM referrer ORDER BY referrer_id DESC LIMIT 1')
  assert.equal(await count('referrer'), referrers + 1)
  await page.locator('.referrer').getByText(new RegExp(`^ID-${added.referrer_id}, Dr\\. Neha`)).waitFor()
})

// ---- Modification ------------------------------------------------------------------------

// A fully paid case: lab 400 + 300, usg 300, collection charge 100 collected.
async function paidCase() {
  const lab400 = await rate('Mod lab 400', 400, 'lab')
  const lab300 = await rate('Mod lab 300', 300, 'lab')
  const usg300 = await rate('Mod usg 300', 300, 'usg')
  const patientId = await lab.addPatient({ first_name: 'Mira', last_name: 'Das', sex: 'Female', years: 30, registered_on: 0 })
  const payment = (kind, amount) => ({ at: 0, kind, amount, receivedBy: 'quarvel' })
  const caseId = await lab.addCase({
    patient: patientId, referrer: 1, date: 0, charge: 100, items: [lab400, lab300, usg300], money: [['lab', 700, 0], ['usg', 300, 0]], status: 'no due',
    payments: [payment('income', 1000), payment('collection', 100)],
  })
  return { caseId, patientId, lab400, lab300, usg300 }
}

// Sets the store members a page sets before it sends the user on, from the dashboard.
async function fromDashboard(members) {
  await page.evaluate(() => (window.location.hash = '#/'))
  await page.waitForFunction(() => window.location.hash === '#/')
  await page.evaluate(({ caseId, patientId, oldPatient, modifyCase }) => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')
    if (caseId !== undefined) store.setCaseID(caseId)
    if (patientId !== undefined) store.setPatientID(patientId)
    store.setAddNewCaseOldPatient(oldPatient)
    store.setModifyCase(modifyCase)
  }, members)
}

// Opens the case for modification as the case list does: store flags, then the page.
async function modify(caseId) {
  await fromDashboard({ caseId, oldPatient: false, modifyCase: true })
  await open(page, '/NewCase')
}

const ledger = (caseId) => db.select('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? AND pay_date_time > 0 ORDER BY rowid', [caseId])
const paidSum = async (caseId) => (await db.select('SELECT SUM(paid) AS paid FROM case_lab_pay WHERE case_id = ?', [caseId]))[0].paid
const status = async (caseId) => (await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [caseId]))[0].case_status
const departmentMoney = (caseId) =>
  db.select("SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? AND lab_type IN ('lab', 'usg') ORDER BY rowid", [caseId])

test('modifies a fully paid case: a removed item is refunded, a raised charge books only what is received', async () => {
  const removed = await paidCase()
  await modify(removed.caseId)
  await page.locator('[data-test=update]').waitFor()
  await section('lab').locator('[data-test=section-totals]', { hasText: 'Total Rs: 700, Due: 0' }).waitFor()
  assert.equal(await page.locator('[data-test=advance]').innerText(), '1,100')
  await page.locator('[data-test=patient-old-show]', { hasText: 'Mira Das' }).waitFor()
  await shot('modify-form')
  // Taken out by its tag's close mark.
  await section('lab').locator('.el-tag', { hasText: 'Mod lab 300 (Rs. 300)' }).locator('.el-tag__close').click()
  await section('lab').locator('[data-test=section-totals]', { hasText: 'Total Rs: 400, Due: 0' }).waitFor()
  await page.locator('input[data-test=refund]').waitFor()
  assert.equal(await input('refund').inputValue(), '300')
  await page.locator('[data-test=balance][data-colour=red]', { hasText: '-300' }).waitFor()
  await page.locator('[data-test=update]').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  assert.deepEqual(await ledger(removed.caseId), [{ pay_type: 'refund', amount: 300 }])
  assert.deepEqual(await departmentMoney(removed.caseId), [{ lab_type: 'lab', paid: 400, discount: 0 }, { lab_type: 'usg', paid: 300, discount: 0 }])
  assert.equal(await status(removed.caseId), 'no due')
  const logged = await db.select('SELECT rate_ids_added, rate_ids_removed FROM activity_rate WHERE case_id = ?', [removed.caseId])
  assert.deepEqual(logged, [{ rate_ids_added: '', rate_ids_removed: String(removed.lab300) }])

  // The raised charge not received stays owed: the case is due until it is collected.
  for (const [received, booked, paid, after] of [['0', [], 1000, 'due'], ['50', [{ pay_type: 'collection', amount: 50 }], 1000, 'no due']]) {
    const raised = await paidCase()
    await modify(raised.caseId)
    await section('usg').locator('[data-test=section-totals]', { hasText: 'Total Rs: 300, Due: 0' }).waitFor()
    await input('collection').fill('150')
    await input('received').fill(received)
    await page.locator('[data-test=update]').click()
    await page.waitForFunction(() => window.location.hash === '#/CaseBill')
    assert.deepEqual(await ledger(raised.caseId), booked)
    assert.equal(await paidSum(raised.caseId), paid)
    assert.equal(await status(raised.caseId), after)
  }
})

test('modifies fully paid cases: added items, a lowered charge, a discount given and taken back, a new referrer', async () => {
  const added = await rate('Mod add 300', 300, 'lab')
  const asha = await lab.addReferrer({ first: 'Asha', degree: null })
  const addItem = async () => pick('lab', ['Mod add 300 (Rs. 300)'])
  const roads = [
    ['an item of 300 with 300 received', async () => (await addItem(), await input('received').fill('300')), [{ pay_type: 'income', amount: 300 }], 1300, 'no due'],
    ['an item of 300 with nothing received', async () => (await addItem(), await input('received').fill('0')), [], 1000, 'due'],
    ['the charge lowered to 0', async () => input('collection').fill('0'), [{ pay_type: 'collection_refund', amount: 100 }], 1000, 'no due'],
    ['a discount of 100', async () => {
      await input('discount').fill('100')
      await choose(page, paymentRow('Discount Type'), 'Referrer discount')
    }, [{ pay_type: 'refund', amount: 100 }], 900, 'no due'],
    ['a new referrer', async () => referrer(`ID-${asha}, Dr. Asha Rao`), [], 1000, 'no due'],
  ]
  for (const [label, change, booked, paid, after] of roads) {
    const stored = await paidCase()
    await modify(stored.caseId)
    await section('usg').locator('[data-test=section-totals]', { hasText: 'Total Rs: 300, Due: 0' }).waitFor()
    await change()
    await page.locator('[data-test=update]').click()
    await page.waitForFunction(() => window.location.hash === '#/CaseBill')
    assert.deepEqual(await ledger(stored.caseId), booked, label)
    assert.equal(await paidSum(stored.caseId), paid, label)
    assert.equal(await status(stored.caseId), after, label)
    const items = await db.select('SELECT rate_ids_added, rate_ids_removed FROM activity_rate WHERE case_id = ?', [stored.caseId])
    assert.deepEqual(items, label.startsWith('an item') ? [{ rate_ids_added: String(added), rate_ids_removed: '' }] : [], label)
    if (label === 'a discount of 100') {
      const logged = await db.select('SELECT discount_old, discount_new FROM activity_discount WHERE case_id = ?', [stored.caseId])
      assert.deepEqual(logged, [{ discount_old: '0', discount_new: 100 }])
      // Taken back with nothing received: the payer stays and the case owes 100.
      await modify(stored.caseId)
      await section('usg').locator('[data-test=section-totals]', { hasText: 'Due: 0' }).waitFor()
      await input('discount').fill('0')
      await input('received').fill('0')
      await page.locator('[data-test=update]').click()
      await page.waitForFunction(() => window.location.hash === '#/CaseBill')
      const [row] = await db.select('SELECT discount_type, case_status FROM case_table WHERE case_id = ?', [stored.caseId])
      assert.deepEqual(row, { discount_type: 'referrer', case_status: 'due' })
    }
    if (label === 'a new referrer') {
      const [row] = await db.select('SELECT referrer_id FROM case_table WHERE case_id = ?', [stored.caseId])
      assert.equal(row.referrer_id, asha)
      const logged = await db.select('SELECT old_referrer_id, new_referrer_id FROM activity_referrer_case_change WHERE ref_case_id = ?', [stored.caseId])
      assert.deepEqual(logged, [{ old_referrer_id: 1, new_referrer_id: asha }])
    }
  }
})

test('"Edit Patient" opens the case\'s patient in the patient form, which saves it', async () => {
  const stored = await paidCase()
  await modify(stored.caseId)
  await page.locator('[data-test=patient-old-show]', { hasText: 'Mira Das' }).waitFor()
  await page.locator('[data-test=edit-patient]').click()
  const dialog = page.getByRole('dialog', { name: 'Edit Patient' })
  await dialog.locator('[data-test=patient-form][data-loaded=true]').waitFor()
  assert.equal(await dialog.locator('input[data-test=patient-first-name]').inputValue(), 'Mira')
  await dialog.locator('input[data-test=patient-first-name]').fill('Meera')
  await dialog.locator('[data-test=patient-update]').click()
  await waitForToast(page, 'Patient updated successfully.')
  assert.equal((await db.select('SELECT first_name FROM patient WHERE patient_id = ?', [stored.patientId]))[0].first_name, 'Meera')
  // Only the user closes it.
  assert.equal(await dialog.isVisible(), true)
  await dialog.getByRole('button', { name: 'Close this dialog' }).click()
  await dialog.waitFor({ state: 'hidden' })
  assert.deepEqual(await ledger(stored.caseId), [])
})

// The report toolbar's "Modify Case" of case `caseId`, reached through the case's bill, which
// tells the store whether the case is cancelled.
async function toolbarModify(caseId, cancelled) {
  await fromDashboard({ caseId, oldPatient: false, modifyCase: false })
  await open(page, '/CaseBill')
  await page.locator('[data-test=bill-no]', { hasText: `#${caseId}` }).waitFor()
  await page.waitForFunction((status) => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')
    return store.caseStatus === status
  }, cancelled ? 'cancelled' : '')
  await open(page, '/SetupPage')
  await page.locator(`[data-test=lab-report][data-loaded=true][data-case="${caseId}"]`).waitFor()
  await openMenu(page, page.getByRole('button', { name: 'Case actions' }))
  return page.locator('.el-dropdown-menu__item').filter({ visible: true }).filter({ hasText: 'Modify Case' })
}

test('the report toolbar: "Modify Case" is off for a cancelled case and without the right; a cancellation it missed is refused by the form', async () => {
  const cancelled = await paidCase()
  await db.execute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id = ?", [cancelled.caseId])
  assert.equal(await (await toolbarModify(cancelled.caseId, true)).getAttribute('aria-disabled'), 'true')

  // Cancelled at another desk after this one showed the bill: the toolbar still offers it.
  const late = await paidCase()
  const item = await toolbarModify(late.caseId, false)
  assert.notEqual(await item.getAttribute('aria-disabled'), 'true')
  await db.execute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id = ?", [late.caseId])
  await item.click()
  await page.waitForFunction(() => window.location.hash === '#/NewCase')
  await waitForToast(page, 'A cancelled case cannot be modified.')
  await page.locator('[data-test=case-refused]', { hasText: 'A cancelled case cannot be modified.' }).waitFor()
  assert.equal(await page.locator('[data-test=update]').count(), 0)

  await signOut(page)
  await signInAs(page, 'plain', 'pass2')
  try {
    const open = await paidCase()
    assert.equal(await (await toolbarModify(open.caseId, false)).getAttribute('aria-disabled'), 'true')
  } finally {
    await signOut(page)
    await signInAs(page, ADMIN.username, ADMIN.password())
  }
})

test('refuses to modify a cancelled case or one that cannot be loaded, and an update that removes every item', async () => {
  const cancelled = await paidCase()
  await db.execute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id = ?", [cancelled.caseId])
  await modify(cancelled.caseId)
  await page.locator('[data-test=case-refused]', { hasText: 'A cancelled case cannot be modified.' }).waitFor()
  assert.equal(await page.locator('[data-test=update]').count(), 0)

  // A case that cannot be loaded is not offered for an update.
  await modify(987654)
  await waitForToast(page, 'Case #987654 could not be loaded.')
  await page.locator('[data-test=case-refused]', { hasText: 'Case #987654 could not be loaded.' }).waitFor()
  assert.equal(await page.locator('[data-test=update]').count(), 0)

  const emptied = await paidCase()
  await modify(emptied.caseId)
  await section('usg').locator('[data-test=section-totals]', { hasText: 'Total Rs: 300, Due: 0' }).waitFor()
  for (const department of ['lab', 'usg']) await page.locator(`[data-test=close-${department}]`).click()
  await page.locator('[data-test=update]').click()
  await page.locator('[data-test=validation-alert]', { hasText: 'At least one case is required for a valid case.' }).waitFor()
  assert.deepEqual(await ledger(emptied.caseId), [])
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM case_lab WHERE case_id = ?', [emptied.caseId]))[0].n, 3)
})

test('an employee without the discount and rate rights: fields disabled, no price prompt, a discounted case still updates', async () => {
  await signOut(page)
  await signInAs(page, 'desk', 'pass1')
  await freshForm()
  await pick('lab', ['Road test (Rs. 300)'])
  assert.equal(await input('discount').isDisabled(), true)
  assert.equal(await section('lab').locator('input[data-test=section-discount]').isDisabled(), true)
  await chooseItem('lab', 'Road free item (Rs. 0)')
  await waitForToast(page, '"Road free item" has rate 0')
  assert.equal(await page.locator('.el-message-box:visible').count(), 0)
  await page.keyboard.press('Escape')
  await section('lab').locator('[data-test=section-totals]', { hasText: 'Total Rs: 300,' }).waitFor()
  assert.equal((await db.select('SELECT rate FROM rate WHERE rateid = ?', [rates.free]))[0].rate, 0)

  const discounted = await paidCase()
  await db.execute("UPDATE case_lab_pay SET paid = 600, discount = 100 WHERE case_id = ? AND lab_type = 'lab'", [discounted.caseId])
  await db.execute("UPDATE case_table SET discount_type = 'centre' WHERE case_id = ?", [discounted.caseId])
  await modify(discounted.caseId)
  await section('lab').locator('[data-test=section-totals]', { hasText: 'Total Rs: 700, Due: 0' }).waitFor()
  assert.equal(await input('discount').inputValue(), '100')
  assert.equal(await page.locator('[data-test=edit-patient]').isDisabled(), true)
  await page.locator('[data-test=update]').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  const money = await db.select("SELECT paid, discount FROM case_lab_pay WHERE case_id = ? AND lab_type IN ('lab', 'usg') ORDER BY rowid", [discounted.caseId])
  assert.deepEqual(money, [{ paid: 600, discount: 100 }, { paid: 300, discount: 0 }])
  assert.equal(await status(discounted.caseId), 'no due')

  await signOut(page)
  await signInAs(page, 'plain', 'pass2')
  await modify(discounted.caseId)
  await page.locator('[data-test=case-refused]', { hasText: 'You are not allowed to modify cases.' }).waitFor()
  assert.equal(await page.locator('[data-test=update]').count(), 0)
  await signOut(page)
  await signInAs(page, ADMIN.username, ADMIN.password())
})
