// The finished laboratory report printed and saved as PDF through the real shell and Chromium:
// what the PDF holds (patient box, flagged values, the eGFR row, the doctors, the "document"
// text) and leaves out (an unticked panel, empty rows, stored scripts), its name, the
// letterhead on and off, the print copy's letterhead, heights and signature block, and a host
// that has no browser.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { ADMIN, artifactDir, catchPrints, closeRoad, createPdfPressedTwice, forgetToasts, keepFailureEvidence, laboratory, launchBrowser, newHome, pagesEndingOnHeading, printedCopy, screenshot, signInAs, signInPage, startHost, waitForToast, waitUntil } from '../support.mjs'
import { drawnImage, pdfPixel } from '../letterhead/letterhead-support.mjs'
import { reportCase, openReport, paramRow, runAll, signedInAdmin, storeCall } from './report-support.mjs'

let browser, host, page, db, lab, data, downloads
let ravi

const HB = 90401
const NEUTRO = 90402
const LYMPHO = 90403
const SGPT = 90404
const REMARKS = 90405
const CREATININE = 7 // the starter catalogue's serum creatinine: its eGFR row is calculated
const LIVER_PANEL = 90412
const INJECTED = '<p>Clinically <b>correlated</b> remarks.</p><img src=x onerror="window.__injected = 1"><script>window.__injected = 2</script>'

async function catalogue() {
  await runAll(db, [
    "INSERT INTO categories (catid, orderid, catname) VALUES (90921, 92, 'Haematology Print'), (90922, 93, 'Biochemistry Print'), (90923, 94, 'Notes Print')",
    "INSERT INTO units (unitid, unitname) VALUES (90921, 'g/dL'), (90922, '%'), (90923, 'U/L'), (90924, 'null')",
    `INSERT INTO tests (testid, test_name, test_type, catid, interpretation) VALUES
       (90501, 'HAEMOGLOBIN', 'single-parameter', 90921, ''),
       (90502, 'DIFFERENTIAL COUNT', 'multi-parameter', 90921, ''),
       (90503, 'SGPT', 'single-parameter', 90922, ''),
       (90504, 'REMARKS', 'document', 90923, '')`,
    `INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result) VALUES
       (${HB}, 90501, 1, 'Haemoglobin', 90921, 'numeric', '', ''),
       (${NEUTRO}, 90502, 1, 'Neutrophils', 90922, 'numeric', '', ''),
       (${LYMPHO}, 90502, 2, 'Lymphocytes', 90922, 'numeric', '', ''),
       (${SGPT}, 90503, 1, 'SGPT', 90923, 'numeric', '', ''),
       (${REMARKS}, 90504, 1, '', 90924, 'document', '', '')`,
    `INSERT INTO numeric_range (paramid, gender, min_age, min_age_unit, max_age, max_age_unit, lower_value, upper_value, in_words, show_in_words, default_result) VALUES
       (${HB}, 'Male', 0, 'Years', 100, 'Years', 13, 17, '', 0, ''),
       (${NEUTRO}, 'Any', 0, 'Years', 100, 'Years', 40, 75, '', 0, ''),
       (${SGPT}, 'Any', 0, 'Years', 100, 'Years', 0, 40, '', 0, '')`,
    `INSERT INTO panel (panel_id, panel_name, catid, interpretation) VALUES (90411, 'Blood Picture', 90921, ''), (${LIVER_PANEL}, 'Liver Panel', 90922, '')`,
    `INSERT INTO panel_test (panel_id, testid) VALUES (90411, 90501), (90411, 90502), (${LIVER_PANEL}, 90503)`,
    `INSERT INTO rate (rateid, rate_test_name, rate, lab_type) VALUES (90601, 'Blood Picture', 0, 'lab'), (90602, 'Liver Panel', 0, 'lab'), (90603, 'Remarks', 0, 'lab')`,
    `INSERT INTO rate_panel (rateid, panel_id) VALUES (90601, 90411), (90602, ${LIVER_PANEL})`,
    'INSERT INTO rate_test (rateid, testid) VALUES (90603, 90504)',
    "UPDATE sign_doctor SET doc_name_1 = 'Dr. Kavita Sharma', doc_degree_1 = 'MD Pathology', doc_name_2 = 'Dr. Vikram Rao', doc_degree_2 = 'DCP, DNB' WHERE sdno = 1",
  ])
}

