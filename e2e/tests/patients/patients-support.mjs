// Helpers of the patient and referrer roads: a signed-in page on a fresh host, and fixture rows.
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { artifactDir, pageIdle } from '../support.mjs'
import { ADMIN, openDatabase, signedIn, signIn, signInPage, startHost } from '../frame/frame-support.mjs'

export { ADMIN }

// A host with its database prepared, and a page in the given zone whose clock starts at `time`.
export async function patientHost(browser, { time, timezoneId = 'Asia/Kolkata' } = {}) {
  const host = await startHost()
  const page = await browser.newPage({ viewport: { width: 1440, height: 900 }, timezoneId })
  if (time) await page.clock.install({ time })
  await signInPage(page, host.url)
  const db = await openDatabase(host)
  return { host, page, db }
}

export async function signInTo(page, username, password) {
  await signIn(page, username, password)
  await signedIn(page)
}

// Opens a route of the signed-in page.
export async function openRoute(page, route) {
  await page.evaluate((r) => (window.location.hash = `#${r}`), route)
}

export async function addPatient(db, fields) {
  const row = { title: 'Mr.', first_name: 'Test', last_name: 'Patient', sex: 'Male', years: 30, months: 0, days: 0, mobile: null,
    address: null, registered_on: 1_700_000_000_000, ...fields }
  const columns = Object.keys(row)
  const [, id] = await db.execute(
    `INSERT INTO patient (${columns.join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    columns.map((column) => row[column]),
  )
  return id
}

let rateId
// A case with one item at `price`, one money row holding `paid` and `discount`.
export async function addCase(db, { caseId, patientId, price = 500, paid = 0, discount = 0, status = 'due', date = 1_700_000_100_000 }) {
  if (!rateId) [, rateId] = await db.execute("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Sugar', 500, 'lab')")
  const [referrer] = await db.select('SELECT MIN(referrer_id) AS id FROM referrer')
  await db.execute('INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (?, ?, ?, ?, ?)', [
    caseId, patientId, referrer.id, date, status,
  ])
  await db.execute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, ?)', [caseId, rateId, price])
  await db.execute("INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (?, 'lab', ?, ?)", [caseId, paid, discount])
}

// Waits until the element's counter of finished loads has passed `after`.
export async function loadedPast(page, selector, attribute, after) {
  await page.waitForFunction(
    ([selector, attribute, after]) => Number(document.querySelector(selector)?.getAttribute(attribute)) > after,
    [selector, attribute, after],
  )
  await pageIdle(page)
}

export async function counter(page, selector, attribute) {
  return Number(await page.locator(selector).getAttribute(attribute))
}

export async function screenshot(page, name) {
  mkdirSync(artifactDir, { recursive: true })
  await page.screenshot({ path: path.join(artifactDir, `${name}.png`), fullPage: true, animations: 'disabled' })
}
