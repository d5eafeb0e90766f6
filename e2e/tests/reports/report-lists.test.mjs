// Today's reports and report search over a small fixture: the day's bounds, the report status,
// counts and income, the quick search and filters, paging, the row actions and the presets.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, fitsAt1280, keepFailureEvidence, laboratory, launchBrowser, openChooser, openMenu, pageIdle, screenshot } from '../support.mjs'
import { signedInAdmin } from '../letterhead/letterhead-support.mjs'

let browser, host, page, db, lab
const DAY = 86_400_000
const today = new Date(new Date().setHours(0, 0, 0, 0)).getTime()
const yesterday = new Date(today - DAY / 2).setHours(0, 0, 0, 0)
const tomorrow = new Date(today + DAY * 1.5).setHours(0, 0, 0, 0)
const guard = keepFailureEvidence('report-lists', () => page)

before(guard('arrange', async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInAdmin(browser))
  lab = await laboratory(host)
  const rate = (name, labType) => lab.addRate({ name, price: 100, labType })
  const cbc = await rate('CBC', 'lab')
  const lft = await rate('LFT', 'lab')
  const usg = await rate('USG Abdomen', 'usg')
  await lab.addReferrer({ id: 60, title: '', first: 'Meera', last: 'Shah' })
  await lab.addReferrer({ id: 61, title: 'Prof.', first: '', last: 'Nair', degree: '' })
  await lab.addPatient({ patient_id: 700, title: 'Mr.', first_name: 'Ravi', last_name: 'Kumar', years: 40 })
  await lab.addPatient({ patient_id: 701, title: '', first_name: 'Asha', last_name: 'Rao', sex: '', years: 0, days: 9 })
  const add = (id, date, items, { status = 'due', reported, patient = 700, ref = 60, paid = 0 } = {}) =>
    lab.addCase({ id, patient, referrer: ref, date, items, money: [['lab', paid, 0]], status, reportDate: reported })
  await add(112, today + DAY - 1, [cbc, lft], { paid: 300 })
  await add(1203, today, [cbc], { status: 'cancelled', paid: 200 })
  await add(1204, today + 3_600_000, [usg], { paid: 999 })
  await add(1205, today + 7_200_000, [cbc], { status: 'no due', reported: today + 9_000_000, patient: 701, ref: 61, paid: 150 })
  await add(1206, tomorrow, [cbc])
  for (let i = 0; i < 26; i += 1) await add(2000 + i, yesterday + 3_600_000 + i * 60_000, [lft], { patient: 701, paid: 10 })
  const pay = (at, kind, amount) => lab.addCasePayment(112, { at, kind, amount })
  await pay(today + 3_600_000, 'income', 2000)
  await pay(today + 7_200_000, 'refund', 2500)
  await pay(yesterday + DAY - 500, 'income', 700)
}))

after(() => closeRoad({ lab, db, browser, host }))

const store = () => page.evaluate(() => {
  const state = document.querySelector('#app').__vue_app__.config.globalProperties.$pinia.state.value.main
  return { caseID: state.caseID, reportFinal: state.reportFinal }
})
const regNumbers = () => page.locator('[data-test=lab-cases] tbody .reg').allInnerTexts()
const card = (name) => page.locator(`[data-test=card-${name}] strong`).innerText()

const shot = (name) => screenshot(page, name, { folder: 'reports' })

async function openPage(hash, title) {
  await page.evaluate((h) => (window.location.hash = h), hash)
  await page.getByText(title).first().waitFor()
  await pageIdle(page)
}

