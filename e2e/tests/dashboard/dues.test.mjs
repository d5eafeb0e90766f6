// The dues page on a seeded laboratory, its clock standing on 15 March 2026 in India: the
// presets and their day bounds, the search and the empty state, the due acceptance with the
// rows it writes, the modification and the flags of the row menu.
import assert from 'node:assert/strict'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, artifactDir, closeRoad, forgetToasts, holdCalls, keepFailureEvidence, launchBrowser, openDatePanel, openMenu, screenshot, signInAs, signOut, waitForToast } from '../support.mjs'
import { addPatient, clockedHost, ist, openList, searched } from '../cases/cases-support.mjs'

let browser, host, page, db, lab
const ids = {}
const NOW = ist(2026, 3, 15, 15, 30)
keepFailureEvidence('dues', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const sugar = await lab.addRate({ name: 'Blood Sugar', price: 500, labType: 'lab' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const owing = (id, first, date, extra = {}) =>
    addPatient(lab, first, 'Dues', extra.patient).then((patient) =>
      lab.addCase({ id, patient, referrer: extra.referrer ?? asha, date, items: [sugar], money: extra.money ?? [['lab', 100, 0]] }),
    )
  ids.thirtyFirst = await owing(801, 'Firsta', ist(2026, 2, 13))
  ids.dayBefore = await owing(802, 'Beforea', ist(2026, 2, 12, 23, 59, 59, 999))
  ids.today = await owing(803, 'Searcha', ist(2026, 3, 15, 9, 5), { money: [['lab', 150, 50]] })
  ids.weekStart = await owing(804, 'Weeka', ist(2026, 3, 8))
  ids.yearAgo = await owing(805, 'Yeara', ist(2025, 3, 15))
  ids.tooOld = await owing(806, 'Olda', ist(2025, 3, 14, 23, 59, 59, 999))
  ids.settle = await owing(807, 'Settla', ist(2026, 3, 10), { referrer: await lab.addReferrer({ first: '' }) })
  ids.modify = await owing(808, 'Modifya', ist(2026, 3, 11))
  await addUser(db, { username: 'viewer', password: 'pass1', permissions: { can_view_business: true } })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openList(page, '/DuePaymentComp')
})

after(() => closeRoad({ lab, db, browser, host }))

const listed = async () => (await page.locator('[data-test=dues-table] [data-test=case-id]').allInnerTexts()).map((text) => Number(text.replace('#', '')))
const preset = (key) => searched(page, () => page.locator(`[data-period="${key}"]`).click())
const figure = (label) => page.locator(`[data-figure="${label}"] strong`).innerText()
const rowOf = (caseId) => page.locator('[data-test=dues-table] .list-table-row', { has: page.locator('[data-test=case-id]', { hasText: new RegExp(`^#${caseId}$`) }) })

// The row's "more" menu, opened; answers its visible menu.
async function menuOf(caseId) {
  await openMenu(page, rowOf(caseId).locator('[data-test=more]'))
  const menu = page.locator('.el-dropdown-menu:visible')
  await menu.waitFor()
  return menu
}

test('presets count calendar days back from whole-day starts; the list is newest first', async () => {
  // "Last 30 Days" on opening: 13 February 00:00:00.000 is in, the moment before is not.
  assert.equal(await page.locator('[data-period].el-button--primary').innerText(), 'Last 30 Days')
  assert.deepEqual(await listed(), [ids.today, ids.modify, ids.settle, ids.weekStart, ids.thirtyFirst])
  await preset('week')
  assert.deepEqual(await listed(), [ids.today, ids.modify, ids.settle, ids.weekStart])
  await preset('all')
  assert.deepEqual(await listed(), [ids.today, ids.modify, ids.settle, ids.weekStart, ids.thirtyFirst, ids.dayBefore, ids.yearAgo])
  assert.equal(await page.locator('[data-test=due-count]').innerText(), '7 Due Cases')
  assert.deepEqual(
    [await figure('Due Accounts'), await figure('Total Outstanding Dues'), await figure('Gross Billed Value'), await figure('Partially Collected')],
    ['7', '₹ 2,700', '₹ 3,500', '₹ 750'],
  )
  const today = rowOf(ids.today)
  assert.match(await today.innerText(), /15\/03\/2026\s+9:05 AM[\s\S]*Mr\. Searcha Dues[\s\S]*30 Y • Male[\s\S]*Dr\. Asha Rao[\s\S]*₹ 500\s+₹ 150\s+₹ 50\s+Due ₹ 300/)
  assert.match(await rowOf(ids.settle).innerText(), /Self \/ Direct[\s\S]*—/)
  await screenshot(page, 'dues')
  await preset('30days')
})

test('the search filters the loaded rows; no match shows the empty state, whose button brings back the 30 days', async () => {
  const search = page.locator('input[data-test=search]')
  await search.fill('searcha d')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=dues-table] [data-test=case-id]').length === 1)
  assert.deepEqual(await listed(), [ids.today])
  await search.fill('asha rao')
  await page.waitForFunction(() => document.querySelectorAll('[data-test=dues-table] [data-test=case-id]').length === 4)
  await search.fill('nobody')
  await page.locator('[data-test=empty-state]', { hasText: 'No pending dues found for the selected period.' }).waitFor()
  // The cards count every loaded row whatever the search.
  assert.equal(await figure('Due Accounts'), '5')
  await preset('week')
  await page.locator('[data-test=empty-state]').waitFor()
  await searched(page, () => page.locator('[data-test=reset-filters]').click())
  assert.equal(await search.inputValue(), '')
  assert.equal(await page.locator('[data-period].el-button--primary').innerText(), 'Last 30 Days')
  assert.equal((await listed()).length, 5)
})

