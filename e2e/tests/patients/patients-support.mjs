// Helpers of the patient and referrer roads: a signed-in page on a fresh host, and its patients.
import { laboratory, openMenu, pageIdle, preparedHost } from '../support.mjs'


// A host with its database prepared and the generator on it, and a page in the given zone
// whose clock starts at `time`.
export async function patientHost(browser, { time, timezoneId = 'Asia/Kolkata' } = {}) {
  const prepared = await preparedHost(browser, { viewport: { width: 1440, height: 900 }, timezoneId, now: time, clock: 'running' })
  return { ...prepared, lab: await laboratory(prepared.host) }
}

// Opens a route of the signed-in page.
export async function openRoute(page, route) {
  await page.evaluate((r) => (window.location.hash = `#${r}`), route)
}

// A patient of these roads: registered in November 2023 unless told.
export const addPatient = (lab, fields) => lab.addPatient({ last_name: 'Patient', registered_on: 1_700_000_000_000, ...fields })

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

// Opens the profile of patient `id` from the patient directory.
export async function openPatientProfile(page, id) {
  await openRoute(page, '/PatientPage')
  await loadedPast(page, '.patient-directory', 'data-searches', 0)
  const row = page.locator('[data-test=patient-table] tbody tr.list-table-row')
    .filter({ has: page.locator('td:first-child', { hasText: new RegExp(`^#${id}$`) }) })
  await openMenu(page, row.getByRole('button', { name: 'Operation' }))
  await page.getByRole('menuitem', { name: 'Profile' }).click()
  await page.locator('.patient-detail[data-loaded=true]').waitFor()
}
