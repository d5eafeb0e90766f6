// The ultrasound and X-ray reports in the running page: the template library, the case search,
// the report page (fields, Final, signature, report date, failures) and its PDF and print.
import assert from 'node:assert/strict'
import { execFileSync } from 'node:child_process'
import { mkdirSync, readdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, describe, test } from 'node:test'
import { addUser, artifactDir, catchPrints, closeRoad, createPdfPressedTwice, fitsAt1280, forgetToasts, laboratory, launchBrowser, newToasts, pageIdle, printedCopy, screenshot, signInAs, signOut, sqlStatements, waitForToast, waitUntil } from '../support.mjs'
import { drawnImage, open, signedInAdmin } from '../letterhead/letterhead-support.mjs'
import { storeValue } from '../reports/report-support.mjs'

let browser, host, page, db, lab, data, downloads
const fixture = {}
const shot = async (name) => {
  await pageIdle(page)
  return screenshot(page, name, { folder: 'templates' })
}
const dialogs = []

const USG_COPY =
  '<h3 style="text-align:center">USG WHOLE ABDOMEN</h3><p><strong>Technique:</strong> <input type="text" value="Transabdominal"></p>' +
  '<table><tbody><tr><td><strong>Liver</strong></td><td><textarea>Normal in size.</textarea></td></tr>' +
  '<tr><td><strong>Spleen size</strong></td><td><input type="text" value="" placeholder="cm"></td></tr></tbody></table>'

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, data, downloads } = await signedInAdmin(browser))
  lab = await laboratory(host)
  page.on('dialog', (dialog) => {
    dialogs.push(dialog.message())
    void dialog.dismiss()
  })
  const day = 86_400_000
  const patient = await lab.addPatient({ title: 'Mrs.', first_name: 'Anita', last_name: 'Verma', sex: 'Female', years: 42, mobile: '9000000001' })
  const referrer = await lab.addReferrer({ first: 'Kiran', last: 'Shah', active: 1 })
  const rate = (name, labType) => lab.addRate({ name, price: 700, labType })
  fixture.usgA = await rate('USG WHOLE ABDOMEN', 'usg')
  // Its case copy starts as its library template, whose fields alone take what is typed.
  const [, usgTemplate] = await db.execute("INSERT INTO template (name, report_title, template_type, report_content) VALUES ('Whole Abdomen', 'USG WHOLE ABDOMEN', 'usg', ?)", [USG_COPY])
  await db.execute('INSERT INTO rate_template (rateid, template_id) VALUES (?, ?)', [fixture.usgA, usgTemplate])
  fixture.usgB = await rate('USG PELVIS, TVS', 'usg')
  const [xray] = await db.select("SELECT rt.rateid, t.name, t.report_content FROM template t INNER JOIN rate_template rt ON rt.template_id = t.template_id WHERE t.template_type = 'xray' ORDER BY t.template_id LIMIT 1")
  fixture.xray = xray.rateid
  fixture.xrayName = xray.name
  const cbc = await rate('CBC', 'lab')
  const newCase = (date, items) => lab.addCase({ patient, referrer, date, items, status: 'no due' })
  fixture.caseId = await newCase(Date.now() - 2 * day, [fixture.usgA, fixture.usgB, fixture.xray])
  fixture.labCase = await newCase(Date.now() - day, [cbc])
  await lab.saveReportCopy(fixture.caseId, fixture.usgA, USG_COPY)
  await lab.saveReportCopy(fixture.caseId, fixture.xray, xray.report_content)
  // The second ultrasound item has no copy row (a case stored before copies were kept): Final inserts one.
  await db.execute('DELETE FROM result_template WHERE case_id = ? AND rateid = ?', [fixture.caseId, fixture.usgB])
  fixture.imageId = 4_242_424_242
  mkdirSync(path.join(data, 'signatures'), { recursive: true })
  writeFileSync(path.join(data, 'signatures', `${fixture.imageId}.png`), await drawnImage(page, { width: 200, height: 60, type: 'image/png' }))
  await db.execute("INSERT INTO usgxraysignature (signedby, signaturetext, signatureimageid, labtype) VALUES ('Dr. Meera <Rao>', 'MD Radiology', ?, 'usg')", [fixture.imageId])
})

after(() => closeRoad({ lab, db, browser, host }))

const dialog = () => page.locator('.el-dialog:visible')
const copyOf = (rateid) => db.select('SELECT result_template FROM result_template WHERE case_id = ? AND rateid = ?', [fixture.caseId, rateid])
const reportDate = async () => (await db.select('SELECT report_date FROM case_table WHERE case_id = ?', [fixture.caseId]))[0].report_date

