// The header's global search over a small fixture, its count line and the card actions.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, closeRoad, laboratory, launchBrowser, openMenu, preparedHost, signInAs, signOut, waitForToast } from '../support.mjs'

let browser, host, page, db, lab
const DAY = 86_400_000
const now = Date.now()
const ids = {}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  lab = await laboratory(host)
  const patients = [
    ['ravi', 'Mr', 'Ravi', 'Kumar', 'Male', 35, '9876500001'],
    ['rani', 'Ms', 'rani', 'Devi', 'Female', 0, '9123400002'],
    ['omar', '', 'Omar', 'Ravindran', 'Male', 50, '9876500003'],
    ['mark', '', '<b>Mark</b>', 'Up', 'Male', 40, ''],
  ]
  for (const [key, title, first, last, sex, years, mobile] of patients) {
    ids[key] = await lab.addPatient({ title, first_name: first, last_name: last, sex, years, days: 4, mobile, registered_on: now })
  }
  const cases = [['ravi', 1], ['ravi', 20], ['ravi', 100], ['rani', 3], ['omar', 2], ['mark', 5]]
  for (const [key, daysAgo] of cases) {
    ids[`${key}-${daysAgo}`] = await lab.addCase({ patient: ids[key], date: now - daysAgo * DAY, items: [], status: 'no due' })
  }
  // One patient with many cases: more cards than the list shows at once.
  ids.zed = await lab.addPatient({ title: '', first_name: 'Zed', last_name: 'Many', sex: 'Male', years: 30, mobile: '', registered_on: now })
  ids.zedCases = []
  for (let daysAgo = 1; daysAgo <= 40; daysAgo++) ids.zedCases.push(await lab.addCase({ patient: ids.zed, date: now - daysAgo * DAY, items: [], status: 'no due' }))
  await addUser(db, { username: 'clerk', password: 'pass1' })
})

after(() => closeRoad({ lab, db, browser, host }))

const box = () => page.locator('input[data-test=search-keyword]')

async function openSearch() {
  await page.locator('[data-test=open-search]').click()
  await page.getByRole('dialog', { name: 'Global Patient Search' }).waitFor()
}

async function searchFor(keyword, mode = 'first_name', period = 'all') {
  await page.locator(`[data-mode=${mode}]`).click()
  // The page behind the dialog may have period buttons of its own.
  await page.getByRole('dialog', { name: 'Global Patient Search' }).locator(`[data-period="${period}"]`).click()
  // Each change searches at once; the list is the newest search's once its answer is in.
  await box().fill(keyword)
  await newestAnswered()
}

const newestAnswered = () =>
  page.waitForFunction(() => {
    const root = document.querySelector('.patient-search')
    return root !== null && root.dataset.asked === root.dataset.answered
  })
const cards = () => page.locator('[data-test=result-card]').allInnerTexts()
const countText = () => page.locator('[data-test=result-count]').innerText()

