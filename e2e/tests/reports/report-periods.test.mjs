// The report lists with the clock standing on Sunday 1 March 2026, 10:00 in India: each period
// preset of report search against cases on both sides of its first and last millisecond, a
// period picked by hand to one day, the search page's row menu, and today's reports of that day.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, closeRoad, keepFailureEvidence, launchBrowser, openDatePanel, openMenu, pageIdle, scaled, signInAs } from '../support.mjs'
import { addPatient, clockedHost, ist, searched } from '../cases/cases-support.mjs'

let browser, host, page, db, lab
const NOW = ist(2026, 3, 1, 10)
keepFailureEvidence('report-periods', () => page)

// Case number → registration time, around the bounds of every preset.
const CASES = {
  901: ist(2026, 3, 1), // today's first millisecond
  902: ist(2026, 3, 1, 23, 59, 59, 999), // today's last
  903: ist(2026, 3, 2), // tomorrow
  904: ist(2026, 2, 28, 23, 59, 59, 999), // the last moment before today (and this month)
  905: ist(2026, 2, 22), // "This Week" starts seven days back
  906: ist(2026, 2, 21, 23, 59, 59, 999),
  907: ist(2026, 1, 30), // "Last 30 Days" starts thirty days back
  908: ist(2026, 1, 29, 23, 59, 59, 999),
  909: ist(2025, 12, 1), // "Last 3 Months" starts ninety days back
  910: ist(2025, 11, 30, 23, 59, 59, 999),
  911: ist(2026, 2, 10, 23, 59), // the day picked by hand, late
  912: ist(2026, 2, 10), // and its first moment
}

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const cbc = await lab.addRate({ name: 'CBC', price: 200, labType: 'lab' })
  const usg = await lab.addRate({ name: 'USG Abdomen', price: 800, labType: 'usg' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const patient = await addPatient(lab, 'Presa', 'Nath')
  for (const [id, date] of Object.entries(CASES)) {
    await lab.addCase({ id: Number(id), patient, referrer: asha, date, items: [cbc], money: [['lab', 200, 0]], status: 'no due' })
  }
  // Ultrasound only: never in a report list.
  await lab.addCase({ id: 920, patient, referrer: asha, date: ist(2026, 3, 1, 9), items: [usg], money: [['usg', 800, 0]], status: 'no due' })
  await signInAs(page, ADMIN.username, ADMIN.password())
}, { timeout: scaled(120_000) })

after(() => closeRoad({ lab, db, browser, host }))

const regNumbers = async () =>
  (await page.locator('[data-test=lab-cases] tbody .reg').allInnerTexts()).map((text) => Number(text.replace('#', '')))
// Opens a report list and waits until its first search is drawn.
async function openList(route, root) {
  await page.evaluate((route) => (window.location.hash = `#${route}`), route)
  await page.waitForFunction((root) => {
    const page = document.querySelector(`[data-test=${root}]`)
    return page && Number(page.dataset.searches) > 0 && page.getAttribute('aria-busy') === 'false'
  }, root)
}
const marked = () => page.locator('[data-test=report-search-page] [data-period].el-button--primary').allInnerTexts()

test('report search: each preset runs from 00:00:00.000 of its first day to 23:59:59.999 today', async () => {
  await openList('/SearchLabReport', 'report-search-page')
  assert.deepEqual(await marked(), ['Last 30 Days'])
  const lastThirty = [912, 911, 907, 906, 905, 904, 902, 901]
  assert.deepEqual(await regNumbers(), lastThirty)
  // 904, 906, 908 and 910 sit one millisecond before today, "This Week", "Last 30 Days" and
  // "Last 3 Months" begin; 903 is tomorrow's first.
  const presets = [
    ['today', 'Today', [902, 901]],
    ['month', 'This Month', [902, 901]],
    ['week', 'This Week', [905, 904, 902, 901]],
    ['30days', 'Last 30 Days', lastThirty],
    ['90days', 'Last 3 Months', [912, 911, 909, 908, 907, 906, 905, 904, 902, 901]],
  ]
  for (const [key, label, want] of presets) {
    await searched(page, () => page.locator(`[data-test=report-search-page] [data-period="${key}"]`).click())
    assert.deepEqual(await marked(), [label])
    assert.deepEqual(await regNumbers(), want, label)
  }
})

test('report search: a day picked by hand holds that whole day; its row menu has no print entry', async () => {
  // The picker opens on a still page: the last search's loading screen (shown when a search is
  // slow, as on a busy machine) may still be leaving; once it closed the picker as it opened.
  await pageIdle(page)
  const panel = await openDatePanel(page, page.locator('[data-test=report-search-page] [data-test=date-range]'))
  // The picker opens on the period in force (December and January after "Last 3 Months"):
  // step on until February shows on the right.
  const february = panel.locator('.el-date-range-picker__content.is-right')
  while (!/February/.test(await february.locator('.el-date-range-picker__header').innerText())) {
    await february.locator('.el-date-range-picker__header .arrow-right').click()
  }
  const tenth = february.locator('td.available', { hasText: /^10$/ })
  await tenth.click()
  await tenth.click()
  await panel.waitFor({ state: 'hidden' })
  assert.deepEqual(await marked(), [])
  // Picking alone does not search.
  assert.equal((await regNumbers()).length, 10)
  await searched(page, () => page.locator('[data-test=search]').click())
  assert.deepEqual(await regNumbers(), [912, 911])

  await openMenu(page, page.locator('[data-test=lab-cases] tbody [data-test=row-menu]').first())
  const entries = page.locator('.el-dropdown-menu__item:visible')
  assert.deepEqual(await entries.allInnerTexts(), ['View Full Report', 'View Case Bill'])
  await page.keyboard.press('Escape')
})

test("today's reports: the fixed day, its lab cases and its badge", async () => {
  await openList('/LabReport', 'todays-reports-page')
  assert.equal(await page.locator('[data-test=day-badge]').innerText(), 'Sun, 1 Mar, 2026')
  assert.deepEqual(await regNumbers(), [902, 901])
  await searched(page, () => page.locator('[data-test=previous-day]').click())
  assert.equal(await page.locator('[data-test=day-badge]').innerText(), 'Sat, 28 Feb, 2026')
  assert.deepEqual(await regNumbers(), [904])
})