describe('the template library', () => {
  async function fillEditor({ name, title = 'USG ABDOMEN', fee, min, max }) {
    await dialog().getByPlaceholder('Enter template name').fill(name)
    await dialog().getByPlaceholder('Enter report title').fill(title)
    if (fee !== undefined) await dialog().locator('[data-test=fee] input').fill(String(fee))
    if (min !== undefined) await dialog().locator('[data-test=min-age] input').fill(String(min))
    if (max !== undefined) await dialog().locator('[data-test=max-age] input').fill(String(max))
    await dialog().locator('.jodit-wysiwyg').click()
    await page.keyboard.type('Liver: normal.')
  }
  const newTemplate = async () => {
    await page.getByRole('button', { name: 'New Template' }).click()
    await dialog().getByText('Create New USG Report Template').waitFor()
  }

  test('a new template is saved with its rate, refused twice, and checked', async () => {
    await open(page, '/templates/usg', 'USG Report Templates')
    await newTemplate()
    await fillEditor({ name: '  Abdomen ', fee: 500 })
    await shot('template-editor')
    await fitsAt1280(page, 'template-editor', ['.el-dialog .buttons .el-button--primary'], '.el-dialog')
    await dialog().getByRole('button', { name: 'Save Template' }).click()
    await waitForToast(page, 'USG template created')
    await page.locator('.el-table__row', { hasText: 'Abdomen' }).first().waitFor()
    const [row] = await db.select("SELECT t.*, r.rate, r.lab_type, r.lab_id, r.rate_test_name FROM template t JOIN rate_template rt ON rt.template_id = t.template_id JOIN rate r ON r.rateid = rt.rateid WHERE t.name = 'Abdomen'")
    assert.deepEqual([row.template_type, row.rate, row.lab_type, row.lab_id, row.rate_test_name, row.sex], ['usg', 500, 'usg', 1, 'Abdomen', 'Both'])
    // The department's rate list (the active scope's rates of lab type usg) holds it.
    const listed = await db.select("SELECT rate_test_name FROM rate WHERE lab_type = 'usg' AND (lab_id = 1 OR lab_id IS NULL OR lab_id = 0)")
    assert.ok(listed.some((r) => r.rate_test_name === 'Abdomen'))
    await shot('template-library')
    await fitsAt1280(page, 'template-library')

    await newTemplate()
    await fillEditor({ name: 'Abdomen', fee: 500 })
    await dialog().getByRole('button', { name: 'Save Template' }).click()
    await waitForToast(page, 'Template "Abdomen" already exists')
    // An empty fee and a negative one (never clamped to 0) are refused alike.
    for (const [name, fee] of [['Abdomen', ''], ['Pelvis', '-5']]) {
      await dialog().getByPlaceholder('Enter template name').fill(name)
      await dialog().locator('[data-test=fee] input').fill(fee)
      await dialog().getByRole('button', { name: 'Save Template' }).click()
      await waitForToast(page, 'Valid fee is required')
    }
    await fillEditor({ name: 'Kidneys', fee: 300, min: 10, max: 5 })
    await dialog().getByRole('button', { name: 'Save Template' }).click()
    await waitForToast(page, 'Minimum age cannot be greater than maximum age')
    assert.equal((await db.select("SELECT COUNT(*) AS n FROM template WHERE name IN ('Abdomen', 'Kidneys', 'Pelvis')"))[0].n, 1)
    assert.equal((await db.select("SELECT COUNT(*) AS n FROM rate WHERE rate_test_name = 'Pelvis'"))[0].n, 0)
    await dialog().getByRole('button', { name: 'Cancel' }).click()
    await page.locator('.el-dialog').first().waitFor({ state: 'hidden' })
  })

  test('a template stores the text typed up to the Save press', async () => {
    await newTemplate()
    await dialog().getByPlaceholder('Enter template name').fill('Thyroid')
    await dialog().getByPlaceholder('Enter report title').fill('USG THYROID')
    await dialog().locator('[data-test=fee] input').fill('400')
    await dialog().locator('.jodit-wysiwyg').click()
    await page.keyboard.type('Thyroid: norm')
    // The last keystrokes and the Save press in one task: no delay of the editor can hide a lag.
    await dialog().evaluate((box) => {
      document.execCommand('insertText', false, 'al.')
      ;[...box.querySelectorAll('button')].find((button) => button.textContent.trim() === 'Save Template').click()
    })
    await waitForToast(page, 'USG template created')
    const [row] = await db.select("SELECT report_content FROM template WHERE name = 'Thyroid'")
    assert.match(row.report_content, /Thyroid: normal\./)
  })

  test('Duplicate opens the copy in the editor', async () => {
    await page.locator('.el-table__row', { hasText: 'Abdomen' }).first().getByRole('button', { name: 'Duplicate' }).click()
    await waitForToast(page, 'Template duplicated successfully')
    await dialog().getByText('Edit USG Report Template').first().waitFor()
    await page.waitForFunction(() => document.querySelector('.el-dialog input[placeholder="Enter template name"]')?.value === 'Abdomen (Copy)')
    assert.equal(await dialog().locator('[data-test=fee] input').inputValue(), '500')
    await dialog().getByRole('button', { name: 'Cancel' }).click()
    await page.locator('.el-table__row', { hasText: 'Abdomen (Copy)' }).waitFor()
  })

  test('the X-ray search matches report titles', async () => {
    await open(page, '/templates/xray', 'XRAY Report Templates')
    await page.getByPlaceholder('Search XRAY templates by name or title...').fill('chest')
    await page.locator('.el-table__row', { hasText: 'X-RAY CHEST PA VIEW' }).first().waitFor()
    const rows = await page.locator('.el-table__body-wrapper .el-table__row').allInnerTexts()
    assert.ok(rows.length > 0 && rows.every((text) => /chest/i.test(text)))
    assert.equal(await page.locator('[data-test=template-count]').innerText(), `${rows.length} Templates`)
    await page.getByRole('button', { name: `Active (${rows.length})` }).waitFor()
    await page.getByRole('button', { name: 'Archived (0)' }).waitFor()
  })

  test('a library longer than 25 templates is drawn whole, numbered in order', async () => {
    await open(page, '/templates/usg', 'USG Report Templates')
    for (let n = 1; n <= 25; n++) {
      await db.execute("INSERT INTO template (name, report_title, template_type) VALUES (?, 'X-RAY VIEW', 'xray')", [`Zz View ${String(n).padStart(2, '0')}`])
    }
    const [{ n: total }] = await db.select("SELECT COUNT(*) AS n FROM template WHERE template_type = 'xray'")
    await open(page, '/templates/xray', 'XRAY Report Templates')
    await page.locator('.el-table__row', { hasText: 'Zz View 25' }).waitFor()
    const rows = page.locator('.el-table__body-wrapper .el-table__row')
    assert.equal(await rows.count(), total)
    assert.equal(await page.locator('[data-test=pager]').count(), 0)
    assert.equal(await page.locator('[data-test=template-count]').innerText(), `${total} Templates`)
    // Sorted by name, the added views come last.
    assert.match(await rows.last().innerText(), new RegExp(`^${total}\\s+#\\d+\\s+Zz View 25`))
  })
})