// A case finalised yesterday evening: saved values (one flagged, one empty) and a report date.
async function finalisedCase(patient, { caseId } = {}) {
  const shown = await reportCase(lab, { id: caseId, patient, rates: [90601, 90602, 90603, CREATININE] })
  const [{ testid: creatinineTest }] = await db.select('SELECT testid FROM parameters WHERE paramid = ?', [CREATININE])
  const values = [
    [90501, 90411, HB, '9.1'],
    [90502, 90411, NEUTRO, '62'],
    [90502, 90411, LYMPHO, ''],
    [90503, LIVER_PANEL, SGPT, '88'],
    [90504, null, REMARKS, INJECTED],
    [creatinineTest, null, CREATININE, '1.4'],
  ]
  const results = values.map(([testid, panel_id, paramid, result_value]) => ({ testid, package_id: null, panel_id, paramid, result_value }))
  await lab.saveResults(shown, results, new Date(2026, 11, 14, 18, 30).getTime())
  return shown
}

// Opens the case's final report; the panel named is unticked ("Print Ready" off).
async function openFinal(caseId, { untick } = {}) {
  await storeCall(page, 'setReportFinal', true)
  await storeCall(page, 'setCaseID', caseId)
  await openReport(page, caseId)
  await page.getByRole('button', { name: 'Create PDF' }).waitFor()
  if (untick) {
    const tick = page.locator(`[data-panel="${untick}"] .panel-title .print-tick`)
    await tick.click()
    await page.locator(`[data-panel="${untick}"].no-print`).waitFor({ state: 'attached' })
  }
}

function letterhead(config) {
  const folder = path.join(data, 'bgimage')
  mkdirSync(folder, { recursive: true })
  writeFileSync(path.join(folder, 'letterhead_config.json'), JSON.stringify(config))
}

const settingsFile = () => host.invoke('plugin:store|load', { path: 'user-settings.json', autoSave: true })

async function setSetting(key, value) {
  await host.invoke('plugin:store|set', { rid: await settingsFile(), key, value })
}

// The page stores a switch after drawing its change.
async function storedAs(key, value) {
  const read = async () => (await host.invoke('plugin:store|get', { rid: await settingsFile(), key }))[0]
  await waitUntil(read, (stored) => stored === value, `${key} stored as ${value}`)
}

// Every createpdf call the page makes, as sent.
const pdfRequests = []
function watchPdfRequests(onPage) {
  onPage.on('request', (request) => {
    if (!request.url().endsWith('/invoke') || request.method() !== 'POST') return
    const body = JSON.parse(request.postData() ?? '{}')
    if (body.cmd === 'createpdf') pdfRequests.push(body.args)
  })
}

// Create PDF; answers the new file's name and its text (pdftotext -layout).
async function createPdf(folder = downloads) {
  const before = new Set(readdirSync(folder))
  const sent = pdfRequests.length
  await forgetToasts(page)
  await page.getByRole('button', { name: 'Create PDF' }).click()
  const added = await waitUntil(
    () => readdirSync(folder).filter((name) => name.endsWith('.pdf') && !before.has(name)),
    (names) => names.length === 1,
    'one new PDF',
  )
  assert.equal(pdfRequests.length, sent + 1)
  const file = path.join(folder, added[0])
  // The toast says where the file went.
  await waitForToast(page, `PDF generated successfully! Saved to ${file}`)
  return { name: added[0], file, text: execFileSync('/usr/bin/pdftotext', ['-layout', file, '-']).toString(), request: pdfRequests.at(-1) }
}