test("today's reports: the day's lab cases, status, counts, income and search", async () => {
  await openPage('#/LabReport', "Today's Lab Reports")
  await page.locator('[data-test=lab-cases] .reg').first().waitFor()
  assert.deepEqual(await regNumbers(), ['#1205', '#1203', '#112'])
  assert.deepEqual(await page.locator('[data-test=lab-cases] tbody [data-test=status]').allInnerTexts(), [
    'Completed', 'Cancelled', 'Pending Entry',
  ])
  // A cancelled case takes no results: it is only viewed.
  assert.deepEqual(await page.locator('[data-test=lab-cases] tbody [data-test=enter]').allInnerTexts(), ['Edit', 'Enter'])
  assert.deepEqual([await card('total'), await card('pending'), await card('completed'), await card('income')], ['3', '1', '1', '₹0'])
  const rowText = await page.locator('[data-test=lab-cases] tr.list-table-row').nth(0).innerText()
  assert.match(rowText, /Asha Rao/)
  assert.match(rowText, /9 D • N\/A/)
  assert.match(rowText, /Self \/ Direct/)
  assert.match(await page.locator('[data-test=lab-cases] tr.list-table-row').nth(2).innerText(), /Dr\. Meera[\s\S]*CBC[\s\S]*LFT/)
  // The finalised case keeps its money state.
  assert.deepEqual(await db.select('SELECT case_status FROM case_table WHERE case_id = 1205'), [{ case_status: 'no due' }])
  await shot('todays-reports')
  await fitsAt1280(page, 'todays-reports')

  await page.locator('input[data-test=search]').fill('12')
  assert.deepEqual(await regNumbers(), ['#1205', '#1203', '#112'])
  await page.locator('input[data-test=search]').fill('lft')
  assert.deepEqual(await regNumbers(), ['#112'])
  await page.locator('input[data-test=search]').fill('nobody')
  await page.getByText('No lab cases match your search query.').waitFor()
  await page.getByRole('button', { name: 'Clear Search' }).click()
  await page.locator('[data-pill=completed]').click()
  assert.deepEqual(await regNumbers(), ['#1205'])
  await page.locator('[data-pill=pending]').click()
  assert.deepEqual(await regNumbers(), ['#112'])
  await page.locator('[data-pill=all]').click()
})

test("today's reports: the day before pages 26 cases and counts a payment of its last second", async () => {
  await page.locator('[data-test=previous-day]').click()
  await page.locator('[data-test=jump-today]').waitFor()
  await page.waitForFunction(() => document.querySelector('[data-test=card-total] strong')?.textContent === '26')
  await pageIdle(page)
  assert.equal(await card('income'), '₹700')
  assert.equal((await regNumbers()).length, 25)
  assert.match(await page.locator('[data-test=showing]').innerText(), /Showing 25 of 26 cases/)
  await page.locator('.el-pagination .btn-next').click()
  assert.deepEqual(await regNumbers(), ['#2000'])
  await page.locator('[data-test=jump-today]').click()
  await page.waitForFunction(() => !document.querySelector('[data-test=jump-today]'))
  await pageIdle(page)
  assert.deepEqual(await regNumbers(), ['#1205', '#1203', '#112'])
  await page.locator('[data-test=next-day]').click()
  await page.waitForFunction(() => document.querySelector('[data-test=card-total] strong')?.textContent === '1')
  await page.locator('[data-test=next-day]').click()
  await page.getByText('No lab reports recorded for this date.').waitFor()
  await page.getByRole('button', { name: 'Create New Lab Case' }).waitFor()
  await page.locator('[data-test=jump-today]').click()
  await page.waitForFunction(() => document.querySelector('[data-test=card-total] strong')?.textContent === '3')
})

test("today's reports: each row action sets the report mode and the case", async () => {
  const rows = page.locator('[data-test=lab-cases] tr.list-table-row')
  const cases = [
    [() => rows.nth(2).locator('[data-test=enter]').click(), '/SetupPage', { caseID: 112, reportFinal: false }],
    [() => rows.nth(0).locator('[data-test=enter]').click(), '/SetupPage', { caseID: 1205, reportFinal: false }],
    [() => rows.nth(1).locator('[data-test=view]').click(), '/SetupPage', { caseID: 1203, reportFinal: true }],
    ['View Full Report', '/SetupPage', { caseID: 112, reportFinal: true }],
    ['Print Report', '/SetupPage', { caseID: 112, reportFinal: true }],
    ['View Case Bill', '/CaseBill', { caseID: 112 }],
  ]
  for (const [action, route, want] of cases) {
    await openPage('#/LabReport', "Today's Lab Reports")
    await page.locator('[data-test=lab-cases] .reg').first().waitFor()
    // An opposite start, so that each action is seen setting the mode.
    await page.evaluate((final) => {
      document.querySelector('#app').__vue_app__.config.globalProperties.$pinia.state.value.main.reportFinal = final
    }, !(want.reportFinal ?? false))
    if (typeof action === 'function') await action()
    else {
      await openMenu(page, rows.nth(2).locator('[data-test=row-menu]'))
      await page.locator('.el-dropdown-menu__item:visible', { hasText: action }).click()
    }
    await page.waitForFunction((r) => window.location.hash === `#${r}`, route)
    const state = await store()
    assert.equal(state.caseID, want.caseID, String(action))
    if ('reportFinal' in want) assert.equal(state.reportFinal, want.reportFinal, String(action))
  }
})

