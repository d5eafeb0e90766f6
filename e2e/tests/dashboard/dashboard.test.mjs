// The dashboard on a seeded laboratory, its clock standing on 15 March 2026 in India: the
// figures, today's payments, the due receipt in the widget with the payment row it writes,
// the flag that hides "Receive", and "New Case" after a modification elsewhere.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, closeRoad, forgetToasts, keepFailureEvidence, launchBrowser, pageIdle, pageSettled, screenshot, signInAs, signOut, waitForToast } from '../support.mjs'
import { addPatient, clockedHost, ist } from '../cases/cases-support.mjs'

let browser, host, page, db, lab
const ids = {}
const NOW = ist(2026, 3, 15, 15, 30)
keepFailureEvidence('dashboard', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const sugar = await lab.addRate({ name: 'Blood Sugar', price: 500, labType: 'lab' })
  const scan = await lab.addRate({ name: 'Abdomen', price: 700, labType: 'usg' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const day = ist(2026, 3, 15, 9)
  ids.receive = await lab.addCase({ id: 701, patient: await addPatient(lab, 'Receiva', 'Das'), referrer: asha, date: day, items: [sugar, scan], money: [['lab', 200, 0], ['usg', 0, 100]] })
  ids.other = await lab.addCase({ id: 702, patient: await addPatient(lab, 'Other', 'Due', { title: '' }), referrer: asha, date: ist(2026, 3, 1), items: [sugar], money: [['lab', 100, 0]] })
  // Paid, without a mode: today's income, both kinds of refund, and yesterday's income.
  const payments = [[ist(2026, 3, 15, 10), 'income', 500], [ist(2026, 3, 15, 11), 'refund', 50], [ist(2026, 3, 15, 12), 'collection_refund', 20], [ist(2026, 3, 14, 12), 'income', 999]]
  ids.paid = await lab.addCase({
    id: 703, patient: await addPatient(lab, 'Paida'), referrer: asha, date: day, items: [sugar], money: [['lab', 500, 0]], status: 'no due', paymentMode: '',
    payments: payments.map(([at, kind, amount]) => ({ at, kind, amount })),
  })
  // A centre without a name: the title falls back.
  await db.execute("UPDATE centre SET centre_name = '' WHERE centre_number = 1")
  await addUser(db, { username: 'plain', password: 'pass1', permissions: { can_view_business: true } })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await loaded()
})

after(() => closeRoad({ lab, db, browser, host }))

// The dashboard with its figures and both table widgets loaded.
async function loaded() {
  await page.waitForFunction(() => {
    const ready = (selector) => {
      const root = document.querySelector(selector)
      return root && Number(root.dataset.loads) > 0 && root.getAttribute('aria-busy') === 'false'
    }
    return document.querySelector('[data-test=dashboard][data-figures-ready=true]') && ready('[data-test=payment-due-widget]') && ready('[data-test=transactions-widget]')
  })
  await pageIdle(page)
}

const figure = (label) => page.locator(`[data-figure="${label}"] strong`).innerText()
const dueRows = () => page.locator('[data-test=payment-due-widget] [data-test=due-case]').allInnerTexts()

test('shows the day\'s figures and payments: refunds of either kind go out, a case without a mode says "Income"', async () => {
  assert.equal(await page.locator('[data-test=dashboard] h2').innerText(), 'Diagnostic Laboratory\nLive Operations')
  assert.equal(await page.locator('[data-test=today]').innerText(), 'Sunday, 15 March 2026')
  assert.deepEqual(
    [await figure("Today's Collections"), await figure("Today's New Cases"), await figure('Total Outstanding Dues'), await figure('Registered Patients')],
    ['₹ 500.00', '2 Cases', '₹ 1,300.00', '3 Patients'],
  )
  assert.deepEqual(await dueRows(), ['#701 • 15/03/2026', '#702 • 01/03/2026'])
  assert.equal(await page.locator('[data-test=due-badge]').innerText(), '2 Dues')
  // Neighbouring column headings read apart: at least a word's width of blank between them.
  const gaps = await page.locator('[data-test=dashboard] .dash-table-head').evaluateAll((heads) =>
    heads.flatMap((head) => {
      const words = [...head.children].map((cell) => {
        const range = document.createRange()
        range.selectNodeContents(cell)
        return { text: cell.textContent, box: range.getBoundingClientRect() }
      })
      return words.slice(1).map((word, i) => ({ between: `${words[i].text} / ${word.text}`, px: Math.round(word.box.left - words[i].box.right) }))
    }),
  )
  assert.deepEqual(gaps.filter(({ px }) => px < 20), [])
  const amounts = await page.locator('[data-test=transactions-widget] [data-test=transaction-amount]').allInnerTexts()
  const pills = await page.locator('[data-test=transactions-widget] [data-test=transaction-type]').allInnerTexts()
  assert.deepEqual(amounts, ['- ₹ 20.00', '- ₹ 50.00', '+ ₹ 500.00'])
  assert.deepEqual(pills, ['Refund', 'Refund', 'Income'])
  // The payment's clock time with a two-digit hour, AM and PM in capitals as the lists write them.
  const times = await page.locator('[data-test=transactions-widget] .dash-sub').allInnerTexts()
  assert.deepEqual(times, ['#703 • 12:00 PM', '#703 • 11:00 AM', '#703 • 10:00 AM'])
  await screenshot(page, 'dashboard')
})

test('an administrator receives a due in the widget: one cash income under their name, the row gone, the figures kept', async () => {
  const row = page.locator('[data-test=payment-due-widget] [data-test=window-row]', { hasText: '#701' })
  await forgetToasts(page)
  await row.locator('[data-test=receive]').click()
  const box = page.locator('.el-message-box')
  await box.waitFor()
  assert.equal(await box.locator('.el-message-box__title').innerText(), 'Receive Due Payment')
  const due = (await row.locator('[data-test=due-amount]').innerText()).trim()
  assert.equal(await box.locator('.el-message-box__message').innerText(), `Confirm receiving the remaining due payment for this case? Case #${ids.receive}, ${due}`)
  assert.deepEqual(await box.locator('.el-message-box__btns button').allInnerTexts(), ['Cancel', 'Yes, Confirm'])
  // Cancelled first: nothing is written.
  await box.getByRole('button', { name: 'Cancel' }).click()
  await box.waitFor({ state: 'hidden' })
  // The row's button comes back once the page has the answer; what it set going, then, has run.
  await row.locator('[data-test=receive]:not(.is-disabled)').waitFor()
  await pageSettled(page)
  assert.deepEqual(await db.select('SELECT COUNT(*) AS n FROM case_pay_history WHERE case_id = ?', [ids.receive]), [{ n: 0 }])

  const loads = Number(await page.locator('[data-test=payment-due-widget]').getAttribute('data-loads'))
  await row.locator('[data-test=receive]').click()
  await box.getByRole('button', { name: 'Yes, Confirm' }).click()
  await waitForToast(page, 'Due payment cleared completely')
  await page.waitForFunction((n) => Number(document.querySelector('[data-test=payment-due-widget]').dataset.loads) > n, loads)
  assert.deepEqual(await dueRows(), ['#702 • 01/03/2026'])
  assert.deepEqual(await db.select('SELECT pay_date_time, pay_type, amount, mode, user_id, received_by FROM case_pay_history WHERE case_id = ?', [ids.receive]), [
    { pay_date_time: NOW, pay_type: 'income', amount: 900, mode: 'cash', user_id: 1, received_by: 'Administrator' },
  ])
  assert.deepEqual(await db.select("SELECT lab_type, paid, discount FROM case_lab_pay WHERE case_id = ? AND lab_type IN ('lab', 'usg') ORDER BY rowid", [ids.receive]), [
    { lab_type: 'lab', paid: 500, discount: 0 }, { lab_type: 'usg', paid: 600, discount: 100 },
  ])
  assert.deepEqual(await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [ids.receive]), [{ case_status: 'no due' }])
  // The figures are those of the opening.
  assert.equal(await figure('Total Outstanding Dues'), '₹ 1,300.00')
})

