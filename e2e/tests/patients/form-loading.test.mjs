// Every editor that fills itself from the database after it opens takes no typing until it is
// filled: the road holds back the record's read, sees the field closed, lets the read go and
// sees the record in a field that now takes typing and keeps it.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, holdCalls, keepFailureEvidence, launchBrowser, pageIdle, screenshot, signInAs } from '../support.mjs'
import { addPatient, openPatientProfile, openRoute, patientHost } from './patients-support.mjs'

let browser, host, page, db, lab
keepFailureEvidence('form-loading', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await patientHost(browser))
  await signInAs(page, ADMIN.username, ADMIN.password())
})

after(() => closeRoad({ lab, db, browser, host }))

// Opens `route` afresh from the dashboard and waits for `shown`.
async function fresh(route, shown) {
  await openRoute(page, '/')
  await page.locator('[data-test=dashboard]').waitFor()
  await openRoute(page, route)
  await page.locator(shown).first().waitFor()
  await pageIdle(page)
}

// Each editor: what it edits, the read that fills it, how it is opened (answers the click that
// opens it), the form's loaded mark, one field with its stored value, and what is typed.
const editors = [
  {
    name: 'the panel editor',
    arrange: () => lab.addTestPanel({ name: 'Held Panel', fee: 650 }),
    read: /FROM panel LEFT JOIN panel_test/,
    async opener() {
      await fresh('/ShowAllPanel', '[data-test=panel-list]')
      await page.locator('input[data-test=panel-search]').fill('Held Panel')
      return () => page.locator('[data-test=panel-table] tr', { hasText: 'Held Panel' }).locator('[data-test=edit-panel]').click()
    },
    ready: '[data-test=panel-editor] .el-form[data-ready=true]',
    field: '[data-test=panel-editor] input[data-test=panel-fee]',
    richText: '[data-test=panel-interpretation] .jodit-wysiwyg',
    stored: '650',
    typed: '700',
  },
  {
    name: 'the package editor',
    arrange: () => lab.addTestPackage({ name: 'Held Package', fee: 1499 }),
    read: /FROM package INNER JOIN rate_package/,
    async opener() {
      await fresh('/Packages', '[data-test=package-list]')
      await page.locator('input[data-test=package-search]').fill('Held Package')
      return () => page.locator('[data-test=package-table] tr', { hasText: 'Held Package' }).locator('[data-test=edit-package]').click()
    },
    ready: '[data-test=package-editor] .el-form[data-ready=true]',
    field: '[data-test=package-editor] input[data-test=package-fee]',
    stored: '1499',
    typed: '1599',
  },
  {
    name: 'the referrer form',
    arrange: () => lab.addReferrer({ first: 'Heldref', last: 'Rao' }),
    read: /FROM referrer WHERE referrer_id = \?/,
    async opener() {
      await fresh('/referrer', '[data-test=referrer-table]')
      await page.locator('input[data-test=ref-first]').fill('Heldref')
      await page.keyboard.press('Enter')
      const row = page.locator('[data-test=referrer-table] .el-table__body tr', { hasText: 'Heldref' })
      await row.waitFor()
      return () => row.getByRole('button', { name: 'Edit' }).click()
    },
    ready: '[data-test=referrer-form][data-loaded=true]',
    field: '[data-test=referrer-form] input[data-test=referrer-last-name]',
    stored: 'Rao',
    typed: 'Rao-Kumar',
  },
  {
    name: 'the patient form',
    arrange: () => addPatient(lab, { first_name: 'Heldpat', last_name: 'Verma' }),
    read: /FROM patient WHERE patient_id = \?/,
    async opener(id) {
      await fresh('/', '[data-test=dashboard]')
      await openPatientProfile(page, id)
      return () => page.locator('[data-test=header-edit]').click()
    },
    ready: '[data-test=patient-form][data-loaded=true]',
    field: '[data-test=patient-form] input[data-test=patient-last-name]',
    stored: 'Verma',
    typed: 'Varma',
  },
  {
    name: 'the centre form',
    arrange: () => db.execute("UPDATE centre SET centre_name = 'Held Diagnostics' WHERE centre_number = 1"),
    read: /FROM centre WHERE centre_number = 1/,
    async opener() {
      await fresh('/', '[data-test=dashboard]')
      return () => openRoute(page, '/Centre')
    },
    ready: '.centre-page .el-form[data-ready=true]',
    field: '.centre-page .el-form-item:has(label:text-is("Centre Name")) input',
    stored: 'Held Diagnostics',
    typed: 'Held Diagnostics Lab',
  },
  {
    name: 'the template editor',
    arrange: () => lab.addReportTemplate({ name: 'Held Template', fee: 900, content: '<p>Liver: normal.</p>' }),
    read: /FROM template t INNER JOIN rate_template/,
    async opener() {
      await fresh('/templates/usg', '[data-test=template-count]')
      const row = page.locator('.el-table__body tr', { hasText: 'Held Template' }).first()
      await row.waitFor()
      return () => row.getByRole('button', { name: 'Edit' }).click()
    },
    ready: '.template-editor .el-form[data-ready=true]',
    field: '.template-editor input[placeholder="Enter template name"]',
    richText: '.template-editor .jodit-wysiwyg',
    stored: 'Held Template',
    typed: 'Held Template 2',
  },
]

for (const editor of editors) {
  test(`${editor.name} takes no typing until its record is in, then keeps what is typed`, async () => {
    const made = await editor.arrange()
    const open = await editor.opener(made)
    const held = await holdCalls(page, editor.read)
    let closed
    try {
      await open()
      await held.seen
      const field = page.locator(editor.field)
      await field.waitFor()
      closed = { field: await field.isDisabled() }
      if (editor.richText) closed.richText = await page.locator(editor.richText).getAttribute('contenteditable')
    } finally {
      await held.release()
    }
    // A read-only rich-text editor has no contenteditable at all.
    assert.deepEqual(closed, { field: true, ...(editor.richText ? { richText: null } : {}) }, 'a field took typing while its record was loading')

    await page.locator(editor.ready).waitFor()
    const field = page.locator(editor.field)
    assert.equal(await field.inputValue(), editor.stored)
    if (editor.richText) assert.equal(await page.locator(editor.richText).getAttribute('contenteditable'), 'true')
    await field.fill(editor.typed)
    await pageIdle(page)
    assert.equal(await field.inputValue(), editor.typed)
    await screenshot(page, `loaded-${editor.name.replace(/\W+/g, '-')}`, { folder: 'form-loading', fullPage: false })
  })
}