test('report search: last 30 days at start, presets, filters, referrer labels, revenue and reset', async () => {
  await openPage('#/SearchLabReport', 'Search Pathology Reports')
  await page.locator('[data-test=lab-cases] .reg').first().waitFor()
  assert.match(await page.locator('[data-test=report-search-page] [data-period="30days"]').getAttribute('class'), /el-button--primary/)
  assert.equal(await card('total'), '29')
  // Every loaded row's paid, the cancelled case too: 300 + 200 + 150 + 26 × 10.
  assert.equal(await card('revenue'), '₹910')
  assert.equal(await card('completed'), '1')
  await page.locator('[data-pill=pending]').click()
  assert.equal(await card('revenue'), '₹910')
  await page.locator('[data-pill=all]').click()
  await shot('report-search')
  await fitsAt1280(page, 'report-search')

  const search = async () => {
    await page.locator('[data-test=search]').click()
    await pageIdle(page)
  }
  await page.locator('[data-test=report-search-page] [data-period=today]').click()
  await pageIdle(page)
  assert.deepEqual(await regNumbers(), ['#1205', '#1203', '#112'])
  await page.locator('input[data-test=case-number]').fill('abc')
  await search()
  assert.equal(await card('total'), '3')
  await page.locator('input[data-test=case-number]').fill('0')
  await search()
  assert.equal(await card('total'), '3')
  await page.locator('input[data-test=case-number]').fill('112')
  await page.locator('input[data-test=case-number]').press('Enter')
  await pageIdle(page)
  await page.waitForFunction(() => document.querySelector('[data-test=card-total] strong')?.textContent === '1')
  await page.locator('input[data-test=case-number]').fill('')
  // A first or a last name, whole and in any case; a part of one finds nothing.
  await page.locator('input[data-test=patient-name]').fill('Kum')
  await search()
  await page.getByText('No lab reports found for the selected search filters.').waitFor()
  await page.locator('input[data-test=patient-name]').fill('kumar')
  await search()
  assert.deepEqual(await regNumbers(), ['#1203', '#112'])
  await page.locator('input[data-test=patient-name]').fill('asha')
  await search()
  assert.deepEqual(await regNumbers(), ['#1205'])
  await page.locator('input[data-test=patient-name]').fill('')
  await search()
  assert.equal(await card('total'), '3')

  await openChooser(page, page.locator('[data-test=referrer]'))
  await page.locator('.el-select-dropdown__item:visible').first().waitFor()
  const options = await page.locator('.el-select-dropdown__item:visible').allInnerTexts()
  assert.ok(options.includes('ID-60: Dr. Meera Shah (MD)'), options.join('|'))
  // Empty name parts leave their blanks; the page collapses them on screen.
  assert.ok(options.some((option) => /^ID-61: Prof\.\s+Nair$/.test(option)), options.join('|'))
  await page.locator('.el-select-dropdown__item:visible', { hasText: 'ID-61:' }).click()
  // The choice alone does not search.
  assert.equal(await card('total'), '3')
  await search()
  assert.deepEqual(await regNumbers(), ['#1205'])

  // An emptied range finds every date, tomorrow's case too.
  await page.locator('[data-test=referrer]').hover()
  await page.locator('[data-test=referrer] .el-select__clear').click()
  await page.locator('[data-test=date-range]').hover()
  await page.locator('.el-range__close-icon').click()
  await search()
  assert.equal(await card('total'), '30')
  assert.equal(await page.locator('[data-test=report-search-page] [data-period].el-button--primary').count(), 0)

  await page.locator('input[data-test=quick-filter]').fill('1206')
  assert.deepEqual(await regNumbers(), ['#1206'])
  await page.locator('[data-test=reset]').click()
  await pageIdle(page)
  await page.waitForFunction(() => document.querySelector('[data-test=card-total] strong')?.textContent === '29')
  assert.equal(await page.locator('input[data-test=quick-filter]').inputValue(), '')
  assert.match(await page.locator('[data-test=report-search-page] [data-period="30days"]').getAttribute('class'), /el-button--primary/)
})