// The top and bottom (points) of the first word on page 1 that equals `word`.
function wordBox(file, word) {
  const html = execFileSync('/usr/bin/pdftotext', ['-bbox', '-f', '1', '-l', '1', file, '-']).toString()
  const found = [...html.matchAll(/<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="([\d.]+)">([^<]*)<\/word>/g)].find((m) => m[3] === word)
  assert.ok(found, `${word} on page 1`)
  return { top: Number(found[1]), bottom: Number(found[2]) }
}

function pdfPage(file, name) {
  const folder = path.join(artifactDir, 'reports')
  mkdirSync(folder, { recursive: true })
  execFileSync('/usr/bin/pdftoppm', ['-r', '70', '-f', '1', '-l', '1', '-png', '-singlefile', file, path.join(folder, name)])
}

// The print copy's body, or with `whole` the whole document written to the print frame.
async function printCopy({ whole = false } = {}) {
  await catchPrints(page)
  const count = await page.evaluate(() => window.__printed.length)
  await page.getByRole('button', { name: 'Print', exact: true }).click()
  await page.waitForFunction((n) => window.__printed.length > n, count)
  const html = await page.evaluate(() => window.__printed.at(-1))
  return whole ? html : html.slice(html.indexOf('<body>'))
}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, data, downloads } = await signedInAdmin(browser))
  lab = await laboratory(host)
  watchPdfRequests(page)
  await catalogue()
  ravi = await finalisedCase({ title: 'Mr.', first_name: 'Ravi', last_name: 'Kumar', sex: 'Male', years: 50 })
  const folder = path.join(data, 'bgimage')
  mkdirSync(folder, { recursive: true })
  writeFileSync(path.join(folder, 'bg_letterpad.png'), await drawnImage(page, { width: 210, height: 297, type: 'image/png' }))
  letterhead({ headerHeight: 40, footerHeight: 20, applyLetterheadToPrint: true, applyLetterheadToPdf: true })
  await page.evaluate(() => (window.location.hash = '#/SetupPage'))
  await openFinal(ravi, { untick: LIVER_PANEL })
})

after(() => closeRoad({ lab, db, browser, host }))

keepFailureEvidence('report-print', () => page)

test('the final report shows the flagged value, the eGFR row, the doctors and the cleaned "document" text', async () => {
  assert.deepEqual(
    (await paramRow(page, HB).locator('td').allInnerTexts()).map((t) => t.trim()),
    ['Haemoglobin', 'L', '9.1', 'g/dL', '13 - 17'],
  )
  const egfr = page.locator('[data-test=calculated-row]').filter({ hasText: 'eGFR (CKD Stage)' })
  assert.match(await egfr.locator('.value-text').innerText(), /^\d+\.\d\d \(G2\)$/)
  const block = page.locator('[data-test=signature-block]')
  assert.match(await block.innerText(), /Dr\. Kavita Sharma\s+MD Pathology\s+Dr\. Vikram Rao\s+DCP, DNB/)
  assert.equal(await page.locator('.document-value').innerText(), 'Clinically correlated remarks.')
  assert.equal(await page.locator('.document-value img').count(), 1)
  assert.equal(await page.locator('.document-value img').getAttribute('onerror'), null)
  assert.equal(await page.evaluate(() => window.__injected), undefined)
  await screenshot(page, 'report-final-print', { folder: 'reports' })
})

