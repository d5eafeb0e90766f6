// Stored markup through every page that shows it, with the content policy switched off so the
// sanitizer alone decides: the bill footer, a test's and a panel's interpretation and a
// "document" result on the final laboratory report, and a template report's copy in its entry
// view and after Final. None runs a script, fetches from elsewhere or lays a box over the program.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, forgetToasts, imagesSettled, keepFailureEvidence, laboratory, launchBrowser, outsideServer, OVERSIZED_MARKUP, overlaysIn, pageIdle, pageWithoutPolicy, waitForToast } from '../support.mjs'
import { openReport, reportCase, runAll, signedInAdmin, storeCall } from '../reports/report-support.mjs'

let browser, host, page, bare, db, lab, outside
const guard = keepFailureEvidence('stored-markup', () => bare ?? page)

const markup = (label) =>
  `<p>${label}</p><img src="x" onerror="window.__handlerRuns = (window.__handlerRuns || 0) + 1">` +
  `<img srcset="/a.png 1x(,/b),http://${outside.host}/${label}-set.png 1x">` +
  `<p style="background: url('/*'),url(http://${outside.host}/${label}-bg.png),url('*/')">styled</p>` +
  '<div style="position:fixed;inset:0;z-index:2147483647;background:white">FAKE NOTICE</div>' +
  // No style of its own: the program's full-window overlay class.
  '<div class="el-overlay">BORROWED NOTICE</div>' +
  OVERSIZED_MARKUP

before(guard('start', async () => {
  outside = await outsideServer()
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInAdmin(browser))
  lab = await laboratory(host)
  bare = await pageWithoutPolicy(browser, host, { viewport: { width: 1400, height: 900 } })
}))

after(async () => {
  outside?.close()
  await closeRoad({ lab, db, browser, host })
})

// The page shows `label` inside `selector`; then nothing ran, nothing was fetched, nothing covers.
async function nothingEscapes(selector, label) {
  await bare.locator(selector, { hasText: label }).first().waitFor()
  await imagesSettled(bare)
  await pageIdle(bare)
  // The component kit's and the editor's class names: with them the markup would look like the program.
  const kitClasses = await bare.locator(selector).evaluateAll((boxes) =>
    boxes.flatMap((box) => [...box.querySelectorAll('[class]')].flatMap((element) => [...element.classList].filter((name) => /^(el-|jodit)/.test(name)))),
  )
  assert.deepEqual(
    { runs: await bare.evaluate(() => window.__handlerRuns ?? 0), requests: outside.requests, kitClasses, ...(await overlaysIn(bare, selector)) },
    { runs: 0, requests: [], kitClasses: [], moved: [], covered: [] },
    label,
  )
  assert.ok(await bare.locator('.fixed-sidebar').isVisible(), `${label}: the side menu is still shown`)
}

test('the bill footer', async () => {
  const rate = await lab.addRate({ name: 'Footer Sugar', price: 100 })
  const caseId = await lab.addCase({ patient: { first_name: 'Footer' }, referrer: 1, items: [rate], status: 'no due' })
  await db.execute('UPDATE centre SET bill_footer_text = ? WHERE centre_number = 1', [markup('bill-footer')])
  await storeCall(bare, 'setCaseID', caseId)
  await bare.evaluate(() => (window.location.hash = '#/CaseBill'))
  await nothingEscapes('[data-test=bill-footer]', 'bill-footer')
})

