// The case bill in the browser, cases laid down by SQL: the worked example, settling and
// cancelling from the toolbar, the case kept over a reload, the print settings, who sees which
// control, the logo file, and the printed document as PDF at A4 and 80 mm.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, readFileSync, existsSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, artifactDir, choose, closeRoad, dataDir, fitsAt1280, holdCalls, keepFailureEvidence, laboratory, launchBrowser, openDatabase, openMenu, pageSettled, printedCopy, screenshot, signIn, signInPage, sqlStatements, startHost, waitForToast, waitUntil } from '../support.mjs'
import { storeCall, storeValue } from '../reports/report-support.mjs'

const shots = path.join(artifactDir, 'case-bill')
mkdirSync(shots, { recursive: true })

let browser, host, db, lab, page
const guard = keepFailureEvidence('case-bill', () => page)

const RATES = { lab: 9001, usg: 9002 }
let nextCase = 100

before(guard('start', async () => {
  browser = await launchBrowser()
  host = await startHost()
  const first = await browser.newPage()
  await signInPage(first, host.url)
  await first.close()
  db = await openDatabase(host)
  lab = await laboratory(host)
  await lab.addRate({ id: 9001, name: 'Complete Blood Count', price: 1000 })
  await lab.addRate({ id: 9002, name: 'USG Abdomen', price: 500, labType: 'usg' })
  await lab.addReferrer({ id: 77, first: 'Meera', last: 'Shah', degree: null })
  await lab.addPatient({ patient_id: 500, title: 'Mrs.', first_name: 'Sunita', last_name: 'Rao', sex: 'Female', years: 41, mobile: '9876500000', address: 'MG Road', registered_on: 1 })
  await db.execute("UPDATE centre SET centre_name = 'Sunrise Diagnostics', centre_address_one = '12 Hill Road', show_address_1 = 1 WHERE centre_number = 1")
}))

after(() => closeRoad({ lab, db, browser, host }))

// The worked example: items 1,000 + 500, discount 100, charges 50, 1,000 received.
async function workedCase({ items = ['lab', 'usg'], status = 'due', payments = [['income', 950], ['collection', 50]], paid = 950 } = {}) {
  const caseId = ++nextCase
  const at = Date.UTC(2025, 2, 14, 6)
  await lab.addCase({
    id: caseId, patient: 500, referrer: 77, date: at, charge: 50, status, items: items.map((item) => RATES[item]),
    money: [['lab', paid, 67], ['usg', 0, 33]], payments: payments.map(([kind, amount]) => ({ at, kind, amount, receivedBy: 'quarvel' })),
  })
  return caseId
}

// The settings file the page shares with the host, by the same path.
async function setStoredCase(caseId) {
  const rid = await host.invoke('plugin:store|load', { path: 'user-settings.json', autoSave: true })
  await host.invoke('plugin:store|set', { rid, key: 'storedCaseID', value: caseId })
  await host.invoke('plugin:store|save', { rid })
}
const settingsFile = () => JSON.parse(readFileSync(path.join(dataDir(host.home), 'user-settings.json'), 'utf8'))

// Signs in as `user` once, on the one page the roads share.
let signedInAs = null
async function signedInPage(user = { username: ADMIN.username, password: ADMIN.password() }) {
  if (!page) {
    page = await browser.newPage({ viewport: { width: 1400, height: 1000 } })
    await signInPage(page, host.url)
  } else if (signedInAs !== user.username) {
    await page.locator('[data-test=logout]').click()
    await page.getByRole('button', { name: 'Sign In' }).waitFor()
  }
  if (signedInAs !== user.username) {
    const finished = page.waitForEvent('console', { predicate: (m) => m.text().startsWith(`Login successful for user: ${user.username} `) })
    await signIn(page, user.username, user.password)
    await finished
    signedInAs = user.username
  }
  await page.locator('.layout-wrapper[aria-busy=false]').waitFor()
}

// Leaves the bill, so that opening it again starts it afresh.
async function leaveBill() {
  await page.evaluate(() => (window.location.hash = '#/'))
  await page.waitForFunction(() => window.location.hash === '#/' && !document.querySelector('[data-test=bill]'))
}

