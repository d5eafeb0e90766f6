// The case list on a seeded laboratory, its clock standing on 15 March 2026 in India: periods
// and their day bounds, pills, figures, quick search, paging, the flags of the row actions,
// the due acceptance and the deletion with the rows they leave.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, choose, closeRoad, fitsAt1280, forgetToasts, keepFailureEvidence, launchBrowser, openMenu, screenshot, signInAs, signOut, waitForToast } from '../support.mjs'
import { addPatient, clockedHost, ist, listedIds, openList, rowOf, searched } from './cases-support.mjs'

let browser, host, page, db, lab
const ids = {}
const NOW = ist(2026, 3, 15, 15, 30)
keepFailureEvidence('cases', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const blood = await lab.addRate({ name: 'Blood Sugar', price: 500, labType: 'lab' })
  const thyroid = await lab.addRate({ name: 'Thyroid', price: 300, labType: 'lab' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const bimala = await lab.addReferrer({ first: 'bimala' })
  ids.asha = asha

  // Cases on each side of the period bounds, all of one patient name.
  const period = await addPatient(lab, 'Periodo')
  const bounds = {
    weekStart: ist(2026, 3, 8), beforeWeek: ist(2026, 3, 7, 23, 59, 59, 999), todayEnd: ist(2026, 3, 15, 23, 59, 59, 999),
    tomorrow: ist(2026, 3, 16), ninetyStart: ist(2025, 12, 15), beforeNinety: ist(2025, 12, 14, 23, 59, 59, 999),
    marchFirst: ist(2026, 3, 1), marchThirdLate: ist(2026, 3, 3, 23, 59), marchFourth: ist(2026, 3, 4), febLast: ist(2026, 2, 28, 23, 59, 59, 999),
    old: ist(2023, 6, 1, 10),
  }
  let next = 500
  for (const [key, date] of Object.entries(bounds)) {
    ids[key] = await lab.addCase({ id: next++, patient: period, referrer: asha, date, items: [blood], money: [['lab', 500, 0]], status: 'no due' })
  }

  // Pills and figures: no due, due, cancelled, negative due; with quick-search names.
  const figura = (last) => addPatient(lab, 'Figura', last)
  const day = ist(2026, 3, 14, 11)
  ids.nodue = await lab.addCase({ id: 104, patient: await figura('Kumar'), referrer: asha, date: day, items: [blood], money: [['lab', 500, 0]], status: 'no due' })
  ids.due = await lab.addCase({ id: 1040, patient: await figura('sharma'), referrer: asha, date: day, items: [blood, thyroid], money: [['lab', 250, 50]] })
  ids.cancelled = await lab.addCase({ id: 2104, patient: await figura('Iyer'), referrer: bimala, date: day, items: [thyroid], money: [['lab', 0, 0]], status: 'cancelled' })
  ids.negative = await lab.addCase({ id: 77, patient: await figura('Bose'), referrer: asha, date: day, items: [thyroid], money: [['lab', 350, 0]], status: 'no due' })

  // 26 cases of one name: 25 paid, one owing.
  const pager = await addPatient(lab, 'Pagina')
  for (let n = 0; n < 26; n++) {
    await lab.addCase({ id: 3001 + n, patient: pager, referrer: asha, date: ist(2026, 3, 12, 9, n), items: [blood], money: [['lab', n === 0 ? 100 : 500, 0]], status: n === 0 ? 'due' : 'no due' })
  }

  // Flags and due acceptance: one owing case.
  ids.flags = await lab.addCase({ id: 4001, patient: await addPatient(lab, 'Flagga'), referrer: asha, date: day, items: [blood, thyroid], money: [['lab', 300, 100]] })
  ids.settle = await lab.addCase({ id: 4002, patient: await addPatient(lab, 'Settla'), referrer: asha, date: day, items: [blood], money: [['lab', 200, 0]] })

  // Deletion: a patient with one case (a name holding markup) and one with three.
  ids.soloPatient = await addPatient(lab, '<b>Solo</b>', 'Markup')
  ids.solo = await lab.addCase({ id: 5001, patient: ids.soloPatient, referrer: asha, date: day, items: [blood], money: [['lab', 500, 0]], status: 'no due' })
  ids.trioPatient = await addPatient(lab, 'Trio', 'Kept')
  for (const n of [0, 1, 2]) ids[`trio${n}`] = await lab.addCase({ id: 5002 + n, patient: ids.trioPatient, referrer: asha, date: day, items: [blood], money: [['lab', 500, 0]], status: 'no due' })

  const flags = { plain: {}, modify: { can_modify_case: true }, accept: { can_accept_dues: true }, cancel: { can_cancel_case: true }, cashier: { can_accept_dues: true } }
  for (const [username, permissions] of Object.entries(flags)) ids[`user_${username}`] = await addUser(db, { username, password: 'pass1', permissions })
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openList(page, '/Cases')
})

after(() => closeRoad({ lab, db, browser, host }))

const filterName = async (name) => {
  await page.locator('[data-test=filter-name] input').fill(name)
  await searched(page, () => page.locator('[data-test=filter-name] input').press('Enter'))
}
const preset = (key) => searched(page, () => page.locator(`[data-period="${key}"]`).click())
const refresh = () => searched(page, () => page.locator('[data-test=refresh]').click())
const sorted = (list) => [...list].sort((a, b) => b - a)
const text = (selector) => page.locator(selector).innerText()

test('periods run from the start of their first day to the end of today; a picked range covers whole days', async () => {
  await filterName('Periodo')
  // Opened on 15 March: 8 March 00:00 to 15 March 23:59:59.999.
  assert.deepEqual(await listedIds(page), sorted([ids.weekStart, ids.todayEnd]))
  await preset('90days')
  assert.deepEqual(await listedIds(page), sorted([ids.weekStart, ids.beforeWeek, ids.todayEnd, ids.ninetyStart, ids.marchFirst, ids.marchThirdLate, ids.marchFourth, ids.febLast]))
  await preset('today')
  assert.deepEqual(await listedIds(page), [ids.todayEnd])

  // A picked range of 1 to 3 March holds 3 March 23:59; it waits for the next search.
  const inputs = page.locator('[data-test=date-range] input')
  await inputs.nth(0).fill('01/03/2026')
  await inputs.nth(1).fill('03/03/2026')
  await inputs.nth(1).press('Enter')
  await page.locator('[data-period].el-button--primary').waitFor({ state: 'detached' })
  assert.deepEqual(await listedIds(page), [ids.todayEnd])
  await refresh()
  assert.deepEqual(await listedIds(page), sorted([ids.marchFirst, ids.marchThirdLate]))

  // A cleared range lists every date.
  await page.locator('[data-test=date-range]').hover()
  await page.locator('.el-range__close-icon').click()
  await refresh()
  assert.deepEqual(await listedIds(page), sorted(Object.keys(ids).filter((key) => key in BOUNDS_KEYS).map((key) => ids[key])))
  // The name field takes a first or a last name, whole and in any case.
  for (const name of ['kept', 'TRIO']) {
    await filterName(name)
    assert.deepEqual(await listedIds(page), sorted([ids.trio0, ids.trio1, ids.trio2]), name)
  }
  await filterName('Periodo')

  // "This Month" on the first of a month is that day alone.
  await page.clock.setFixedTime(ist(2026, 3, 1, 10))
  await preset('month')
  assert.deepEqual(await listedIds(page), [ids.marchFirst])
  await page.clock.setFixedTime(NOW)
  await preset('week')
})

const BOUNDS_KEYS = Object.fromEntries(
  ['weekStart', 'beforeWeek', 'todayEnd', 'tomorrow', 'ninetyStart', 'beforeNinety', 'marchFirst', 'marchThirdLate', 'marchFourth', 'febLast', 'old'].map((k) => [k, true]),
)

test('pills, counts and figures; quick search; letters in the registration number', async () => {
  await filterName('Figura')
  assert.deepEqual(await listedIds(page), [2104, 1040, 104, 77])
  assert.deepEqual(await page.locator('[data-pill]').allInnerTexts(), ['All (4)', 'No Due (2)', 'With Dues (1)', 'Cancelled (1)'])
  const figure = async (label) => (await page.locator(`[data-figure="${label}"] strong`).innerText()).trim()
  assert.deepEqual([await figure('Total Cases'), await figure('No Due Cases'), await figure('With Dues'), await figure('Total Collections')], ['4', '2', '1', '₹ 1,100'])
  assert.equal(await text('[data-test=case-count]'), '4 Cases')
  const status = async (id) => (await (await rowOf(page, id)).locator('[data-test=status]').innerText()).trim()
  assert.deepEqual([await status(104), await status(1040), await status(2104), await status(77)], ['No Due', 'Due ₹ 500', 'Cancelled', 'No Due'])

  // The negative due (77) is badged and counted "No Due".
  for (const [pill, expected] of [['nodue', [104, 77]], ['due', [1040]], ['cancelled', [2104]], ['all', [2104, 1040, 104, 77]]]) {
    await page.locator(`[data-pill=${pill}]`).click()
    await page.waitForFunction((n) => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === n, expected.length)
    assert.deepEqual(await listedIds(page), expected, pill)
  }

  const quick = async (typed, expected) => {
    await page.locator('[data-test=quick-search] input').fill(typed)
    await page.waitForFunction((n) => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === n, expected.length)
    assert.deepEqual(await listedIds(page), expected, typed)
  }
  await quick('104', [2104, 1040, 104])
  await quick('HAR', [1040])
  await quick('IMA', [2104])
  await quick('', [2104, 1040, 104, 77])
  assert.equal(await text('[data-test=case-count]'), '4 Cases')

  // Letters set no registration filter: the name and period still hold.
  await page.locator('[data-test=filter-case] input').fill('abc')
  await refresh()
  assert.deepEqual(await listedIds(page), [2104, 1040, 104, 77])
  await page.locator('[data-test=filter-case] input').fill('1040')
  await refresh()
  assert.deepEqual(await listedIds(page), [1040])
  await page.locator('[data-test=filter-case] input').fill('')

  // The referrer filter takes effect with the next search.
  await choose(page, page.locator('[data-test=filter-referrer]'), 'ID-' + ids.asha + ': Dr. Asha Rao (MD)')
  await refresh()
  assert.deepEqual(await listedIds(page), [1040, 104, 77])
  await page.locator('[data-test=filter-referrer]').hover()
  await page.locator('[data-test=filter-referrer] .el-select__clear').click()
  await refresh()

  await screenshot(page, 'cases-list')
  await fitsAt1280(page, 'cases-list', ['[data-test=cases-table] [data-test=row-menu]'])
})

test('25 rows come without a pager, 26 with one whose second page holds one row', async () => {
  await filterName('Pagina')
  assert.equal(await page.locator('[data-test=pager]').count(), 1)
  // A new page shows the rows in view first and the rest of its rows a frame later.
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length >= 25)
  assert.equal((await listedIds(page)).length, 25)
  await page.locator('[data-test=pager] .el-pager li', { hasText: '2' }).click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === 1)
  assert.deepEqual(await listedIds(page), [3001])
  await page.locator('[data-pill=nodue]').click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=cases-table] [data-test=case-id]').length === 25)
  assert.equal(await page.locator('[data-test=pager]').count(), 0)
  await page.locator('[data-pill=all]').click()
})