test('Create PDF writes Ravi_<case>_dddddd.pdf with the patient box, values, eGFR, doctors and on the letterhead', async () => {
  const { name, file, text, request } = await createPdf()
  assert.match(name, new RegExp(`^Ravi_${ravi}_\\d{6}\\.pdf$`))
  assert.match(text, /Patient Name\s+:\s+Mr\. Ravi Kumar/)
  assert.match(text, /Age \/ Sex\s+:\s+50 Years\s+\/ Male/)
  assert.match(text, new RegExp(`Reg\\. No\\s+:\\s*${ravi}\\b`))
  assert.match(text, /Lab Report On\s+:\s+14\/12\/2026/)
  assert.match(text, /Referred By\s+:\s+Mr\. Self/)
  assert.match(text, /Haemoglobin\s+L\s+9\.1\s+g\/dL\s+13 - 17/)
  assert.match(text, /Neutrophils\s+62\s+%\s+40 - 75/)
  const shownEgfr = await page.locator('[data-test=calculated-row]').filter({ hasText: 'eGFR' }).locator('.value-text').innerText()
  assert.match(text, new RegExp(`eGFR \\(CKD Stage\\)\\s+L\\s+${shownEgfr.replace(/[().]/g, '\\$&')}`))
  assert.match(text, /Clinically correlated remarks\./)
  assert.match(text, /Dr\. Kavita Sharma\s+Dr\. Vikram Rao/)
  assert.match(text, /MD Pathology\s+DCP, DNB/)
  // The blank signing space (70 px, about 52 pt) stays between the report and the names.
  const gap = wordBox(file, 'Kavita').top - wordBox(file, 'remarks.').bottom
  assert.ok(gap > 45 && gap < 110, `signing space of ${gap} pt`)
  for (const absent of ['SGPT', 'Liver Panel', 'LIVER PANEL', 'Lymphocytes', 'Print Ready']) assert.ok(!text.includes(absent), `${absent} in\n${text}`)
  // The stored script and handler never reach the shell.
  assert.ok(request.content.includes('Clinically'))
  for (const part of [request.content, request.header]) {
    assert.ok(!/onerror|<script|__injected/i.test(part))
  }
  assert.match(request.bgImage, /^data:image\/png;base64,/)
  assert.deepEqual([request.headerHeight, request.footerHeight], [40, 20])
  // The drawn letterhead is red above, blue below; the page corners show it.
  const near = ([r, g, b], want) => Math.abs(r - want[0]) < 60 && Math.abs(g - want[1]) < 60 && Math.abs(b - want[2]) < 60
  assert.ok(near(pdfPixel(file, 3, 3), [255, 0, 0]), `red at the top, got ${pdfPixel(file, 3, 3)}`)
  assert.ok(near(pdfPixel(file, 3, 290), [0, 0, 255]), `blue at the bottom, got ${pdfPixel(file, 3, 290)}`)
  pdfPage(file, 'report-pdf-letterhead')
})

test('with applyLetterheadToPdf off the PDF has no letterhead and the request no image', async () => {
  letterhead({ headerHeight: 40, footerHeight: 20, applyLetterheadToPrint: true, applyLetterheadToPdf: false })
  const { file, text, request } = await createPdf()
  assert.equal(request.bgImage, '')
  assert.deepEqual(pdfPixel(file, 3, 3), [255, 255, 255])
  assert.match(text, /Haemoglobin\s+L\s+9\.1/)
  pdfPage(file, 'report-pdf-plain')
})

test('Create PDF pressed twice quickly makes one PDF with a spinner in between; its toast names the folder and stays', async () => {
  await createPdfPressedTwice(page, 'createpdf', downloads, () => screenshot(page, 'report-pdf-toast', { folder: 'reports' }))
})

test('a patient name with markup is shown as text; no first name gives Document_<case>_', async () => {
  const cases = [
    { patient: { title: 'Mr.', first_name: '<b>Ravi</b>', last_name: 'Kumar', sex: 'Male', years: 40 }, file: /^_b_Ravi__b__\d+_\d{6}\.pdf$/, shown: 'Mr. <b>Ravi</b> Kumar' },
    { patient: { title: 'Mrs.', first_name: '', last_name: 'Das', sex: 'Female', years: 61 }, caseId: 128, file: /^Document_128_\d{6}\.pdf$/, shown: 'Mrs.  Das' },
  ]
  for (const { patient, caseId, file, shown } of cases) {
    const id = await finalisedCase(patient, { caseId })
    await openFinal(id)
    assert.equal(await page.locator('[data-test=patient-view] .value.name').innerText(), shown.replace(/\s+/g, ' ').trim())
    const { name, text, request } = await createPdf()
    assert.match(name, file)
    assert.match(text, new RegExp(`Patient Name\\s+:\\s+${shown.replace(/\s+/g, '\\s+').replace(/[.<>/]/g, '\\$&')}`))
    assert.ok(!request.header.includes('<b>Ravi</b>'))
  }
  await openFinal(ravi, { untick: LIVER_PANEL })
})