// The bill of `caseId` as the lists open it: the case in the store, then the page.
async function openBill(caseId, user) {
  await signedInPage(user)
  await leaveBill()
  await storeCall(page, 'setCaseID', caseId)
  await page.evaluate(() => (window.location.hash = '#/CaseBill'))
  await billLoaded(caseId)
}

// The bill of `caseId` through the setting alone: the page reloaded, so the store is empty.
async function openStoredBill(caseId) {
  await signedInPage()
  await leaveBill()
  await setStoredCase(caseId)
  await page.reload()
  await page.locator('.layout-wrapper[aria-busy=false]').waitFor()
  assert.equal(await storeValue(page, 'caseID'), 0)
  await page.evaluate(() => (window.location.hash = '#/CaseBill'))
  await billLoaded(caseId)
}

async function billLoaded(caseId) {
  await page.locator('[data-test=bill-no]', { hasText: `#${caseId}` }).waitFor()
  await page.locator('[data-test=summary]').waitFor()
  await page.locator('.bill-wrap[data-loading=false]').waitFor()
}

// No statement keeps the page's busy overlay up, so a screenshot shows the page itself.
const settled = () => page.locator('.el-loading-mask.is-fullscreen').waitFor({ state: 'hidden' })

const rowOf = async (label) => {
  const row = page.locator('[data-test=summary] tr', { hasText: label })
  return (await row.count()) === 0 ? null : (await row.innerText()).replace(/\s+/g, ' ').trim()
}

// The HTML the print directive puts into its frame, caught instead of the print dialog.
async function printedDocument() {
  await page.evaluate(() => {
    window.__printed = null
    new MutationObserver((records, observer) => {
      for (const record of records) for (const node of record.addedNodes) {
        if (node.tagName === 'IFRAME') {
          observer.disconnect()
          queueMicrotask(() => {
            node.contentWindow.print = () => (window.__printed = node.contentDocument.documentElement.outerHTML)
          })
        }
      }
    }).observe(document.body, { childList: true })
  })
  await page.locator('[data-test=bill-toolbar] .el-button-group > .el-button').first().click()
  await page.waitForFunction(() => window.__printed !== null)
  return page.evaluate(() => window.__printed)
}

// The printed document through Chromium's PDF printer, then PNG pages to look at.
async function printToPdf(html, name, paper) {
  const pdfPage = await browser.newPage()
  await pdfPage.goto(`${host.origin}/print-base`)
  await pdfPage.setContent(html, { waitUntil: 'load' })
  const file = path.join(shots, `${name}.pdf`)
  await pdfPage.pdf({ path: file, printBackground: true, ...paper })
  await pdfPage.close()
  execFileSync('pdftoppm', ['-png', '-r', '80', '-f', '1', '-l', '1', file, path.join(shots, name)])
  // Content order, so that the turned stamp reads as one word.
  return execFileSync('pdftotext', ['-raw', file, '-']).toString()
}

