// The report page on a case of its own catalogue: headings, flags per keystroke, finalising,
// reloads, ranges edited from the grid, the report date, stored HTML, and a change of case
// while a load is still under way.
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, laboratory, launchBrowser, screenshot, sqlStatements, waitForToast, waitUntil } from '../support.mjs'
import { reportCase, keepShownCase, openReport, paramRow, runAll, signedInAdmin, storeCall, storeValue, typeValue } from './report-support.mjs'

let browser, host, page, db, lab
let mainCase, otherCase, dateCase

// Categories 90901 (a panel and a direct test) and 90902 (document, paragraph, a default).
const HB = 90201
const NEUTRO = 90202
const LYMPHO = 90203
const EOSINO = 90204
const SUGAR = 90205
const REMARKS = 90206
const MICRO = 90207
const CRP = 90208
const XSS = '<p>Seen</p><img src=x onerror="window.__injected = true">'

async function catalogue() {
  await runAll(db, [
    "INSERT INTO categories (catid, orderid, catname) VALUES (90901, 90, 'Haematology Lab'), (90902, 91, 'Clinical Notes')",
    "INSERT INTO units (unitid, unitname) VALUES (90901, 'g/dL'), (90902, 'null'), (90903, '%'), (90904, 'mg/dL')",
    `INSERT INTO tests (testid, test_name, test_type, catid, interpretation) VALUES
       (90101, 'HAEMOGLOBIN', 'single-parameter', 90901, ''),
       (90102, 'DIFFERENTIAL COUNT', 'multi-parameter', 90901, ''),
       (90103, 'FASTING SUGAR', 'single-parameter', 90901, '<p>Fasting for 8 hours.</p>'),
       (90104, 'REMARKS', 'document', 90902, ''),
       (90105, 'URINE MICROSCOPY', 'single-parameter', 90902, ''),
       (90106, 'CRP', 'single-parameter', 90902, '')`,
    `INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result) VALUES
       (${HB}, 90101, 1, 'Haemoglobin', 90901, 'numeric', '', ''),
       (${NEUTRO}, 90102, 1, 'Neutrophils', 90903, 'numeric', 'Granulocytes', ''),
       (${LYMPHO}, 90102, 2, 'Lymphocytes', 90903, 'numeric', '', ''),
       (${EOSINO}, 90102, 3, 'Eosinophils', 90903, 'numeric', 'Granulocytes', ''),
       (${SUGAR}, 90103, 1, 'Fasting Sugar', 90904, 'numeric', '', ''),
       (${REMARKS}, 90104, 1, '', 90902, 'document', '', ''),
       (${MICRO}, 90105, 1, 'Microscopy', 90902, 'paragraph', '', ''),
       (${CRP}, 90106, 1, 'CRP', 90902, 'singleline', '', 'Not done')`,
    `INSERT INTO numeric_range (paramid, gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result) VALUES
       (${HB}, 'Female', 0, 'Years', 100, 'Years', 12, 15, '', 0, ''),
       (${HB}, 'Any', 0, 'Years', 100, 'Years', 13, 17, '', 0, ''),
       (${SUGAR}, 'Any', 0, 'Years', 100, 'Years', 70, 110, '', 0, ''),
       (${CRP}, 'Any', 0, 'Years', 100, 'Years', 0, 0, 'Negative', 1, 'Negative')`,
    "INSERT INTO panel (panel_id, panel_name, catid, interpretation) VALUES (90901, 'Blood Picture', 90901, '<p>Panel reading</p>')",
    'INSERT INTO panel_test (panel_id, testid) VALUES (90901, 90101), (90901, 90102)',
    `INSERT INTO rate (rateid, rate_test_name, rate, lab_type) VALUES (90301, 'Blood Picture', 0, 'lab'), (90302, 'Fasting Sugar', 0, 'lab'),
       (90303, 'Remarks', 0, 'lab'), (90304, 'Urine', 0, 'lab'), (90305, 'CRP', 0, 'lab')`,
    'INSERT INTO rate_panel (rateid, panel_id) VALUES (90301, 90901)',
    'INSERT INTO rate_test (rateid, testid) VALUES (90302, 90103), (90303, 90104), (90304, 90105), (90305, 90106)',
  ])
}