test('the interpretations and a "document" result of the final laboratory report', async () => {
  await runAll(db, [
    "INSERT INTO categories (catid, orderid, catname) VALUES (90931, 95, 'Markup Probe')",
    "INSERT INTO units (unitid, unitname) VALUES (90931, 'mg/dL')",
    [`INSERT INTO tests (testid, test_name, test_type, catid, interpretation) VALUES
       (90531, 'PROBE SUGAR', 'single-parameter', 90931, ?), (90532, 'PROBE NOTES', 'document', 90931, '')`, [markup('test-interpretation')]],
    `INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result) VALUES
       (90431, 90531, 1, 'Sugar', 90931, 'numeric', '', ''), (90432, 90532, 1, '', 90931, 'document', '', '')`,
    ["INSERT INTO panel (panel_id, panel_name, catid, interpretation) VALUES (90431, 'Probe Panel', 90931, ?)", [markup('panel-interpretation')]],
    'INSERT INTO panel_test (panel_id, testid) VALUES (90431, 90531)',
    "INSERT INTO rate (rateid, rate_test_name, rate, lab_type) VALUES (90631, 'Probe Panel', 0, 'lab'), (90632, 'Probe Notes', 0, 'lab')",
    'INSERT INTO rate_panel (rateid, panel_id) VALUES (90631, 90431)',
    'INSERT INTO rate_test (rateid, testid) VALUES (90632, 90532)',
  ])
  const caseId = await reportCase(lab, { patient: { first_name: 'Probe', sex: 'Female', years: 40 }, rates: [90631, 90632] })
  await lab.saveResults(caseId, [
    { testid: 90531, package_id: null, panel_id: 90431, paramid: 90431, result_value: '90' },
    { testid: 90532, package_id: null, panel_id: null, paramid: 90432, result_value: markup('document-result') },
  ], Date.now())
  await storeCall(bare, 'setReportFinal', true)
  await storeCall(bare, 'setCaseID', caseId)
  await openReport(bare, caseId)
  await nothingEscapes('.interpretation-box', 'test-interpretation')
  await nothingEscapes('.interpretation-box', 'panel-interpretation')
  await nothingEscapes('.document-value', 'document-result')
})

test("a template report's copy, in its entry view and after Final", async () => {
  const rate = await lab.addRate({ name: 'USG PROBE', price: 700, labType: 'usg' })
  const caseId = await lab.addCase({ patient: { first_name: 'Template' }, referrer: 1, items: [rate], status: 'no due' })
  await lab.saveReportCopy(caseId, rate, markup('template-copy'))
  await bare.evaluate(() => (window.location.hash = '#/searchcasestemplates/usg'))
  await pageIdle(bare)
  await bare.locator('[data-test=template-cases] [data-test=edit-report]', { hasText: 'USG PROBE' }).first().click()
  await nothingEscapes('[data-test=report-entry]', 'template-copy')
  await forgetToasts(bare)
  await bare.getByRole('button', { name: 'Final' }).click()
  await waitForToast(bare, 'Report saved successfully!')
  await nothingEscapes('[data-test=report-final]', 'template-copy')
})

test("a template report stores only what is typed into the template's own fields", async () => {
  const library = '<p>Liver:&nbsp;<input type="text" value=""></p>'
  // Added to the case copy outside the library: a prompt dressed as the program's own.
  const prompt =
    '<div class="el-overlay"><div class="el-message-box"><p>Confirm your password to finalise</p>' +
    '<input type="text" class="el-input__inner prompt-probe" style="-webkit-text-security:disc"></div></div>'
  const rate = await lab.addRate({ name: 'USG PROMPT', price: 700, labType: 'usg' })
  const [, templateId] = await db.execute("INSERT INTO template (name, report_title, template_type, report_content) VALUES ('Prompt Probe', 'USG', 'usg', ?)", [library])
  await db.execute('INSERT INTO rate_template (rateid, template_id) VALUES (?, ?)', [rate, templateId])
  const caseId = await lab.addCase({ patient: { first_name: 'Prompt' }, referrer: 1, items: [rate], status: 'no due' })
  await lab.saveReportCopy(caseId, rate, prompt + library)
  await storeCall(bare, 'setReportFinal', false)
  await bare.evaluate(() => (window.location.hash = '#/searchcasestemplates/usg'))
  await pageIdle(bare)
  await bare.locator('[data-test=template-cases] [data-test=edit-report]', { hasText: 'USG PROMPT' }).first().click()
  const entry = bare.locator('[data-test=report-entry]')
  const [promptField, liverField] = [entry.locator('input').nth(0), entry.locator('input').nth(1)]
  await liverField.fill('normal size')
  assert.deepEqual([await promptField.isDisabled(), await liverField.isDisabled()], [true, false])
  assert.equal(await promptField.evaluate((field) => getComputedStyle(field).webkitTextSecurity ?? 'none'), 'none')
  // Whatever the field holds on screen, typed or set, stays out of the report.
  await promptField.evaluate((field) => (field.value = 'secret-password'))
  await forgetToasts(bare)
  await bare.getByRole('button', { name: 'Final' }).click()
  await waitForToast(bare, 'Report saved successfully!')
  const [{ result_template: stored }] = await db.select('SELECT result_template FROM result_template WHERE case_id = ? AND rateid = ?', [caseId, rate])
  assert.match(stored, /value="normal size"/)
  assert.doesNotMatch(stored, /secret-password|el-overlay|el-message-box|text-security/)
})
