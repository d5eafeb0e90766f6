// Helpers of the report roads: a signed-in administrator, a small catalogue of its own and
// cases ordering it, the shown case kept in the settings as after a reload, and the page's store.
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { artifactDir } from '../support.mjs'
export { signedInAdmin } from '../letterhead/letterhead-support.mjs'

export async function runAll(db, statements) {
  for (const statement of statements) {
    if (typeof statement === 'string') await db.execute(statement)
    else await db.execute(statement[0], statement[1])
  }
}

// A patient and a case ordering the given rates; answers the case id.
export async function addCase(db, { patient, rates, caseDate = Date.now() }) {
  const [, patientId] = await db.execute(
    'INSERT INTO patient (title, first_name, last_name, sex, years, months, days) VALUES (?, ?, ?, ?, ?, ?, ?)',
    [patient.title ?? 'Mrs.', patient.first_name, patient.last_name ?? '', patient.sex, patient.years ?? 0, patient.months ?? 0, patient.days ?? 0],
  )
  const [, caseId] = await db.execute(
    "INSERT INTO case_table (patient_id, referrer_id, collection_charges, case_date, case_status) VALUES (?, 1, 0, ?, 'no due')",
    [patientId, caseDate],
  )
  for (const rateid of rates) await db.execute('INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (?, ?, 0)', [caseId, rateid])
  return caseId
}

// The settings key the report page falls back on when the store holds no case.
export async function keepShownCase(host, caseId) {
  const rid = await host.invoke('plugin:store|load', { path: 'user-settings.json', autoSave: true })
  await host.invoke('plugin:store|set', { rid, key: 'storedCaseID', value: caseId })
}

// The page's store, through the mounted application.
export function storeCall(page, method, ...args) {
  return page.evaluate(
    ([method, args]) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')[method](...args),
    [method, args],
  )
}

export function storeValue(page, name) {
  return page.evaluate((name) => document.querySelector('#app').__vue_app__.config.globalProperties.$pinia._s.get('main')[name], name)
}

// Opens the report page and waits until its load has drawn the case.
export async function openReport(page, caseId) {
  if (!page.url().includes('#/SetupPage')) await page.evaluate(() => (window.location.hash = '#/SetupPage'))
  await page.locator(`[data-test=lab-report][data-loaded=true][data-case="${caseId}"]`).waitFor()
}

export const paramRow = (page, paramid) => page.locator(`tr.param-row[data-param="${paramid}"]`).first()

export async function typeValue(page, paramid, value) {
  const input = paramRow(page, paramid).locator('input, textarea').first()
  await input.fill(value)
}

export async function screenshot(page, name) {
  const folder = path.join(artifactDir, 'reports')
  mkdirSync(folder, { recursive: true })
  const file = path.join(folder, `${name}.png`)
  await page.screenshot({ path: file, fullPage: true })
  return file
}