test('the worked example, then Accept Due books the income and the bill reads Paid In Full', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  assert.equal(await rowOf('Total Amount'), 'Total Amount ₹ 1,500')
  assert.equal(await rowOf('Discount'), 'Discount - ₹ 100')
  assert.equal(await rowOf('Collection Charge'), 'Collection Charge + ₹ 50')
  assert.equal(await rowOf('Grand Received'), 'Grand Received ₹ 1,000')
  assert.equal(await rowOf('Received in words'), 'Received in words: One Thousand rupees only')
  assert.equal(await rowOf('Amount Due'), 'Amount Due ₹ 450')
  assert.equal(await rowOf('Refund Total'), null)
  const bill = await page.locator('[data-test=bill]').innerText()
  for (const text of ['BILL / CASH RECEIPT', 'Sunrise Diagnostics', '12 Hill Road', 'Sunita Rao', '41 years / Female', 'Meera Shah', '14/03/2025', 'Complete Blood Count', 'USG Abdomen']) {
    assert.ok(bill.includes(text), text)
  }
  assert.ok(await page.locator('[data-test=bill] .case-barcode svg rect').count() > 10)
  await settled()
  await screenshot(page, 'bill-open', { folder: 'case-bill' })

  const html = await printedDocument()
  assert.match(html, /@page \{ size: auto; margin: 7mm; \}/)
  // On paper nothing of the bill is a scroll box, which would be cut at its edge.
  const copy = await printedCopy(browser, host.origin, html)
  try {
    assert.deepEqual(await copy.boxes(), [])
  } finally {
    await copy.close()
  }
  const a4 = await printToPdf(html, 'bill-a4', { format: 'A4' })
  const figures = ['Total Amount ₹ 1,500', 'Discount - ₹ 100', 'Collection Charge + ₹ 50', 'Grand Received ₹ 1,000', 'Received in words: One Thousand rupees only', 'Amount Due ₹ 450']
  for (const line of figures) assert.ok(a4.split('\n').includes(line), `A4: ${line}`)
  assert.ok(!a4.includes('Print Bill'), 'the toolbar stays off paper')
  const narrow = await printToPdf(html, 'bill-80mm', { width: '80mm', height: '200mm' })
  for (const line of figures) assert.ok(narrow.split('\n').includes(line), `80 mm: ${line}`)

  await page.getByRole('button', { name: 'Accept Due (₹ 450)' }).click()
  await page.getByRole('button', { name: 'Yes' }).click()
  // The bill says the settlement is done, as the lists and the dashboard do.
  await waitForToast(page, 'No due remaining. Payment cleared!')
  await page.locator('[data-test=summary]', { hasText: 'Paid In Full' }).waitFor()
  assert.equal(await rowOf('Grand Received'), 'Grand Received ₹ 1,450')
  await page.locator('[data-test=payment-history] .el-tag', { hasText: 'Income' }).nth(1).waitFor()
  const booked = await db.select("SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? ORDER BY cphid", [caseId])
  assert.deepEqual(booked.map((row) => [row.pay_type, row.amount]), [['income', 950], ['collection', 50], ['income', 450]])
  const [stored] = await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [caseId])
  assert.equal(stored.case_status, 'no due')
  assert.equal(await page.getByRole('button', { name: /Accept Due/ }).count(), 0)
})

test('Refund & Cancel: a collection refund above the net is refused, then the case is cancelled with 50 back', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  const cancel = async (typed) => {
    await openMenu(page, page.locator('[data-test=bill-toolbar] .el-dropdown__caret-button'))
    await page.locator('[data-test=menu-refund]').click()
    await page.getByRole('button', { name: 'Yes, Cancel Case' }).click()
    const input = page.locator('.el-message-box', { hasText: 'Enter collection refund amount (max 50)' }).locator('input')
    assert.equal(await input.inputValue(), '50')
    await input.fill(typed)
    await page.getByRole('button', { name: 'Apply' }).click()
  }
  await cancel('51')
  await waitForToast(page, 'Collection refund must be between 0 and 50')
  assert.equal((await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [caseId]))[0].case_status, 'due')
  await cancel('50')
  await waitForToast(page, 'Case cancelled and refund recorded.')
  await page.locator('[data-test=cancelled-stamp]').waitFor()
  assert.equal(await rowOf('Refund Total'), 'Refund Total - ₹ 1,000')
  assert.equal(await rowOf('Grand Received'), 'Grand Received ₹ 0')
  assert.equal(await rowOf('Received in words'), null)
  assert.equal(await rowOf('Amount Due'), null)
  assert.equal(await rowOf('Payment Status'), null)
  assert.equal(await rowOf('Discount'), null)
  const booked = await db.select("SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? AND pay_type LIKE '%refund' ORDER BY cphid", [caseId])
  assert.deepEqual(booked.map((row) => [row.pay_type, row.amount]), [['refund', 950], ['collection_refund', 50]])
  await page.locator('[data-test=payment-history] .el-tag', { hasText: 'Refund' }).first().waitFor()
  assert.equal(await page.locator('[data-test=enter-results]').count(), 0)
  await settled()
  await screenshot(page, 'bill-cancelled', { folder: 'case-bill' })
  const html = await printedDocument()
  const a4 = await printToPdf(html, 'bill-cancelled-a4', { format: 'A4' })
  const lines = a4.split('\n')
  for (const line of ['CANCELLED', 'Refund Total - ₹ 1,000', 'Grand Received ₹ 0']) assert.ok(lines.includes(line), line)
  assert.ok(!/Received in words|Amount Due|Payment Status/.test(a4))
})