const results = (caseId) =>
  db.select('SELECT testid, package_id, panel_id, paramid, result_value FROM result WHERE case_id = ? ORDER BY rowid', [caseId])
const reportDate = async (caseId) => (await db.select('SELECT report_date FROM case_table WHERE case_id = ?', [caseId]))[0].report_date
const flag = (paramid) => paramRow(page, paramid).locator('[data-test=flag]').innerText()
const valueOf = (paramid) => paramRow(page, paramid).locator('input, textarea').first().inputValue()

async function finalise() {
  await page.getByRole('button', { name: 'Final' }).click()
  await page.getByRole('button', { name: 'Enter Results' }).waitFor()
}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInAdmin(browser))
  lab = await laboratory(host)
  await catalogue()
  const patient = { first_name: 'Lata', last_name: 'Menon', sex: 'Female', years: 34 }
  mainCase = await reportCase(lab, { patient, rates: [90301, 90302, 90303, 90304, 90305] })
  otherCase = await reportCase(lab, { patient: { first_name: 'Ravi', sex: 'Male', years: 50 }, rates: [90302, 90305] })
  dateCase = await reportCase(lab, { patient: { first_name: 'Gita', sex: 'F', years: 20 }, rates: [90302], caseDate: Date.now() - 40 * 86400000 })
  await lab.saveResults(mainCase, [{ testid: 90104, package_id: null, panel_id: null, paramid: REMARKS, result_value: XSS }])
  await keepShownCase(host, mainCase)
})

after(() => closeRoad({ lab, db, browser, host }))

keepFailureEvidence('report-page', () => page)

test('opened with the kept case, the grid shows its headings, sub-headings, columns and values', async () => {
  await openReport(page, mainCase)
  const first = page.locator('section[data-category="90901"]')
  assert.equal(await first.locator('.category-title').first().innerText(), 'HAEMATOLOGY LAB')
  assert.equal(await first.locator('.panel-title .panel-name').innerText(), 'Blood Picture')
  // Parameters without a sub-heading first, then each sub-heading before its rows.
  const count = first.locator('tbody[data-test-id="90102"] tr:not(.tick-row)')
  assert.deepEqual(await count.allInnerTexts().then((rows) => rows.map((r) => r.split('\t')[0].trim())), [
    'DIFFERENTIAL COUNT', 'Lymphocytes', 'Granulocytes', 'Neutrophils', 'Eosinophils',
  ])
  assert.equal(await first.locator('.column-header').count(), 2)
  assert.match(await first.locator('.panel-interpretation').innerText(), /Interpretations:/)
  assert.match(await first.locator('.test-interpretation').innerText(), /Fasting for 8 hours/)
  // The notes category starts with a document test: no column header, the unit "null" shows nothing.
  const notes = page.locator('section[data-category="90902"]')
  assert.equal(await notes.locator('.column-header').count(), 0)
  assert.equal(await paramRow(page, CRP).locator('.unit-cell').innerText(), '')
  assert.equal(await paramRow(page, MICRO).locator('textarea').count(), 1)
  assert.equal(await paramRow(page, MICRO).locator('.unit-cell').count(), 0)
  // No saved value: the range's default before the parameter's.
  assert.equal(await valueOf(CRP), 'Negative')
  assert.equal(await paramRow(page, HB).locator('[data-test=reference]').innerText(), '12 - 15')
  assert.equal(await page.evaluate(() => window.__injected), undefined)
})

test('flags follow each keystroke against the range of the patient\'s sex', async () => {
  for (const [typed, expected] of [['16', 'H'], ['1', 'L'], ['12', ''], ['15.1', 'H'], ['13', '']]) {
    await typeValue(page, HB, typed)
    await page.waitForFunction(
      ([id, want]) => document.querySelector(`tr.param-row[data-param="${id}"] [data-test=flag]`)?.textContent.trim() === want,
      [HB, expected],
    )
  }
  await typeValue(page, SUGAR, '130')
  assert.equal(await flag(SUGAR), 'H')
  assert.equal(await paramRow(page, SUGAR).evaluate((row) => getComputedStyle(row.querySelector('[data-test=flag]')).fontWeight), '700')
  await typeValue(page, CRP, '')
  await typeValue(page, NEUTRO, '60')
  await screenshot(page, 'report-entry-mode', { folder: 'reports' })
})