test('a cleared picker empties the list; a picked range covers its whole days and clears the preset', async () => {
  await page.locator('[data-test=date-range]').hover()
  await searched(page, () => page.locator('.el-range__close-icon').click())
  assert.equal(await page.locator('[data-period].el-button--primary').count(), 0)
  await page.locator('[data-test=empty-state]').waitFor()
  // 10 March picked as both ends in the calendar: the whole of that day.
  const panel = await openDatePanel(page, page.locator('[data-test=date-range]'))
  const tenth = panel.locator('.el-date-range-picker__content.is-left td.available', { hasText: /^\s*10\s*$/ })
  await tenth.click()
  await searched(page, () => tenth.click())
  assert.deepEqual(await listed(), [ids.settle])
  await preset('30days')
})

test('"Accept Payment" names the case and its due, keeps the dialog and the rows closed while it settles, and drops the case', async () => {
  await forgetToasts(page)
  const due = (await rowOf(ids.settle).locator('[data-test=outstanding]').innerText()).replace(/^\s*Due\s*/, '').trim()
  const menu = await menuOf(ids.settle)
  await menu.getByText('Accept Payment', { exact: true }).click()
  const box = page.locator('.el-message-box')
  await box.waitFor()
  assert.equal(await box.locator('.el-message-box__title').innerText(), 'Confirm Payment')
  assert.equal(await box.locator('.el-message-box__message').innerText(), `Did you receive the outstanding due payment? Case #${ids.settle}, ${due}`)
  // The settlement's transaction is held back: meanwhile the dialog stays with its spinner, a
  // second press does nothing, and no row takes a click.
  let during
  await searched(page, async () => {
    const held = await holdCalls(page, /BEGIN IMMEDIATE/)
    try {
      const confirm = box.getByRole('button', { name: 'Yes, Accept Payment' })
      await confirm.click()
      await held.seen
      await box.locator('.el-button--primary.is-loading').waitFor()
      await confirm.click({ force: true })
      during = {
        dialog: await box.isVisible(),
        openRows: await page.locator('[data-test=dues-table] [data-test=more]:not([disabled])').count(),
        settlingRow: await rowOf(ids.settle).locator('[data-test=more][data-settling=true]').count(),
      }
      // The page's own wait mask shows meanwhile, so not the helper that waits for it to go.
      await page.screenshot({ path: path.join(artifactDir, 'dashboard', 'dues-settling.png') })
    } finally {
      await held.release()
    }
  })
  assert.deepEqual(during, { dialog: true, openRows: 0, settlingRow: 1 })
  await box.waitFor({ state: 'hidden' })
  await waitForToast(page, 'No due amount remaining. Account cleared!')
  assert.equal((await listed()).includes(ids.settle), false)
  assert.deepEqual(await db.select('SELECT pay_type, amount, mode, user_id, received_by FROM case_pay_history WHERE case_id = ?', [ids.settle]), [
    { pay_type: 'income', amount: 400, mode: 'cash', user_id: 1, received_by: 'Administrator' },
  ])
  assert.deepEqual(await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [ids.settle]), [{ case_status: 'no due' }])
})