test('Accept Due asks about the case and its amount, and takes no second press until the settlement answers', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  // The settlement's transaction: its first batch opens it with the case's own statements.
  const settlement = (call) => {
    const statements = sqlStatements(call)
    return statements[0]?.query.startsWith('BEGIN') && statements.some((s) => s.values?.includes(caseId))
  }
  const begun = []
  const note = (request) => request.url().endsWith('/invoke') && settlement(JSON.parse(request.postData() ?? '{}')) && begun.push(request)
  page.on('request', note)
  const accept = page.locator('[data-test=accept-due]')
  const box = page.locator('.el-message-box')
  let during
  try {
    await accept.click()
    await box.waitFor()
    assert.equal(await box.locator('.el-message-box__message').innerText(), `Did you receive the due amount? Case #${caseId}, ₹ 450`)
    const held = await holdCalls(page, settlement)
    try {
      const confirm = box.getByRole('button', { name: 'Yes' })
      await confirm.click()
      await held.seen
      await box.locator('.el-button--primary.is-loading').waitFor()
      await confirm.click({ force: true })
      await accept.click({ force: true })
      during = {
        button: await page.locator('[data-test=accept-due].is-loading[disabled]').count(),
        questions: await box.count(),
      }
    } finally {
      await held.release()
    }
    await box.waitFor({ state: 'hidden' })
    await page.locator('[data-test=summary]', { hasText: 'Paid In Full' }).waitFor()
    await pageSettled(page)
  } finally {
    page.off('request', note)
  }
  assert.deepEqual(during, { button: 1, questions: 1 })
  assert.equal(begun.length, 1)
  assert.equal(await box.count(), 0)
  const booked = await db.select('SELECT pay_type, amount FROM case_pay_history WHERE case_id = ? ORDER BY cphid', [caseId])
  assert.deepEqual(booked.map((row) => [row.pay_type, row.amount]), [['income', 950], ['collection', 50], ['income', 450]])
})

test('a failed settlement shows its error, goes to the program log and changes nothing', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  const before = await db.select('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY cphid', [caseId])
  await db.execute("CREATE TRIGGER bill_books_nothing BEFORE INSERT ON case_pay_history BEGIN SELECT RAISE(ABORT, 'payments are locked'); END")
  try {
    await page.getByRole('button', { name: 'Accept Due (₹ 450)' }).click()
    await page.getByRole('button', { name: 'Yes' }).click()
    await page.locator('.el-message--error', { hasText: 'payments are locked' }).waitFor()
  } finally {
    await db.execute('DROP TRIGGER bill_books_nothing')
  }
  assert.deepEqual(await db.select('SELECT * FROM case_pay_history WHERE case_id = ? ORDER BY cphid', [caseId]), before)
  assert.deepEqual(await db.select('SELECT paid FROM case_lab_pay WHERE case_id = ? ORDER BY rowid', [caseId]).then((rows) => rows.map((r) => r.paid)),
    [950, 0, 0, 0, 0, 0, 0, 0])
  const logs = path.join(host.home, 'state', 'com.ostrel.quarvel', 'logs')
  await waitUntil(() => readdirSync(logs).map((name) => readFileSync(path.join(logs, name), 'utf8')).join(''),
    (text) => text.includes(`[CASE_BILL] settlement of case #${caseId} failed: `) && text.includes('payments are locked'), 'the failure logged')
  assert.equal(await rowOf('Amount Due'), 'Amount Due ₹ 450')
})

test('Delete Case on the bill keeps a patient with other cases, logs the deletion and opens the case list', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  const [{ n: others }] = await db.select('SELECT COUNT(*) AS n FROM case_table WHERE patient_id = 500 AND case_id <> ?', [caseId])
  await openMenu(page, page.locator('[data-test=bill-toolbar] .el-dropdown__caret-button'))
  await page.locator('[data-test=menu-delete]').click()
  const dialog = page.locator('.el-message-box', { hasText: 'Delete Case Confirmation' })
  await dialog.getByText(`${others} other case(s)`).waitFor()
  await dialog.getByRole('button', { name: 'Delete Case', exact: true }).click()
  await waitForToast(page, `Case #${caseId} deleted successfully. Patient profile was preserved.`)
  await page.waitForFunction(() => window.location.hash === '#/Cases')
  assert.deepEqual(await db.select('SELECT case_id FROM case_table WHERE case_id = ?', [caseId]), [])
  const [log] = await db.select('SELECT total_amount, paid_amount, patient_deleted, other_cases_count, reason, deleted_by_username FROM case_deletion_log WHERE case_id = ?', [caseId])
  assert.deepEqual(log, { total_amount: 1500, paid_amount: 950, patient_deleted: 0, other_cases_count: others, reason: 'Manual deletion from Case Bill', deleted_by_username: ADMIN.username })
})