test('the print copy: letterhead only with applyLetterheadToPrint, header height 150 as 100 mm, no stored script', async () => {
  const cases = [
    [{ headerHeight: 150, footerHeight: 12, applyLetterheadToPrint: true }, true, '100mm', '12mm'],
    [{ headerHeight: 'tall', footerHeight: 0, applyLetterheadToPrint: false }, false, '28mm', '0mm'],
  ]
  for (const [config, layer, header, footer] of cases) {
    letterhead(config)
    const copy = await printCopy()
    const image = /<img\b[^>]*class="print-letterhead-layer"[^>]*>/.exec(copy)?.[0] ?? ''
    assert.equal(image.includes('src="data:image/png;base64,'), layer, JSON.stringify(config))
    assert.ok(copy.includes(`--header-height: ${header}; --footer-height: ${footer}`), `${header} ${footer}`)
    assert.ok(copy.includes('Clinically'))
    assert.ok(!/onerror|<script|__injected/i.test(copy))
  }
  assert.equal(await page.evaluate(() => window.__injected), undefined)
})

test('the print copy on A4 leaves out the unticked panel and empty rows, with the letterhead behind', async () => {
  letterhead({ headerHeight: 40, footerHeight: 20, applyLetterheadToPrint: true })
  const html = await printCopy({ whole: true })
  // Printed as the print frame would be: a document of the page's origin, so that the page's
  // style sheets load as they do for the frame.
  const sheet = await browser.newPage()
  try {
    const address = new URL('/print-copy.html', host.url).href
    await sheet.route(address, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: html }))
    await sheet.goto(address)
    const file = path.join(artifactDir, 'reports', 'report-print-copy.pdf')
    mkdirSync(path.dirname(file), { recursive: true })
    await sheet.pdf({ path: file, preferCSSPageSize: true, printBackground: true })
    const text = execFileSync('/usr/bin/pdftotext', ['-layout', file, '-']).toString()
    assert.match(text, /Patient Name\s*:\s*Mr\. Ravi Kumar/)
    assert.match(text, /Haemoglobin\s+L\s+9\.1\s+g\/dL\s+13 - 17/)
    assert.match(text, /eGFR \(CKD Stage\)\s+L\s+\d+\.\d\d \(G2\)/)
    assert.match(text, /Dr\. Kavita Sharma\s+Dr\. Vikram Rao/)
    for (const absent of ['SGPT', 'Liver Panel', 'Lymphocytes', 'Print Ready', 'Sign Options', 'Select date']) assert.ok(!text.includes(absent), `${absent} in\n${text}`)
    const near = ([r, g, b], want) => Math.abs(r - want[0]) < 60 && Math.abs(g - want[1]) < 60 && Math.abs(b - want[2]) < 60
    assert.ok(near(pdfPixel(file, 3, 3), [255, 0, 0]), `letterhead at the top, got ${pdfPixel(file, 3, 3)}`)
    // 40 mm of letterhead above the patient box.
    const top = (wordBox(file, 'Patient').top / 72) * 25.4
    assert.ok(top > 40 && top < 50, `patient box at ${top} mm`)
    pdfPage(file, 'report-print-copy')

    // With page breaks between categories, each of the three printed categories starts a sheet.
    await page.getByText('Page Breaks Between Categories').click()
    const broken = await printCopy({ whole: true })
    await page.getByText('Page Breaks Between Categories').click()
    await sheet.route(address, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: broken }))
    await sheet.goto(address)
    await sheet.pdf({ path: file, preferCSSPageSize: true, printBackground: true })
    const pages = execFileSync('/usr/bin/pdftotext', ['-layout', file, '-']).toString().split('\f').filter((sheetText) => sheetText.trim())
    assert.deepEqual(
      pages.map((sheetText) => ['BIOCHEMISTRY', 'HAEMATOLOGY PRINT', 'NOTES PRINT'].filter((title) => new RegExp(`^\\s*${title}\\s*$`, 'm').test(sheetText))),
      [['BIOCHEMISTRY'], ['HAEMATOLOGY PRINT'], ['NOTES PRINT']],
    )
  } finally {
    await sheet.close()
  }
})

