// Helpers of the report roads: a signed-in administrator, a small catalogue of its own and
// cases ordering it (from the generator), the shown case kept in the settings as after a reload, and the page's store.
export { signedInAdmin } from '../letterhead/letterhead-support.mjs'

export async function runAll(db, statements) {
  for (const statement of statements) {
    if (typeof statement === 'string') await db.execute(statement)
    else await db.execute(statement[0], statement[1])
  }
}

// A case of the report roads: a new patient (Mrs., of no age unless told) ordering these rates,
// with nothing owed; answers the case id.
export const reportCase = (lab, { patient, rates, caseDate, ...shape }) =>
  lab.addCase({ patient: { title: 'Mrs.', years: 0, ...patient }, referrer: 1, items: rates, date: caseDate, status: 'no due', ...shape })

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
