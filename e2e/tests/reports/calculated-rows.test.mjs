// Derived values of the built-in blood-count and lipid panels, filled while typing and saved,
// and the calculated eGFR row under the stand-alone serum creatinine, shown and never saved.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, laboratory, launchBrowser, screenshot, waitUntil } from '../support.mjs'
import { reportCase, openReport, paramRow, signedInAdmin, storeCall, typeValue } from './report-support.mjs'

let browser, host, page, db, lab, caseId

// The built-in panels (their rates 340 and 341) and the starter catalogue's serum creatinine (rate 7).
const CBC = { panel: 23, hb: 423, rbc: 431, pcv: 432, mcv: 433, mch: 434, mchc: 435 }
const LIPID = { panel: 24, chol: 440, hdl: 441, ldl: 442, vldl: 443, tg: 444, ratio: 445 }
const CREATININE = 7

const valueOf = (paramid) => paramRow(page, paramid).locator('input').first().inputValue()
const totalLipidInputs = () =>
  page.locator(`[data-panel="${LIPID.panel}"] tr.param-row`).filter({ hasText: /total lipid/i }).locator('input')

async function waitForValue(paramid, value) {
  await page.waitForFunction(
    ([id, want]) => document.querySelector(`tr.param-row[data-param="${id}"] input`)?.value === want,
    [paramid, value],
  )
}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInAdmin(browser))
  lab = await laboratory(host)
  caseId = await reportCase(lab, { patient: { first_name: 'Kamala', sex: 'Female', years: 60 }, rates: [340, 341, 7] })
  await page.evaluate(() => (window.location.hash = '#/SetupPage'))
  await storeCall(page, 'setCaseID', caseId)
  await openReport(page, caseId)
})

after(() => closeRoad({ lab, db, browser, host }))

keepFailureEvidence('calculated-rows', () => page)

test('typing Hb, RBC and PCV fills MCV, MCH and MCHC; cholesterol, HDL and TG fill the lipid targets', async () => {
  await typeValue(page, CBC.hb, '14')
  await typeValue(page, CBC.rbc, '5')
  await typeValue(page, CBC.pcv, '4')
  await waitForValue(CBC.mcv, '8.00')
  await typeValue(page, CBC.pcv, '42')
  await waitForValue(CBC.mcv, '84.00')
  assert.equal(await valueOf(CBC.mch), '28.00')
  assert.equal(await valueOf(CBC.mchc), '33.33')

  await typeValue(page, LIPID.chol, '200')
  await typeValue(page, LIPID.hdl, '50')
  await typeValue(page, LIPID.tg, '150')
  await waitForValue(LIPID.vldl, '30')
  assert.equal(await valueOf(LIPID.ldl), '120')
  assert.equal(await valueOf(LIPID.ratio), '4.0')
  assert.ok((await totalLipidInputs().evaluateAll((inputs) => inputs.map((i) => i.value))).includes('520'))
  // The built-in panels compute their own values: no calculated rows inside them.
  for (const panel of [CBC.panel, LIPID.panel]) assert.equal(await page.locator(`[data-panel="${panel}"] [data-test=calculated-row]`).count(), 0)
})

test('creatinine 1.0 of a woman of 60 shows eGFR 64.5 (G2) flagged low, read-only and italic', async () => {
  await typeValue(page, CREATININE, '1.0')
  const row = page.locator('[data-test=calculated-row]').filter({ hasText: 'eGFR (CKD Stage)' })
  await row.waitFor()
  assert.equal(await row.locator('input').inputValue(), '64.5 (G2)')
  assert.equal(await row.locator('input').getAttribute('readonly'), '')
  assert.deepEqual(
    (await row.locator('td').allInnerTexts()).map((t) => t.trim()),
    ['eGFR (CKD Stage)', 'L', '', 'mL/min/1.73m²', '≥ 90'],
  )
  const style = await row.evaluate((tr) => {
    const cell = getComputedStyle(tr.querySelector('td'))
    return { flag: getComputedStyle(tr.querySelector('[data-test=flag]')).fontWeight, italic: cell.fontStyle, background: cell.backgroundColor }
  })
  assert.deepEqual(style, { flag: '700', italic: 'italic', background: 'rgb(240, 249, 255)' })
  await row.scrollIntoViewIfNeeded()
  await screenshot(page, 'report-calculated-rows', { folder: 'reports' })
})