test('finds cases by first-name prefix in any letter case, by case number and by mobile prefix', async () => {
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openSearch()
  await page.locator('[data-test=search-prompt]', { hasText: 'Search Diagnostic Patients' }).waitFor()
  await page.waitForFunction(() => document.activeElement?.matches('input[data-test=search-keyword]'))

  await searchFor('RA')
  assert.equal(await countText(), 'Found 4 matching patient records')
  const found = await cards()
  assert.match(found[0], /^Mr Ravi Kumar\s+MALE \/ 35 Y\s+Case #\d+ • \d\d\/\d\d\/\d{4} • 9876500001/)
  assert.match(found[1], /^Ms rani Devi\s+FEMALE \/ 4 D/)
  assert.equal(found.some((card) => card.includes('Omar')), false)

  await searchFor('RA', 'first_name', '30')
  assert.equal(await countText(), 'Found 3 matching patient records')
  await searchFor('Ravi', 'first_name', '7')
  assert.equal(await countText(), 'Found 1 matching patient record')

  await searchFor(String(ids['ravi-20']), 'patient_id')
  assert.equal(await countText(), 'Found 1 matching patient record')
  await searchFor(`${ids['ravi-20']}x`, 'patient_id')
  await page.locator('[data-test=search-none]', { hasText: `No patient records found matching '${ids['ravi-20']}x'` }).waitFor()

  await searchFor('98765', 'mobile')
  assert.equal(await countText(), 'Found 4 matching patient records')
  await searchFor('   ', 'mobile')
  await page.locator('[data-test=search-prompt]').waitFor()

  await searchFor('<b>')
  assert.match((await cards())[0], /^<b>Mark<\/b> Up/)
})

test('a long answer draws the cards in view; scrolled to its end it shows the oldest, a new search starts at the newest', async () => {
  await searchFor('Zed')
  assert.equal(await countText(), 'Found 40 matching patient records')
  const drawn = await page.locator('[data-test=result-card]').count()
  assert.ok(drawn > 0 && drawn < 40, `${drawn} cards drawn`)
  const wrap = page.locator('.patient-search .el-scrollbar__wrap')
  await wrap.evaluate((area) => (area.scrollTop = area.scrollHeight))
  const oldest = `Case #${ids.zedCases.at(-1)} `
  await page.locator('[data-test=result-card]').last().filter({ hasText: oldest }).waitFor()
  // The last card sits at the bottom of the list, not below it.
  const [card, area] = await Promise.all([page.locator('[data-test=result-card]').last().boundingBox(), wrap.boundingBox()])
  assert.ok(card.y + card.height <= area.y + area.height + 1, 'the last card is in view')

  await box().fill('Ze')
  await page.locator('[data-test=result-card]').first().filter({ hasText: `Case #${ids.zedCases[0]} ` }).waitFor()
  assert.equal(await wrap.evaluate((area) => area.scrollTop), 0)
})

test('the card actions leave for their page and close the dialog', async () => {
  await searchFor('Omar')
  // The card's two buttons share one tip, each with its own words.
  for (const [button, tip] of [['View Bill', 'View Case Bill'], ['Operation', 'Patient Operations']]) {
    await page.getByRole('button', { name: button }).hover()
    await page.getByRole('tooltip', { name: tip }).waitFor()
  }
  await page.getByRole('button', { name: 'View Bill' }).click()
  await page.waitForFunction(() => window.location.hash.startsWith('#/CaseBill'))
  await page.getByRole('dialog', { name: 'Global Patient Search' }).waitFor({ state: 'hidden' })

  const reached = {
    Profile: () => page.locator('[data-test=patient-header-name]', { hasText: 'Omar Ravindran' }).waitFor(),
    // The new case is for the patient found.
    'Add Case': () =>
      page.locator('.add-new-case[data-mode=oldPatient] [data-test=patient-old-show]', { hasText: 'Omar' }).waitFor(),
  }
  for (const [entry, arrived] of Object.entries(reached)) {
    await openSearch()
    await searchFor('Omar')
    await openMenu(page, page.getByRole('button', { name: 'Operation' }))
    await page.getByRole('menuitem', { name: entry }).click()
    await arrived()
  }
  await openSearch()
  await searchFor('Omar')
  await openMenu(page, page.getByRole('button', { name: 'Operation' }))
  await page.getByRole('menuitem', { name: 'Delete' }).click()
  // The confirmation names the patient; cancelling it deletes nothing.
  const confirmation = page.locator('.el-message-box', { hasText: 'Delete Patient Confirmation' })
  await confirmation.waitFor()
  await confirmation.getByRole('button', { name: 'Cancel' }).click()
  await confirmation.waitFor({ state: 'hidden' })
  assert.equal((await db.select('SELECT patient_id FROM patient WHERE patient_id = ?', [ids.omar])).length, 1)
  await page.keyboard.press('Escape')
  await signOut(page)
})

test('an employee without the cancel flag may not delete patients', async () => {
  await signInAs(page, 'clerk', 'pass1')
  await openSearch()
  await searchFor('Omar')
  await openMenu(page, page.getByRole('button', { name: 'Operation' }))
  await page.getByRole('menuitem', { name: 'Delete' }).click()
  await waitForToast(page, 'You do not have permission to delete patients.')
  assert.equal(await page.locator('.el-message-box').count(), 0)
})