test('"Modify Case" opens the case in modify mode', async () => {
  const menu = await menuOf(ids.modify)
  await menu.getByText('Modify Case', { exact: true }).click()
  await page.waitForFunction(() => window.location.hash === '#/NewCase')
  await page.locator('[data-test=update]').waitFor()
  await page.locator('[data-test=patient-old-show]', { hasText: 'Modifya' }).waitFor()
})

test('without the flags the menu holds no "Accept Payment" and a disabled "Modify Case"', async () => {
  await page.evaluate(() => (window.location.hash = '#/'))
  await signOut(page)
  await signInAs(page, 'viewer', 'pass1')
  await openList(page, '/DuePaymentComp')
  const menu = await menuOf(ids.modify)
  assert.equal(await menu.getByText('Accept Payment', { exact: true }).count(), 0)
  assert.equal(await menu.locator('.el-dropdown-menu__item', { hasText: 'Modify Case' }).getAttribute('aria-disabled'), 'true')
})

test('a long period is read a page at a time: the count and pager give the whole list, a turned page reads on newest first', async () => {
  await page.keyboard.press('Escape')
  const sugar = await lab.addRate({ name: 'Sugar Fasting', price: 300, labType: 'lab' })
  const referrer = await lab.addReferrer({ first: 'Paged' })
  const patient = await addPatient(lab, 'Pagea', 'Dues')
  // Thirty cases on the same moment: the later case comes first, across the page's edge too.
  const tied = []
  for (let id = 901; id <= 930; id++) tied.push(await lab.addCase({ id, patient, referrer, date: ist(2025, 6, 1, 10), items: [sugar], money: [['lab', 100, 0]] }))
  await preset('all')
  const expected = [ids.today, ids.modify, ids.weekStart, ids.thirtyFirst, ids.dayBefore, ...tied.reverse(), ids.yearAgo]
  assert.equal(await page.locator('[data-test=due-count]').innerText(), `${expected.length} Due Cases`)
  assert.equal(await page.locator('[data-test=showing]').innerText(), `Showing 25 of ${expected.length} due cases`)
  assert.match(await page.locator('[data-test=pager] .el-pagination__total').innerText(), new RegExp(`\\b${expected.length}\\b`))
  assert.equal(await figure('Due Accounts'), String(expected.length))
  const first = await listed()
  await page.locator('[data-test=pager] .el-pager li.number', { hasText: /^2$/ }).click()
  await page.waitForFunction(
    (caseId) => document.querySelector('[data-test=dues-table] [data-test=case-id]')?.textContent === `#${caseId}` && document.querySelector('[data-test=dues-page]')?.getAttribute('aria-busy') === 'false',
    expected[25],
  )
  assert.deepEqual([...first, ...(await listed())], expected)
  assert.equal(await page.locator('[data-test=showing]').innerText(), `Showing ${expected.length - 25} of ${expected.length} due cases`)
})