test('Final saves the filled targets and not the calculated row; a reload shows the same, also in final mode', async () => {
  const entries = await page.locator('tr.param-row').count()
  await page.getByRole('button', { name: 'Final' }).click()
  await page.getByRole('button', { name: 'Enter Results' }).waitFor()
  const rows = await waitUntil(
    () => db.select('SELECT paramid, result_value FROM result WHERE case_id = ? ORDER BY rowid', [caseId]),
    (r) => r.length > 0,
    'the saved results',
  )
  assert.equal(rows.length, entries)
  const saved = Object.fromEntries(rows.map((r) => [r.paramid, r.result_value]))
  assert.deepEqual(
    [CBC.mcv, CBC.mch, CBC.mchc, LIPID.vldl, LIPID.ldl, LIPID.ratio, CREATININE].map((id) => saved[id]),
    ['84.00', '28.00', '33.33', '30', '120', '4.0', '1.0'],
  )
  assert.ok(!rows.some((r) => String(r.result_value).includes('G2')))

  await page.reload()
  await openReport(page, caseId)
  assert.equal(await valueOf(CBC.mcv), '84.00')
  assert.equal(await valueOf(LIPID.ldl), '120')
  await storeCall(page, 'setReportFinal', true)
  const row = page.locator('[data-test=calculated-row]').filter({ hasText: 'eGFR (CKD Stage)' })
  await row.locator('.value-text').waitFor()
  assert.equal(await row.locator('.value-text').innerText(), '64.5 (G2)')
  assert.equal(await paramRow(page, CBC.mchc).locator('.value-text').innerText(), '33.33')
})

test('Tab runs from value to value: read-only calculated values and the Print Ready ticks take no stop, the ticks stay clickable', async () => {
  // Serum creatinine (its eGFR row under it) and serum uric acid, each ordered on its own with a tick.
  const URIC_ACID = 8
  const second = await reportCase(lab, { patient: { first_name: 'Lalita', sex: 'Female', years: 60 }, rates: [CREATININE, URIC_ACID, 340] })
  await storeCall(page, 'setReportFinal', false)
  await storeCall(page, 'setCaseID', second)
  await openReport(page, second)
  await typeValue(page, CREATININE, '1.0')
  await page.locator('[data-test=calculated-row]').filter({ hasText: 'eGFR (CKD Stage)' }).waitFor()
  // Every stop of the grid, in Tab order, is a value the technician types.
  const stops = await page.locator('[data-test=lab-report]').evaluate((report) =>
    [...report.querySelectorAll('.group-block :is(input, textarea, [tabindex])')].filter((el) => el.tabIndex >= 0 && !el.disabled && !el.closest('.rich-text-editor')).map((el) =>
      el.closest('tr.param-row') && !el.readOnly ? 'value' : `${el.closest('tr')?.className ?? ''} ${el.type ?? el.tagName}`.trim(),
    ),
  )
  assert.ok(stops.length > 2 && stops.every((stop) => stop === 'value'), JSON.stringify(stops))
  await paramRow(page, CREATININE).locator('input').focus()
  await page.keyboard.press('Tab')
  assert.equal(await page.evaluate(() => document.activeElement?.closest('tr.param-row')?.dataset.param), String(URIC_ACID))
  // A tick is still ticked and unticked by a click.
  const tick = page.locator(`[data-test-id="${URIC_ACID}"] .print-tick`)
  await tick.click()
  assert.equal((await tick.getAttribute('class')).includes('is-checked'), false)
  await tick.click()
  assert.equal((await tick.getAttribute('class')).includes('is-checked'), true)
})
