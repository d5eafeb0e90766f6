// Helpers of the case-list roads: a page whose clock stands still in India's time zone, cases
// written straight into the host's database, and waits on the list's own search counter.
import { startHost, openDatabase, signInPage, signIn, signedIn, signOut, addUser, ADMIN } from '../frame/frame-support.mjs'

export { ADMIN, addUser, signOut }

export const TIME_ZONE = 'Asia/Kolkata'
// A local time in India (UTC+5:30, no clock changes) as milliseconds.
export const ist = (y, m, d, h = 0, min = 0, s = 0, ms = 0) => Date.UTC(y, m - 1, d, h, min, s, ms) - 330 * 60_000

// A host and a page whose clock reads `now` (timers still run), up to its sign-in page.
export async function clockedHost(browser, now) {
  const host = await startHost()
  const page = await browser.newPage({ viewport: { width: 1600, height: 1000 }, timezoneId: TIME_ZONE })
  await page.clock.setFixedTime(now)
  await signInPage(page, host.url)
  const db = await openDatabase(host)
  return { host, page, db }
}

export async function signInAs(page, username, password) {
  await signIn(page, username, password)
  await signedIn(page)
}

// A catalogue to book: rates of the lab and outsource departments and referrers.
export async function addCatalogue(db) {
  const rate = async (name, price, labType) =>
    (await db.execute("INSERT INTO rate (rate_test_name, rate, for_gender, lab_type, test_booking_allowed) VALUES (?, ?, 'Both', ?, 'yes')", [name, price, labType]))[1]
  const referrer = async (first) =>
    (await db.execute("INSERT INTO referrer (ref_title, ref_first_name, ref_last_name, degree, active, reg_date) VALUES ('Dr.', ?, 'Rao', 'MD', 'true', 0)", [first]))[1]
  return { rate, referrer }
}

export async function addPatient(db, first, last = 'Test', extra = {}) {
  const [, id] = await db.execute(
    'INSERT INTO patient (title, first_name, last_name, sex, years, months, days, mobile, registered_on) VALUES (?, ?, ?, ?, ?, 0, 0, ?, 0)',
    [extra.title ?? 'Mr.', first, last, extra.sex ?? 'Male', extra.years ?? 30, extra.mobile ?? '9000000000'],
  )
  return id
}

// A case with its items (rate id and price) and money rows (department, paid, discount).
export async function addCase(db, { id, patient, referrer, date, items, money = [], status = 'due', by = ['admin', 'admin'] }) {
  const [, caseId] = await db.execute(
    `INSERT INTO case_table (${id ? 'case_id, ' : ''}patient_id, referrer_id, collection_charges, case_date, case_status, payment_mode, created_by_user_id, created_by_username, created_by_role)
     VALUES (${id ? '?, ' : ''}?, ?, 0, ?, ?, 'cash', 1, ?, ?)`,
    [...(id ? [id] : []), patient, referrer, date, status, by[1], by[0]],
  )
  for (const [rateid, price] of items) await db.execute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, ?)', [caseId, rateid, price])
  for (const [labType, paid, discount] of money) {
    await db.execute('INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, ?, ?, ?)', [caseId, labType, paid, discount])
  }
  return caseId
}

const listPage = (page) => page.locator('[data-test$=-page][data-searches]')

export async function searchCount(page) {
  return Number(await listPage(page).getAttribute('data-searches'))
}

// Runs `act` and waits until the list has drawn the search it started.
export async function searched(page, act) {
  const before = await searchCount(page)
  await act()
  await page.waitForFunction(
    (before) => {
      const root = document.querySelector('[data-test$=-page][data-searches]')
      return root && Number(root.dataset.searches) > before && root.getAttribute('aria-busy') === 'false'
    },
    before,
  )
}

// Opens a list page by its address and waits for its first search.
export async function openList(page, route) {
  await page.evaluate((route) => (window.location.hash = `#${route}`), route)
  await page.waitForFunction(() => {
    const root = document.querySelector('[data-test$=-page][data-searches]')
    return root && Number(root.dataset.searches) > 0 && root.getAttribute('aria-busy') === 'false'
  })
}

export async function listedIds(page) {
  return (await page.locator('[data-test=cases-table] [data-test=case-id]').allInnerTexts()).map((text) => Number(text.replace('#', '')))
}

export async function rowOf(page, caseId) {
  return page.locator('[data-test=cases-table] .el-table__row', { has: page.locator('[data-test=case-id]', { hasText: new RegExp(`^#${caseId}$`) }) })
}