test('Final saves every value entry and the report date; a reload shows the same report', async () => {
  const before = Date.now()
  await finalise()
  const rows = await waitUntil(() => results(mainCase), (r) => r.length === 8, 'the saved results')
  assert.deepEqual(
    rows.map((r) => [r.paramid, r.panel_id, r.result_value]),
    [
      [HB, 90901, '13'], [NEUTRO, 90901, '60'], [LYMPHO, 90901, ''], [EOSINO, 90901, ''],
      [SUGAR, null, '130'], [REMARKS, null, XSS], [MICRO, null, ''], [CRP, null, ''],
    ],
  )
  const stored = await reportDate(mainCase)
  assert.ok(stored >= before && stored <= Date.now(), `report date ${stored}`)
  assert.equal(await page.locator('.value-input').count(), 0)
  assert.equal(await paramRow(page, HB).locator('.value-text').innerText(), '13')
  assert.equal(await page.evaluate(() => window.__injected), undefined)
  await screenshot(page, 'report-final-mode', { folder: 'reports' })

  await page.reload()
  await openReport(page, mainCase)
  assert.equal(await valueOf(HB), '13')
  assert.equal(await valueOf(SUGAR), '130')
  assert.equal(await flag(SUGAR), 'H')
  // A saved empty value stays empty although the range has a default.
  assert.equal(await valueOf(CRP), '')
  assert.equal(await page.evaluate(() => window.__injected), undefined)
})

test('"Enter Results" then Final keeps the first report date', async () => {
  const first = await reportDate(mainCase)
  await finalise()
  await page.getByRole('button', { name: 'Enter Results' }).click()
  await page.getByRole('button', { name: 'Final' }).waitFor()
  await typeValue(page, SUGAR, '90')
  await finalise()
  await waitUntil(() => results(mainCase), (r) => r.find((x) => x.paramid === SUGAR)?.result_value === '90', 'the second save')
  assert.equal(await reportDate(mainCase), first)
  await page.getByRole('button', { name: 'Enter Results' }).click()
  await page.getByRole('button', { name: 'Final' }).waitFor()
})

test('a range edited in the dialog changes the reference and the flag at once, not the value', async () => {
  await typeValue(page, SUGAR, '130')
  assert.equal(await flag(SUGAR), 'H')
  await paramRow(page, SUGAR).locator('[data-test=reference]').click()
  const dialog = page.locator('.el-dialog').filter({ hasText: 'Normal Values — Fasting Sugar' })
  await dialog.locator('.upper-value input').first().waitFor()
  // The dialog sits 4 % of the window's height from the top, centred across (read from its
  // margins, which its opening animation does not move).
  const margins = await dialog.evaluate((el) => {
    const style = getComputedStyle(el)
    return { top: parseFloat(style.marginTop), left: parseFloat(style.marginLeft), right: parseFloat(style.marginRight) }
  })
  const view = page.viewportSize()
  assert.ok(Math.abs(margins.top - 0.04 * view.height) <= 1, `dialog top ${margins.top} of ${view.height}`)
  assert.ok(Math.abs(margins.left - margins.right) <= 1, `dialog margins ${margins.left} and ${margins.right}`)
  await dialog.locator('.upper-value input').first().fill('140')
  await dialog.getByRole('button', { name: 'Save Normal Values' }).click()
  await waitForToast(page, 'Normal values saved successfully')
  await page.waitForFunction(
    (id) => document.querySelector(`tr.param-row[data-param="${id}"] [data-test=reference]`)?.textContent.trim() === '70 - 140',
    SUGAR,
  )
  assert.equal(await flag(SUGAR), '')
  assert.equal(await valueOf(SUGAR), '130')
})

