// Helpers of the case-list roads: a page whose clock stands still in India's time zone, the
// generator on its database, and waits on the list's own search counter.
import { choose, laboratory, preparedHost } from '../support.mjs'

export const TIME_ZONE = 'Asia/Kolkata'
// A local time in India (UTC+5:30, no clock changes) as milliseconds.
export const ist = (y, m, d, h = 0, min = 0, s = 0, ms = 0) => Date.UTC(y, m - 1, d, h, min, s, ms) - 330 * 60_000

// A host and a page whose clock reads `now` (timers still run), up to its sign-in page, with the
// laboratory generator on its database.
export async function clockedHost(browser, now) {
  const prepared = await preparedHost(browser, { viewport: { width: 1600, height: 1000 }, timezoneId: TIME_ZONE, now })
  return { ...prepared, lab: await laboratory(prepared.host) }
}

// A patient of the case roads: a man of 30 with one mobile number, registered long ago.
export const addPatient = (lab, first, last = 'Test', extra = {}) =>
  lab.addPatient({ first_name: first, last_name: last, mobile: '9000000000', registered_on: 0, ...extra })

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

// The list page has drawn its first search and is not searching again.
export async function listDrawn(page) {
  await page.waitForFunction(() => {
    const root = document.querySelector('[data-test$=-page][data-searches]')
    return root && Number(root.dataset.searches) > 0 && root.getAttribute('aria-busy') === 'false'
  })
}

// Opens a list page by its address and waits for its first search.
export async function openList(page, route) {
  await page.evaluate((route) => (window.location.hash = `#${route}`), route)
  await listDrawn(page)
}

export async function listedIds(page) {
  return (await page.locator('[data-test=cases-table] [data-test=case-id]').allInnerTexts()).map((text) => Number(text.replace('#', '')))
}

export async function rowOf(page, caseId) {
  return page.locator('[data-test=cases-table] tbody tr', { has: page.locator('[data-test=case-id]', { hasText: new RegExp(`^#${caseId}$`) }) })
}

// The New Case form's section of a department.
export const caseSection = (page, department) => page.locator(`[data-section=${department}]`)

// A row of the New Case form's payment table, by its heading.
export const paymentRow = (page, label) =>
  page.locator('[data-test=payment] tr', { has: page.locator('th', { hasText: new RegExp(`^${label}$`) }) })

// Opens the department's section of the New Case form and picks one item by its option label.
export async function chooseCaseItem(page, department, label) {
  if ((await caseSection(page, department).count()) === 0) await page.locator(`.tile[data-department=${department}]`).click()
  await choose(page, caseSection(page, department).locator('.el-form-item').first(), label)
}

// Picks the items, then closes the option list.
export async function pickCaseItems(page, department, labels) {
  for (const label of labels) {
    await chooseCaseItem(page, department, label)
    // The next pick only once this one is drawn as a tag.
    await caseSection(page, department).locator('.el-tag', { hasText: label }).waitFor()
  }
  await page.keyboard.press('Escape')
  await page.waitForFunction(() => ![...document.querySelectorAll('.el-select-dropdown')].some((list) => list.checkVisibility()))
}