test('an empty store takes the stored case 57', async () => {
  await db.execute('DELETE FROM case_table WHERE case_id = 57')
  await lab.addCase({ id: 57, patient: 500, referrer: 77, date: 1, items: [], status: 'due' })
  await openStoredBill(57)
  assert.equal(await page.locator('[data-test=bill-no]').innerText(), '#57')
  assert.equal(await storeValue(page, 'caseID'), 57)
  assert.equal(await page.locator('[data-test=items]').innerText().then((t) => t.includes('No investigations recorded for this case')), true)
})

test('print settings: stored flags, margins, the policy, the footer, and a missing centre row', async () => {
  const caseId = await workedCase()
  await db.execute("UPDATE centre SET show_cashier_print = 1, show_centre_name = '1', show_address_1 = 'true', show_address_2 = 'yes', show_phone_number = 2, show_logo = 'true', bill_margin = 0, bill_footer_text = ? WHERE centre_number = 1",
    ['<p>Thank you</p><img src=x onerror="window.__footerRan = true">'])
  await openBill(caseId)
  await page.locator('[data-test=bill-footer]', { hasText: 'Thank you' }).waitFor()
  assert.equal(await page.evaluate(() => window.__footerRan ?? false), false)
  assert.equal(await page.locator('[data-test=bill-footer] img[onerror]').count(), 0)
  assert.match(await printedDocument(), /@page \{ size: auto; margin: 0mm; \}/)

  await page.locator('[data-test=print-settings]').click()
  const form = page.locator('[data-test=print-settings-form][data-loaded=true]')
  await form.waitFor()
  const ticked = async (key) => (await form.locator(`[data-test=${key}]`).getAttribute('class')).includes('is-checked')
  const flags = {}
  for (const key of ['show_cashier_print', 'show_centre_name', 'show_address_1', 'show_address_2', 'show_phone_number', 'show_logo']) flags[key] = await ticked(key)
  assert.deepEqual(flags, { show_cashier_print: true, show_centre_name: true, show_address_1: true, show_address_2: false, show_phone_number: false, show_logo: true })
  assert.equal(await form.locator('[data-test=bill-margin] input').inputValue(), '0')
  await settled()
  await screenshot(page, 'print-settings', { folder: 'case-bill', fullPage: false })
  await fitsAt1280(page, 'print-settings', ['[data-test=print-settings-form] [data-test=update]'], '.el-dialog')
  await form.locator('[data-test=bill-margin] input').fill('')
  await choose(page, form.locator('[data-test=refund-policy]'), 'Manual amount at cancel')
  await form.locator('[data-test=update]').click()
  await waitForToast(page, 'Print settings updated successfully')
  await page.locator('.el-dialog').waitFor({ state: 'hidden' })
  await billLoaded(caseId)
  const [centre] = await db.select('SELECT bill_margin, show_address_2, show_phone_number FROM centre WHERE centre_number = 1')
  assert.deepEqual(centre, { bill_margin: null, show_address_2: 0, show_phone_number: 0 })
  assert.equal(settingsFile().collectionRefundPolicyOnCancel, 'manual')
  assert.match(await printedDocument(), /@page \{ size: auto; margin: 7mm; \}/)

  // Without a centre row the save fails and the dialog stays.
  const [saved] = await db.select('SELECT * FROM centre WHERE centre_number = 1')
  await db.execute('DELETE FROM centre WHERE centre_number = 1')
  try {
    await page.locator('[data-test=print-settings]').click()
    await form.waitFor()
    await form.locator('[data-test=update]').click()
    await waitForToast(page, 'Failed to save settings')
    assert.equal(await page.locator('.el-dialog:visible').count(), 1)
  } finally {
    const columns = Object.keys(saved)
    await db.execute(`INSERT INTO centre (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`, columns.map((c) => saved[c]))
    await db.execute("UPDATE centre SET bill_footer_text = '', show_cashier_print = 0 WHERE centre_number = 1")
  }
})