test('the print copy keeps a category heading with its first rows across a page foot', async () => {
  letterhead({ headerHeight: 40, footerHeight: 20, applyLetterheadToPrint: true })
  const copy = await printedCopy(browser, host.origin, await printCopy({ whole: true }), { shiftBefore: '.category-section:not(.no-print)' })
  try {
    assert.deepEqual(await copy.boxes(), [])
    const headings = await copy.page.evaluate(() => [...document.querySelectorAll('.category-title')].map((title) => title.textContent.trim()))
    // The last heading's foot, and where page 1's writing space ends (A4 less the footer band).
    const { bottom, foot } = await copy.page.evaluate(() => {
      const titles = [...document.querySelectorAll('.category-section:not(.no-print) .category-title')]
      const footer = document.querySelector('.page-footer-space')
      return { bottom: titles.at(-1).getBoundingClientRect().bottom, foot: (297 / 25.4) * 96 - (footer?.getBoundingClientRect().height ?? 0) }
    })
    // Walked down in 6 px steps from a row's height above the foot to just past it: somewhere
    // the heading fits and its first rows do not.
    const start = Math.floor(foot - bottom) - 72
    for (let shift = start; shift <= start + 84; shift += 6) {
      const pages = await copy.pages(shift)
      assert.ok(pages.length > 1, `shift ${shift}: ${pages.length} page`)
      assert.deepEqual(pagesEndingOnHeading(pages, headings), [], `shift ${shift}:\n${pages.join('\n----\n')}`)
    }
  } finally {
    await copy.close()
  }
})