test('a picked report date is stored at once and kept by Final', async () => {
  await storeCall(page, 'setCaseID', dateCase)
  await openReport(page, dateCase)
  const registered = new Date(Date.now() - 40 * 86400000)
  const shown = (d) => `${String(d.getDate()).padStart(2, '0')}/${String(d.getMonth() + 1).padStart(2, '0')}/${d.getFullYear()}`
  // A case registered on an earlier day shows that day until a report date is set.
  assert.equal(await page.locator('[data-test=report-date]').textContent(), shown(registered))
  const picker = page.locator('.report-date-picker input')
  // A typed date is read whole and strictly: an incomplete or impossible one keeps the shown
  // date, stores nothing and says why beside the field.
  for (const [typed, why] of [['12', 'Enter the date as DD/MM/YYYY'], ['31/02/2026', 'There is no such date: 31/02/2026']]) {
    await picker.fill(typed)
    await picker.press('Tab')
    await page.locator('.report-date-picker [data-test=date-message]', { hasText: why }).waitFor()
    assert.equal(await picker.inputValue(), shown(registered))
    assert.equal(await reportDate(dateCase), null)
  }
  // A whole date left with Tab is taken as typed, day first.
  await picker.fill('4/3/2026')
  await picker.press('Tab')
  const first = await waitUntil(() => reportDate(dateCase), (v) => v !== null, 'the typed report date')
  assert.deepEqual([new Date(first).getMonth(), new Date(first).getDate()], [2, 4])
  await picker.fill('05/03/2026')
  await picker.press('Enter')
  const stored = await waitUntil(() => reportDate(dateCase), (v) => v !== null && new Date(v).getDate() === 5, 'the picked report date')
  const day = new Date(stored)
  assert.deepEqual([day.getFullYear(), day.getMonth(), day.getDate()], [2026, 2, 5])
  assert.equal(await page.locator('.report-date-picker [data-test=date-message]').count(), 0)
  await finalise()
  await waitUntil(() => results(dateCase), (r) => r.length === 1, 'the saved result')
  assert.equal(await reportDate(dateCase), stored)
  assert.equal(await page.locator('[data-test=report-date]').textContent(), '05/03/2026')
  await page.getByRole('button', { name: 'Enter Results' }).click()
})

test('a change of case while a load is held back: Final saves only the shown case, once', async () => {
  const mainBefore = await results(mainCase)
  // Hold the first load at its first call, keeping the shown case in the settings (the database
  // queue is serial, so a held statement would hold every load).
  let release
  const released = new Promise((done) => (release = done))
  const held = []
  const deletes = []
  await page.route('**/invoke', async (route) => {
    const body = route.request().postData() ?? ''
    const call = JSON.parse(body || '{}')
    if (call.cmd === 'plugin:store|set' && call.args?.key === 'storedCaseID' && call.args?.value === mainCase) {
      held.push(body)
      await released
    }
    for (const s of sqlStatements(call)) if (s.cmd === 'plugin:sql|execute' && s.query.startsWith('DELETE FROM result')) deletes.push(s.values)
    await route.continue()
  })
  await storeCall(page, 'setCaseID', mainCase)
  await waitUntil(async () => held.length, (n) => n > 0, 'a held call of the first load')
  await storeCall(page, 'setCaseID', otherCase)
  await openReport(page, otherCase)
  release()
  await typeValue(page, SUGAR, '101')
  await finalise()
  const rows = await waitUntil(() => results(otherCase), (r) => r.length === 2, 'the other case\'s results')
  assert.deepEqual(rows.map((r) => [r.paramid, r.result_value]), [[SUGAR, '101'], [CRP, 'Negative']])
  assert.deepEqual(await results(mainCase), mainBefore)
  // One save, under the shown case: the overtaken load registered no second Final handler.
  assert.deepEqual(deletes, [[otherCase]])
  await page.unroute('**/invoke')
  assert.equal(await page.locator('[data-test=lab-report]').getAttribute('data-case'), String(otherCase))
  await page.getByRole('button', { name: 'Enter Results' }).click()
})