// The row menu's entries for case `id`: [label, enabled] in order.
async function menuOf(id) {
  const row = await rowOf(page, id)
  await openMenu(page, row.locator('[data-test=row-menu]'))
  const menu = page.locator('.el-dropdown-menu').filter({ visible: true })
  await menu.waitFor()
  const entries = await menu.locator('.el-dropdown-menu__item').evaluateAll((items) => items.map((item) => [item.textContent.trim(), item.getAttribute('aria-disabled') !== 'true']))
  return { entries, menu }
}

async function closeMenu(menu) {
  // A click outside closes a click-triggered menu.
  await page.locator('.list-head h2').click()
  await menu.waitFor({ state: 'hidden' })
}

test('the row actions follow the signed-in user flags; a flag withdrawn after the page opened is refused', async () => {
  const table = [
    [null, [['Modify Case', true], ['Accept Due Payment', true], ['Delete Case', true]]],
    ['plain', [['Modify Case', false], ['Delete Case', false]]],
    ['modify', [['Modify Case', true], ['Delete Case', false]]],
    ['accept', [['Modify Case', false], ['Accept Due Payment', true], ['Delete Case', false]]],
    ['cancel', [['Modify Case', false], ['Delete Case', true]]],
  ]
  for (const [user, expected] of table) {
    if (user) {
      await signOut(page)
      await signInAs(page, user, 'pass1')
      await openList(page, '/Cases')
    }
    await filterName('Flagga')
    const { entries, menu } = await menuOf(ids.flags)
    assert.deepEqual(entries, expected, user ?? 'administrator')
    await closeMenu(menu)
  }
  // A cancelled case cannot be modified and has no due to accept (administrator).
  await signOut(page)
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openList(page, '/Cases')
  await filterName('Figura')
  const cancelled = await menuOf(2104)
  assert.deepEqual(cancelled.entries, [['Modify Case', false], ['Delete Case', true]])
  await closeMenu(cancelled.menu)

  for (const [user, entry] of [['cancel', 'Delete Case'], ['accept', 'Accept Due Payment']]) {
    await signOut(page)
    await signInAs(page, user, 'pass1')
    await openList(page, '/Cases')
    await filterName('Flagga')
    await db.execute('UPDATE user SET permissions = ? WHERE userid = ?', ['{}', ids[`user_${user}`]])
    const { menu } = await menuOf(ids.flags)
    await forgetToasts(page)
    await menu.locator('.el-dropdown-menu__item', { hasText: entry }).click()
    await waitForToast(page, 'You no longer have permission for this action.')
    assert.equal(await page.locator('.el-message-box').filter({ visible: true }).count(), 0)
  }
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM case_table WHERE case_id = ?', [ids.flags]))[0].n, 1)
  await signOut(page)
  await signInAs(page, ADMIN.username, ADMIN.password())
  await openList(page, '/Cases')
})