test('"New Case" after a case was opened for modification elsewhere opens an empty registration form', async () => {
  await page.evaluate((caseId) => {
    const store = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')
    store.setCaseID(caseId)
    store.setModifyCase(true)
    store.setAddNewCaseOldPatient(true)
  }, ids.other)
  await page.locator('[data-test=new-case]').click()
  await page.waitForFunction(() => window.location.hash === '#/NewCase')
  await page.locator('[data-test=save]').waitFor()
  assert.equal(await page.locator('[data-test=update]').count(), 0)
  assert.equal(await page.locator('.add-new-case[data-mode=new] input[data-test=first-name]').inputValue(), '')
  const store = await page.evaluate(() => {
    const { caseID, modifyCase, addNewCaseOldPatient } = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')
    return { caseID, modifyCase, addNewCaseOldPatient }
  })
  assert.deepEqual(store, { caseID: 0, modifyCase: false, addNewCaseOldPatient: false })
})

test('an employee without the due flag sees "Bill" on the due rows but no "Receive"', async () => {
  await page.evaluate(() => (window.location.hash = '#/'))
  await signOut(page)
  await signInAs(page, 'plain', 'pass1')
  await loaded()
  assert.deepEqual(await dueRows(), ['#702 • 01/03/2026'])
  const widget = page.locator('[data-test=payment-due-widget]')
  assert.equal(await widget.locator('[data-test=widget-bill]').count(), 1)
  assert.equal(await widget.locator('[data-test=receive]').count(), 0)
})