test('the print copy\'s signature block follows the doctors and the display settings', async () => {
  letterhead({ headerHeight: 28, footerHeight: 20 })
  const images = path.join(data, 'images')
  mkdirSync(images, { recursive: true })
  const named = ['Dr. Kavita Sharma', 'MD Pathology', 'Dr. Vikram Rao', 'DCP, DNB']
  const cases = [
    { what: 'stored height 0', doctors: named, settings: { manualSignatureHeight: 0 }, spaces: ['50px', '50px'], lines: 2, images: 0 },
    { what: 'height 150, no line', doctors: named, settings: { manualSignatureHeight: 150, showManualSignatureLine: false }, spaces: ['150px', '150px'], lines: 0, images: 0 },
    { what: 'left image', doctors: named, leftImage: true, settings: { manualSignatureHeight: 30 }, spaces: ['30px'], lines: 1, images: 1 },
    { what: 'images off', doctors: named, leftImage: true, settings: { manualSignatureHeight: 30, showSignatureImages: false }, spaces: ['30px', '30px'], lines: 2, images: 0 },
    { what: 'right doctor hidden', doctors: named, settings: { manualSignatureHeight: 70, showRightDoctor: false }, spaces: ['70px'], lines: 1, images: 0 },
    { what: 'no doctor content', doctors: ['', '', '', ''], settings: {}, block: false },
    { what: 'signatures off', doctors: named, settings: { showDoctorSignatures: false }, block: false },
  ]
  for (const c of cases) {
    for (const key of ['showDoctorSignatures', 'showSignatureImages', 'showLeftDoctor', 'showRightDoctor', 'showManualSignatureLine']) {
      await setSetting(key, c.settings[key] ?? true)
    }
    await setSetting('manualSignatureHeight', c.settings.manualSignatureHeight ?? 70)
    await db.execute('UPDATE sign_doctor SET doc_name_1 = ?, doc_degree_1 = ?, doc_name_2 = ?, doc_degree_2 = ? WHERE sdno = 1', c.doctors)
    if (c.leftImage) writeFileSync(path.join(images, 'left_doc_sign.jpg'), await drawnImage(page, { width: 220, height: 110, type: 'image/jpeg' }))
    else rmSync(path.join(images, 'left_doc_sign.jpg'), { force: true })
    // The doctors and images are read with the case, as after the signatory dialog.
    await page.reload()
    await page.locator('[data-test=lab-report][data-loaded=true]').waitFor()
    await openFinal(ravi)
    const copy = await printCopy()
    const block = /<table[^>]*signature-table[\s\S]*?<\/table>/.exec(copy)?.[0]
    if (c.block === false) {
      assert.equal(block, undefined, c.what)
      continue
    }
    assert.ok(block, c.what)
    assert.deepEqual([...block.matchAll(/class="manual-signature-space"[^>]*style="height: (\d+px);?"/g)].map((m) => m[1]), c.spaces, c.what)
    assert.equal([...block.matchAll(/class="manual-signature-line"/g)].length, c.lines, c.what)
    assert.equal([...block.matchAll(/<img[^>]*src="data:image\/jpeg;base64,/g)].length, c.images, c.what)
  }
  await db.execute('UPDATE sign_doctor SET doc_name_1 = ?, doc_degree_1 = ?, doc_name_2 = ?, doc_degree_2 = ? WHERE sdno = 1', named)
})

test('the toolbar: each signature switch is stored at once; the signatory dialog\'s changes show when it closes', async () => {
  for (const key of ['showDoctorSignatures', 'showSignatureImages', 'showLeftDoctor', 'showRightDoctor', 'showManualSignatureLine']) await setSetting(key, true)
  await setSetting('manualSignatureHeight', 70)
  await page.reload()
  await page.locator('[data-test=lab-report][data-loaded=true]').waitFor()
  await openFinal(ravi)
  const block = page.locator('[data-test=signature-block]')
  await block.waitFor()

  await page.locator('[data-test=doctor-signatures]').click()
  await block.waitFor({ state: 'detached' })
  await storedAs('showDoctorSignatures', false)
  assert.equal(await page.locator('[data-test=sign-options]').isDisabled(), true)
  await page.locator('[data-test=doctor-signatures]').click()
  await block.waitFor()
  await storedAs('showDoctorSignatures', true)

  await page.locator('[data-test=sign-options]').click()
  const panel = page.locator('.el-popover', { hasText: 'Signature Display Options' })
  await panel.getByText('Left Doctor (Dr. Kavita Sharma)').waitFor()
  await panel.getByText('Right Doctor (Dr. Vikram Rao)').waitFor()
  await panel.getByText('Manual Signature Line').click()
  await block.locator('.manual-signature-line').first().waitFor({ state: 'detached' })
  await storedAs('showManualSignatureLine', false)
  await panel.getByText('Right Doctor (Dr. Vikram Rao)').click()
  await page.waitForFunction(() => !document.querySelector('[data-test=signature-block]')?.textContent.includes('Vikram'))
  await storedAs('showRightDoctor', false)
  await panel.getByText('Right Doctor (Dr. Vikram Rao)').click()
  await panel.getByText('Manual Signature Line').click()
  await block.locator('.manual-signature-line').nth(1).waitFor()

  await panel.getByRole('button', { name: 'Edit Doctor Name & Qualification' }).click()
  const dialog = page.locator('.el-dialog', { hasText: 'Authorized Signatory & Doctor Setup' })
  await page.waitForFunction(() =>
    [...document.querySelectorAll('.el-dialog input')].some((input) => input.value === 'Dr. Kavita Sharma'),
  )
  await screenshot(page, 'report-signatory-dialog', { folder: 'reports' })
  await db.execute("UPDATE sign_doctor SET doc_name_2 = 'Dr. Meera Iyer' WHERE sdno = 1")
  await page.keyboard.press('Escape')
  await dialog.waitFor({ state: 'hidden' })
  await block.getByText('Dr. Meera Iyer').waitFor()
  await db.execute("UPDATE sign_doctor SET doc_name_2 = 'Dr. Vikram Rao' WHERE sdno = 1")
})

test('a host without a browser: "PDF creation failed: " and the shell\'s text, and no file', async () => {
  const home = newHome()
  const empty = path.join(home, 'no-browsers')
  mkdirSync(empty)
  const folder = path.join(home, 'Downloads')
  mkdirSync(folder)
  writeFileSync(path.join(home, 'config', 'user-dirs.dirs'), `XDG_DOWNLOAD_DIR="${folder}"\n`)
  const bare = await startHost(home, { env: { PATH: empty, CHROME: '' } })
  const other = await browser.newPage({ viewport: { width: 1400, height: 900 } })
  let otherLab
  try {
    await signInPage(other, bare.url)
    otherLab = await laboratory(bare)
    await signInAs(other, ADMIN.username, ADMIN.password())
    const id = await reportCase(otherLab, { patient: { first_name: 'Ravi', last_name: 'Kumar', sex: 'Male', years: 50 }, rates: [CREATININE], reportDate: 1 })
    await other.evaluate(() => (window.location.hash = '#/SetupPage'))
    await storeCall(other, 'setReportFinal', true)
    await storeCall(other, 'setCaseID', id)
    await openReport(other, id)
    await other.getByRole('button', { name: 'Create PDF' }).click()
    const toast = other.locator('.el-message--error', { hasText: 'PDF creation failed: ' })
    await toast.waitFor()
    assert.match(await toast.innerText(), /^PDF creation failed: Failed to \S/)
    assert.deepEqual(readdirSync(folder), [])
  } finally {
    await other.close()
    await closeRoad({ lab: otherLab, host: bare })
  }
})

test('a test whose parameter has no unit is entered, finalised and printed with its value', async () => {
  // A new single-parameter test saved untouched stores its unit as NULL.
  const BLEEDING = 90406
  await runAll(db, [
    "INSERT INTO tests (testid, test_name, test_type, catid, interpretation) VALUES (90505, 'BLEEDING TIME', 'single-parameter', 90922, '')",
    `INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result) VALUES (${BLEEDING}, 90505, 1, 'Bleeding Time', NULL, 'numeric', '', '')`,
    "INSERT INTO rate (rateid, rate_test_name, rate, lab_type) VALUES (90604, 'Bleeding Time', 150, 'lab')",
    'INSERT INTO rate_test (rateid, testid) VALUES (90604, 90505)',
  ])
  const caseId = await reportCase(lab, { patient: { title: 'Mr.', first_name: 'Ravi', last_name: 'Kumar', sex: 'Male', years: 50 }, rates: [90604] })
  await storeCall(page, 'setReportFinal', false)
  await storeCall(page, 'setCaseID', caseId)
  await openReport(page, caseId)
  await paramRow(page, BLEEDING).locator('input').fill('3.5')
  await page.getByRole('button', { name: 'Final' }).click()
  await page.getByRole('button', { name: 'Enter Results' }).waitFor()
  const saved = await waitUntil(() => db.select('SELECT result_value FROM result WHERE case_id = ? AND paramid = ?', [caseId, BLEEDING]), (rows) => rows.length === 1, 'the saved value')
  assert.equal(saved[0].result_value, '3.5')
  await openFinal(caseId)
  assert.deepEqual((await paramRow(page, BLEEDING).locator('td').allInnerTexts()).map((t) => t.trim()), ['Bleeding Time', '', '3.5', '', ''])
  const { text } = await createPdf()
  assert.match(text, /Bleeding Time\s+3\.5/)
})