async function chooseInMenu(id, entry) {
  const { menu } = await menuOf(id)
  await menu.locator('.el-dropdown-menu__item', { hasText: entry }).click()
}

test('deleting the only case of a patient removes the patient; one of three keeps it', async () => {
  await filterName('<b>Solo</b>')
  assert.deepEqual(await listedIds(page), [ids.solo])
  await chooseInMenu(ids.solo, 'Delete Case')
  const dialog = page.locator('.el-message-box', { hasText: 'Delete Case Confirmation' })
  await dialog.waitFor()
  const shown = await dialog.innerText()
  assert.match(shown, /Are you sure you want to permanently delete Case #5001 for Mr\. <b>Solo<\/b> Markup\?/)
  assert.match(shown, /⚠️ Warning: Only Case for this Patient/)
  assert.match(shown, /This action cannot be undone\./)
  await forgetToasts(page)
  await searched(page, () => dialog.getByRole('button', { name: 'Delete Case & Patient' }).click())
  await waitForToast(page, 'Case #5001 and patient "Mr. <b>Solo</b> Markup" deleted successfully.')
  assert.deepEqual(await listedIds(page), [])
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM patient WHERE patient_id = ?', [ids.soloPatient]))[0].n, 0)

  await filterName('Trio')
  await chooseInMenu(ids.trio1, 'Delete Case')
  await dialog.waitFor()
  assert.match(await dialog.innerText(), /ℹ️ Patient Profile Kept\s+This patient has 2 other case\(s\)\. The patient record will remain/)
  await forgetToasts(page)
  await searched(page, () => dialog.getByRole('button', { name: 'Delete Case', exact: true }).click())
  await waitForToast(page, `Case #${ids.trio1} deleted successfully. Patient profile was preserved.`)
  assert.deepEqual(await listedIds(page), [ids.trio2, ids.trio0])

  const log = await db.select('SELECT case_id, patient_deleted, other_cases_count, deleted_by_user_id, deleted_by_username, reason FROM case_deletion_log ORDER BY del_id')
  assert.deepEqual(log, [
    { case_id: ids.solo, patient_deleted: 1, other_cases_count: 0, deleted_by_user_id: 1, deleted_by_username: 'quarvel', reason: 'Manual deletion from Cases directory' },
    { case_id: ids.trio1, patient_deleted: 0, other_cases_count: 2, deleted_by_user_id: 1, deleted_by_username: 'quarvel', reason: 'Manual deletion from Cases directory' },
  ])
  assert.equal((await db.select('SELECT COUNT(*) AS n FROM patient WHERE patient_id = ?', [ids.trioPatient]))[0].n, 1)
})

test('accepting the due books one income of the due with the signed-in user and clears the status', async () => {
  // Not the administrator: user 1 with no name is what a booking without the signed-in user holds.
  await signOut(page)
  await signInAs(page, 'cashier', 'pass1')
  await openList(page, '/Cases')
  await filterName('Settla')
  const status = () => rowOf(page, ids.settle).then((row) => row.locator('[data-test=status]').innerText())
  assert.equal((await status()).trim(), 'Due ₹ 300')
  await chooseInMenu(ids.settle, 'Accept Due Payment')
  const dialog = page.locator('.el-message-box', { hasText: 'Confirm Payment' })
  await dialog.waitFor()
  assert.match(await dialog.innerText(), new RegExp(`Did you receive the outstanding due amount\\? Case #${ids.settle}, ₹ 300`))
  await forgetToasts(page)
  await searched(page, () => dialog.getByRole('button', { name: 'Yes, Accept Payment' }).click())
  await waitForToast(page, 'No due remaining. Payment cleared!')
  assert.equal((await status()).trim(), 'No Due')
  assert.deepEqual(await db.select('SELECT pay_type, amount, mode, user_id, received_by FROM case_pay_history WHERE case_id = ?', [ids.settle]), [
    { pay_type: 'income', amount: 300, mode: 'cash', user_id: ids.user_cashier, received_by: 'cashier' },
  ])
  assert.deepEqual(await db.select('SELECT case_status FROM case_table WHERE case_id = ?', [ids.settle]), [{ case_status: 'no due' }])
})
