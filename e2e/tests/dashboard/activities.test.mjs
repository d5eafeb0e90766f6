// The activity log on a seeded laboratory, its clock standing on 15 March 2026 in India: the
// widget's limit and "Load More", the page's pager and filters, and a case deleted while the
// page is open, which reloads it with the deletion on top.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { ADMIN, choose, closeRoad, keepFailureEvidence, launchBrowser, pageIdle, screenshot, signInAs } from '../support.mjs'
import { addPatient, clockedHost, ist } from '../cases/cases-support.mjs'

let browser, host, page, db, lab
const ids = {}
const NOW = ist(2026, 3, 15, 15, 30)
keepFailureEvidence('activities', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db, lab } = await clockedHost(browser, NOW))
  const sugar = await lab.addRate({ name: 'Blood Sugar', price: 500, labType: 'lab' })
  ids.scan = await lab.addRate({ name: 'Abdomen', price: 700, labType: 'usg' })
  const asha = await lab.addReferrer({ first: 'Asha' })
  ids.doomed = await lab.addCase({ id: 901, patient: await addPatient(lab, 'Doomed', 'Case'), referrer: asha, date: ist(2026, 3, 10), items: [sugar], money: [['lab', 500, 0]], status: 'no due' })
  // 31 discount changes this week (one an hour back from this morning), 20 more earlier in the month.
  const add = async (time, detail) => {
    const [, actid] = await db.execute('INSERT INTO activity (act_datetime, userid) VALUES (?, 1)', [time])
    await detail(actid)
  }
  for (let n = 0; n < 31; n++) {
    await add(ist(2026, 3, 15, 9) - n * 3_600_000, (actid) =>
      db.execute("INSERT INTO activity_discount (actid, case_id, discount_old, discount_new) VALUES (?, ?, '10', 20)", [actid, 100 + n]))
  }
  for (let n = 0; n < 19; n++) {
    await add(ist(2026, 3, 1) + n * 3_600_000, (actid) =>
      db.execute("INSERT INTO activity_new_case_discount (actid, new_case_discount, case_id) VALUES (?, 25, ?)", [actid, 200 + n]))
  }
  // An items change: a lab item added and a usg item removed.
  await add(ist(2026, 3, 2), (actid) =>
    db.execute('INSERT INTO activity_rate (actid, case_id, rate_ids_added, rate_ids_removed) VALUES (?, ?, ?, ?)', [actid, ids.doomed, String(sugar), String(ids.scan)]))
  await signInAs(page, ADMIN.username, ADMIN.password())
})

after(() => closeRoad({ lab, db, browser, host }))

const root = () => page.locator('[data-test=activities]')
const loadCount = async () => Number(await root().getAttribute('data-loads'))
const entries = () => root().locator('[data-test=activity-entry]')

// Runs `act` and waits until the log has drawn the load it started.
async function reloaded(act) {
  const before = await loadCount()
  await act()
  await page.waitForFunction(
    (before) => {
      const log = document.querySelector('[data-test=activities]')
      return log && Number(log.dataset.loads) > before && log.getAttribute('aria-busy') === 'false'
    },
    before,
  )
}

// Opens the log afresh in its page or widget form (the dashboard) and waits for its first load.
async function openLog(form) {
  if (form === 'page') await openLog('widget')
  await page.evaluate((hash) => (window.location.hash = hash), form === 'page' ? '#/recentActivities' : '#/')
  await page.waitForFunction((form) => {
    const log = document.querySelector(`[data-test=activities][data-form=${form}]`)
    return log && Number(log.dataset.loads) > 0 && log.getAttribute('aria-busy') === 'false'
  }, form)
  await pageIdle(page)
}

test('the widget shows 30 of the week\'s 31 rows and one more after "Load More"', async () => {
  await openLog('widget')
  assert.equal(await root().locator('[data-test=period-line]').innerText(), 'Showing records for Past 7 Days (Week)')
  assert.equal(await entries().count(), 30)
  const more = root().locator('[data-test=load-more]')
  assert.equal((await more.innerText()).trim(), 'Load More Activities (1 remaining)')
  await more.click()
  await page.waitForFunction(() => document.querySelectorAll('[data-test=activities] [data-test=activity-entry]').length === 31)
  assert.equal(await more.count(), 0)
})

test('the page pages 51 rows, filters by type and text, and words an items change', async () => {
  await openLog('page')
  await reloaded(() => root().locator('[data-period="1month"]').click())
  assert.equal(await root().locator('[data-test=result-count]').innerText(), 'Found 51 records')
  // The entries in view come first, the rest of the page a frame later.
  await page.waitForFunction(() => document.querySelectorAll('[data-test=activities] [data-test=activity-entry]').length >= 50)
  assert.equal(await entries().count(), 50)
  await root().locator('[data-test=pager]').waitFor()

  await page.locator('input[data-test=search]').fill(String(ids.doomed))
  await page.waitForFunction(() => document.querySelectorAll('[data-test=activities] [data-test=activity-entry]').length === 1)
  assert.equal(await root().locator('[data-test=pager]').count(), 0)
  assert.equal(await entries().first().locator('[data-test=activity-text]').innerText(), 'Blood Sugar were added to lab case, Abdomen were removed from usg case')
  assert.equal(await entries().first().locator('[data-test=activity-badge]').innerText(), 'Investigation Added')
  await page.locator('input[data-test=search]').fill('no such thing')
  await root().locator('[data-test=empty-state]', { hasText: 'No activities match "no such thing"' }).waitFor()
  await page.locator('input[data-test=search]').fill('')

  await choose(page, root().locator('[data-test=type-filter]'), 'Discounts')
  await page.waitForFunction(() => document.querySelector('[data-test=result-count]')?.textContent.includes('Found 50 records'))
  await page.locator('.el-select-dropdown:visible').waitFor({ state: 'hidden' })
  await screenshot(page, 'activities')
})

test('an items change opens the bill of its case', async () => {
  await openLog('page')
  await reloaded(() => root().locator('[data-period="1month"]').click())
  await page.locator('input[data-test=search]').fill(String(ids.doomed))
  await page.waitForFunction(() => document.querySelectorAll('[data-test=activities] [data-test=activity-entry]').length === 1)
  await entries().first().getByText('View Bill →').click()
  await page.waitForFunction(() => window.location.hash === '#/CaseBill')
  await page.locator('[data-test=bill] [data-test=patient-name]', { hasText: 'Doomed' }).waitFor()
})

test('deleting a case while the page is open reloads it with the deletion on top', async () => {
  await openLog('page')
  // The deletion as the case list runs it, through the page's own method set.
  await reloaded(() =>
    page.evaluate((caseId) => {
      const methods = document.querySelector('#app').__vue_app__.config.globalProperties
      return methods.deleteCase(caseId, { userId: 1, username: 'Administrator', role: 'admin' })
    }, ids.doomed),
  )
  const first = entries().first()
  assert.equal(await first.locator('[data-test=activity-badge]').innerText(), 'Case & Patient Deleted')
  assert.match(await first.innerText(), new RegExp(`Case #${ids.doomed} for patient .*Doomed Case was permanently deleted`))
  assert.match(await first.locator('[data-test=activity-meta]').innerText(), new RegExp(`Reg\\. No: #${ids.doomed}`))
})