test('after a failed read of the row tree or of the saved results, Final is refused and writes nothing', async () => {
  const failures = [
    ['the saved results', (query) => query.startsWith('SELECT * FROM result WHERE case_id')],
    ['the row tree', (query) => query.includes('FROM tests INNER JOIN parameters')],
  ]
  for (const [what, failing] of failures) {
    const caseId = await reportCase(lab, { patient: { first_name: 'Uma', sex: 'F', years: 45 }, rates: [90302, 90305] })
    await lab.saveResults(caseId, [{ testid: 90103, package_id: null, panel_id: null, paramid: SUGAR, result_value: '88' }])
    const refuseRead = async (route) => {
      const call = JSON.parse(route.request().postData() || '{}')
      if (sqlStatements(call).some((s) => s.cmd === 'plugin:sql|select' && failing(s.query) && s.values?.[0] === caseId)) {
        return route.fulfill({ json: { ok: false, error: 'read refused by the test' } })
      }
      return route.continue()
    }
    await page.route('**/invoke', refuseRead)
    try {
      await storeCall(page, 'setCaseID', caseId)
      await openReport(page, caseId)
      await page.getByRole('button', { name: 'Final' }).click()
      await waitForToast(page, 'could not be read completely')
    } finally {
      await page.unroute('**/invoke', refuseRead)
    }
    assert.deepEqual((await results(caseId)).map((r) => [r.paramid, r.result_value]), [[SUGAR, '88']], what)
    assert.equal(await reportDate(caseId), null, what)
    assert.equal(await storeValue(page, 'getReportFinal'), false, what)
    assert.equal(await page.getByRole('button', { name: 'Enter Results' }).count(), 0, what)
  }
})

// The results and the report date are one write: either failing leaves neither.
const finalFailures = [
  ['the second result insert', (query, n) => query.startsWith('INSERT INTO result') && n.inserts++ === 1],
  ['the report date', (query) => query.startsWith('UPDATE case_table SET report_date')],
]
for (const [failing, refused] of finalFailures) test(`a Final whose ${failing} fails keeps the saved results, writes no report date and stays in entry mode`, async () => {
  const caseId = await reportCase(lab, { patient: { first_name: 'Isha', sex: 'F', years: 30 }, rates: [90302, 90305] })
  await lab.saveResults(caseId, [{ testid: 90103, package_id: null, panel_id: null, paramid: SUGAR, result_value: '88' }])
  await storeCall(page, 'setReportFinal', false)
  await storeCall(page, 'setCaseID', caseId)
  await openReport(page, caseId)
  await typeValue(page, SUGAR, '140')
  // The delete and the inserts before the failing statement must not stay.
  const counts = { inserts: 0 }
  const logs = path.join(host.home, 'state', 'com.ostrel.quarvel', 'logs')
  const loggedFailures = () => readdirSync(logs)
    .map((name) => readFileSync(path.join(logs, name), 'utf8').split(/Saving the results failed.*insert refused by the test/).length - 1)
    .reduce((a, b) => a + b, 0)
  const loggedBefore = loggedFailures()
  const refuseSecondInsert = async (route) => {
    const call = JSON.parse(route.request().postData() || '{}')
    if (sqlStatements(call).some((s) => s.cmd === 'plugin:sql|execute' && refused(s.query, counts))) {
      return route.fulfill({ json: { ok: false, error: 'insert refused by the test' } })
    }
    return route.continue()
  }
  await page.route('**/invoke', refuseSecondInsert)
  try {
    await page.getByRole('button', { name: 'Final' }).click()
    await waitForToast(page, 'The results could not be saved: insert refused by the test')
  } finally {
    await page.unroute('**/invoke', refuseSecondInsert)
  }
  assert.deepEqual((await results(caseId)).map((r) => [r.paramid, r.result_value]), [[SUGAR, '88']])
  assert.equal(await reportDate(caseId), null)
  assert.equal(await storeValue(page, 'getReportFinal'), false)
  assert.equal(await valueOf(SUGAR), '140')
  await waitUntil(loggedFailures, (n) => n > loggedBefore, 'the error line in the program log')
  // Finalising again with the database answering saves everything.
  await finalise()
  await waitUntil(() => results(caseId), (r) => r.length === 2 && r[0].result_value === '140', 'the second save')
  await page.getByRole('button', { name: 'Enter Results' }).click()
})