describe('the template case search', () => {
  test('lists the case with one button per item of the department, never the lab-only case', async () => {
    await open(page, '/searchcasestemplates/usg', 'Search USG Cases')
    const row = page.locator('[data-test=template-cases] .list-table-row', { hasText: `#${fixture.caseId}` })
    await row.first().waitFor()
    await pageIdle(page)
    assert.deepEqual(await row.first().locator('[data-test=edit-report]').allInnerTexts().then((t) => t.map((s) => s.trim())), ['USG WHOLE ABDOMEN', 'USG PELVIS, TVS'])
    assert.equal(await page.locator('[data-test=template-cases]').getByText(`#${fixture.labCase}`).count(), 0)
    await shot('case-search')
    await fitsAt1280(page, 'template-case-search')
    await open(page, '/searchcasestemplates/xray', 'Search XRAY Cases')
    await page.locator('[data-test=template-cases] [data-test=edit-report]', { hasText: fixture.xrayName }).first().waitFor()
    await pageIdle(page)
    assert.equal(await page.locator('[data-test=template-cases] [data-test=edit-report]').count(), 1)
    assert.equal(await page.locator('[data-test=template-cases]').getByText(`#${fixture.labCase}`).count(), 0)
  })
})

describe('the report page', () => {
  async function openReport(type, name) {
    await open(page, `/searchcasestemplates/${type}`, `Search ${type.toUpperCase()} Cases`)
    await pageIdle(page)
    await page.locator('[data-test=template-cases] [data-test=edit-report]', { hasText: name }).first().click()
    await page.getByText(`Reg no. ${fixture.caseId}`).waitFor()
    await page.getByRole('button', { name: 'Final' }).waitFor()
  }
  const final = async () => {
    await forgetToasts(page)
    await page.getByRole('button', { name: 'Final' }).click()
  }

  // The copy and the first report date are one write: the date failing leaves neither.
  test('a Final whose report date fails keeps the stored copy, writes no date and stays in entry mode', async () => {
    const before = await copyOf(fixture.usgA)
    assert.equal(await reportDate(), null)
    await openReport('usg', 'USG WHOLE ABDOMEN')
    await page.locator('[data-test=report-entry] input[placeholder=cm]').fill('9.9')
    const refuseDate = async (route) => {
      const call = JSON.parse(route.request().postData() || '{}')
      // A transaction's statements travel together in one batch call.
      if (sqlStatements(call).some((s) => s.cmd === 'plugin:sql|execute' && s.query.startsWith('UPDATE case_table SET report_date'))) {
        return route.fulfill({ json: { ok: false, error: 'date refused by the test' } })
      }
      return route.continue()
    }
    await page.route('**/invoke', refuseDate)
    try {
      await final()
      await waitForToast(page, 'The report could not be saved: date refused by the test')
    } finally {
      await page.unroute('**/invoke', refuseDate)
    }
    assert.deepEqual(await copyOf(fixture.usgA), before)
    assert.equal(await reportDate(), null)
    assert.equal(await storeValue(page, 'getReportFinal'), false)
    await page.locator('[data-test=report-entry]').waitFor()
  })

  test('typing and Final store the copy once, with the report date set once', async () => {
    assert.equal(await reportDate(), null)
    await openReport('usg', 'USG WHOLE ABDOMEN')
    await page.locator('[data-test=patient-view]').getByText('Mrs. Anita Verma').waitFor()
    const entry = page.locator('[data-test=report-entry]')
    await entry.locator('textarea.technique-textarea').fill('Transabdominal\nfasting 6 hours')
    await entry.locator('input[placeholder=cm]').fill('11.2')
    await entry.locator('textarea:not(.technique-textarea)').fill('Liver enlarged, 16 cm.')
    await shot('report-entry')
    await final()
    await waitForToast(page, 'Report saved successfully!')
    await page.locator('[data-test=report-final]').waitFor()
    assert.deepEqual((await newToasts(page)).filter((t) => t.includes('Report saved')), [])
    const stored = await copyOf(fixture.usgA)
    assert.equal(stored.length, 1)
    assert.match(stored[0].result_template, /<textarea[^>]*class="technique-textarea"[^>]*>Transabdominal\nfasting 6 hours<\/textarea>/)
    assert.match(stored[0].result_template, /value="11.2"/)
    const first = await reportDate()
    assert.ok(Number(first) > Date.now() - 600_000)
    const finalView = page.locator('[data-test=report-final]')
    assert.equal(await finalView.locator('.final-text-value').first().innerText(), 'Transabdominal\nfasting 6 hours')
    await finalView.locator('.signature-table img[alt=Signature]').waitFor()
    assert.match(await finalView.locator('.signature-table').innerText(), /Dr\. Meera <Rao>\s+MD Radiology/)
    await shot('report-final')

    await page.getByRole('button', { name: 'Enter Results' }).click()
    await entry.locator('input[placeholder=cm]').fill('12.5')
    await final()
    await waitForToast(page, 'Report saved successfully!')
    assert.match((await copyOf(fixture.usgA))[0].result_template, /value="12.5"/)
    assert.equal(await reportDate(), first)
  })

  test('Create PDF saves the report in Downloads', async () => {
    await forgetToasts(page)
    await page.getByRole('button', { name: 'Create PDF' }).click()
    await waitForToast(page, 'PDF generated successfully!')
    const [file] = await waitUntil(() => readdirSync(downloads).filter((name) => name.endsWith('.pdf')), (names) => names.length === 1, 'a PDF in Downloads')
    assert.match(file, /^[A-Za-z0-9_]+_[A-Za-z0-9_-]+_\d{6}\.pdf$/)
    assert.ok(file.startsWith(`Anita_${fixture.caseId}_`))
    const pdf = path.join(downloads, file)
    const text = execFileSync('/usr/bin/pdftotext', ['-layout', pdf, '-']).toString()
    assert.match(text, /Transabdominal\s*\n\s*fasting 6 hours/)
    for (const wanted of ['Mrs. Anita Verma', 'Liver enlarged, 16 cm.', 'Dr. Meera <Rao>', 'MD Radiology', '12.5']) assert.ok(text.includes(wanted), `${wanted} in\n${text}`)
    const folder = path.join(artifactDir, 'templates')
    execFileSync('/usr/bin/pdftoppm', ['-r', '60', '-f', '1', '-l', '1', '-png', '-singlefile', pdf, path.join(folder, 'report-pdf-page1')])
  })

  test('Create PDF pressed twice quickly makes one PDF with a spinner in between; its toast names the file and stays', async () => {
    await createPdfPressedTwice(page, 'createpdftemplate', downloads, () => shot('pdf-toast'))
  })

  test('the print style carries the letterhead only while it is to be printed', async () => {
    await catchPrints(page)
    const folder = path.join(data, 'bgimage')
    mkdirSync(folder, { recursive: true })
    writeFileSync(path.join(folder, 'bg_letterpad.png'), await drawnImage(page, { width: 100, height: 140, type: 'image/png' }))
    for (const [apply, expected] of [[true, true], [false, false]]) {
      writeFileSync(path.join(folder, 'letterhead_config.json'), JSON.stringify({ headerHeight: 35, footerHeight: 18, applyLetterheadToPrint: apply }))
      const count = await page.evaluate(() => window.__printed.length)
      await page.getByRole('button', { name: 'Print' }).click()
      await page.waitForFunction((n) => window.__printed.length > n, count)
      const printed = await page.evaluate(() => window.__printed.at(-1))
      assert.equal(/url\("data:image\/png;base64,/.test(printed), expected)
      assert.match(printed, /--header-height: 35mm; --footer-height: 18mm/)
      assert.match(printed, /id="print-root"/)
    }
    // On paper nothing of the report is a scroll box, which would be cut at its edge.
    const copy = await printedCopy(browser, host.origin, await page.evaluate(() => window.__printed.at(-1)))
    try {
      assert.deepEqual(await copy.boxes(), [])
    } finally {
      await copy.close()
    }
  })

  test('an item without a copy row gets one; without an image the hand-signature space is used', async () => {
    await db.execute("UPDATE usgxraysignature SET signatureimageid = NULL WHERE labtype = 'usg'")
    await openReport('usg', 'USG PELVIS, TVS')
    await page.locator('[data-test=report-entry]').getByText('No template data found').waitFor()
    await final()
    await waitForToast(page, 'Report saved successfully!')
    assert.deepEqual(await copyOf(fixture.usgB), [{ result_template: '<p>No template data found</p>' }])
    const block = page.locator('[data-test=report-final] .signature-table')
    await block.locator('.manual-signature-space .manual-signature-line').waitFor()
    assert.equal(await block.locator('img').count(), 0)
  })

  test('a copy that cannot be read is never overwritten', async () => {
    const before = await copyOf(fixture.xray)
    await db.execute('ALTER TABLE result_template RENAME TO result_template_away')
    try {
      await openReport('xray', fixture.xrayName)
      await page.locator('[data-test=report-entry]').getByText('Error loading template').waitFor()
      await final()
      await waitForToast(page, 'The report could not be saved: ')
      await page.getByRole('button', { name: 'Final' }).waitFor()
    } finally {
      await db.execute('ALTER TABLE result_template_away RENAME TO result_template')
    }
    assert.deepEqual(await copyOf(fixture.xray), before)
  })

  test('an X-ray report has no signature block without a signature row, and typed markup stays text', async () => {
    await openReport('xray', fixture.xrayName)
    const typed = '"><img src=x onerror=alert(1)>'
    await page.locator('[data-test=report-entry] textarea.technique-textarea').fill(typed)
    await final()
    await waitForToast(page, 'Report saved successfully!')
    const finalView = page.locator('[data-test=report-final]')
    assert.equal(await finalView.locator('.final-text-value').first().innerText(), typed)
    assert.equal(await finalView.locator('img').count(), 0)
    assert.equal(await finalView.locator('.signature-table').count(), 0)
    const stored = (await copyOf(fixture.xray))[0].result_template
    const back = await page.evaluate((html) => {
      const box = document.createElement('div')
      box.innerHTML = html
      return { images: box.querySelectorAll('img').length, technique: box.querySelector('textarea.technique-textarea')?.value }
    }, stored)
    assert.deepEqual(back, { images: 0, technique: typed })
    await page.getByRole('button', { name: 'Enter Results' }).click()
    assert.equal(await page.locator('[data-test=report-entry] textarea.technique-textarea').inputValue(), typed)
    assert.deepEqual(dialogs, [])
  })
})

test('an employee without can_edit_templates is refused the library', async () => {
  await addUser(db, { username: 'typist', password: 'typist-pass-1', permissions: { can_edit_rates: true } })
  await signOut(page)
  await signInAs(page, 'typist', 'typist-pass-1')
  await forgetToasts(page)
  await page.evaluate(() => (window.location.hash = '#/templates/usg'))
  await waitForToast(page, 'Access denied: Administrator privileges required.')
  await page.waitForFunction(() => window.location.hash === '#/')
})