test('the toolbar offers each control by flag and case', async () => {
  const flagsOf = { admin: null, plain: {}, modify: { can_modify_case: true }, refund: { can_issue_refund: true }, cancel: { can_cancel_case: true },
    dues: { can_accept_dues: true }, centre: { can_manage_centre: true } }
  for (const [name, permissions] of Object.entries(flagsOf)) {
    if (permissions) await addUser(db, { username: `bill_${name}`, password: 'pass1', permissions })
  }
  const cases = {
    open: await workedCase(),
    cancelled: await workedCase({ status: 'cancelled' }),
    settled: await workedCase({ payments: [['income', 1400], ['collection', 50]], paid: 1400 }),
    nolab: await workedCase({ items: ['usg'], payments: [['income', 200], ['collection', 50]], paid: 200 }),
  }
  // modify enabled, refund offered, delete offered, results (hidden / disabled / enabled), accept due, print settings
  const expected = {
    admin: { open: 'M R D E A P', cancelled: 'm . D - . P', settled: 'M R D E . P', nolab: 'M R D e A P' },
    plain: { open: 'm . . E . .', cancelled: 'm . . - . .', settled: 'm . . E . .', nolab: 'm . . e . .' },
    modify: { open: 'M . . E . .', cancelled: 'm . . - . .', settled: 'M . . E . .', nolab: 'M . . e . .' },
    refund: { open: 'm R . E . .', cancelled: 'm . . - . .', settled: 'm R . E . .', nolab: 'm R . e . .' },
    cancel: { open: 'm R D E . .', cancelled: 'm . D - . .', settled: 'm R D E . .', nolab: 'm R D e . .' },
    dues: { open: 'm . . E A .', cancelled: 'm . . - . .', settled: 'm . . E . .', nolab: 'm . . e A .' },
    centre: { open: 'm . . E . P', cancelled: 'm . . - . P', settled: 'm . . E . P', nolab: 'm . . e . P' },
  }
  const seen = {}
  for (const name of Object.keys(flagsOf)) {
    seen[name] = {}
    const user = name === 'admin' ? { username: ADMIN.username, password: ADMIN.password() } : { username: `bill_${name}`, password: 'pass1' }
    for (const [kind, caseId] of Object.entries(cases)) {
      await openBill(caseId, user)
      const results = page.locator('[data-test=enter-results]')
      const code = [
        (await page.locator('[data-test=menu-modify]').getAttribute('aria-disabled')) === 'true' ? 'm' : 'M',
        (await page.locator('[data-test=menu-refund]').count()) ? 'R' : '.',
        (await page.locator('[data-test=menu-delete]').count()) ? 'D' : '.',
        (await results.count()) === 0 ? '-' : (await results.isDisabled()) ? 'e' : 'E',
        (await page.getByRole('button', { name: /Accept Due/ }).count()) ? 'A' : '.',
        (await page.locator('[data-test=print-settings]').count()) ? 'P' : '.',
      ].join(' ')
      seen[name][kind] = code
    }
  }
  assert.deepEqual(seen, expected)
})

test('a PNG logo is stored byte for byte and deleted; a text file is refused', async () => {
  const caseId = await workedCase()
  await openBill(caseId)
  const png = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64')
  const logo = path.join(dataDir(host.home), 'images', 'billLogo.jpg')
  await page.locator('[data-test=logo-input]').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') })
  await waitForToast(page, 'Please select a valid image file')
  assert.equal(existsSync(logo), false)
  await page.locator('[data-test=logo-input]').setInputFiles({ name: 'logo.png', mimeType: 'image/png', buffer: png })
  await waitForToast(page, 'image saved to AppData!')
  await page.locator('[data-test=logo-box] img[alt=Logo][src^="data:image/jpeg;base64,"]').waitFor()
  assert.deepEqual(readFileSync(logo), png)
  await page.locator('[data-test=logo-delete]').click()
  await waitForToast(page, 'image deleted successfully!')
  await waitUntil(() => existsSync(logo), (present) => !present, 'the logo removed')
  await page.locator('[data-test=logo-box].is-empty').waitFor()
})
