// Helpers of the administration suites: an administrator on a fresh database, opening a page
// from the dashboard, the guard's refusal, and screenshots.
import path from 'node:path'
import { after, before } from 'node:test'
import { ADMIN, closeRoad, launchBrowser, preparedHost, signIn, TIMEOUT } from '../support.mjs'

export const DENIED = 'Access denied: Administrator privileges required.'

// One browser and page host for a whole file: `road` gains browser, host, page and db before
// the first test, after `prepare(road)` has run; everything is removed after the last.
export function roadOnFreshHost(prepare) {
  const road = {}
  before(async () => {
    road.browser = await launchBrowser()
    Object.assign(road, await preparedHost(road.browser))
    await prepare?.(road)
  })
  after(() => closeRoad(road))
  return road
}

// The root finishes a sign-in (state file, then the dashboard) after the layout shows, and
// says so on the console; a page opened before that would be replaced by the dashboard.
export async function signInTo(page, username, password) {
  const finished = page.waitForEvent('console', {
    predicate: (message) => message.text().startsWith(`Login successful for user: ${username} `),
    timeout: TIMEOUT.firstLoad,
  })
  await signIn(page, username, password)
  await finished
  await page.locator('[data-test=dashboard]').waitFor()
}

export const signInAdmin = (page) => signInTo(page, ADMIN.username, ADMIN.password())

// Opens a path from the dashboard, so that every opening mounts the page afresh.
export async function openFromDashboard(page, hashPath) {
  await page.evaluate(() => (window.location.hash = '#/'))
  await page.locator('[data-test=dashboard]').waitFor()
  await page.evaluate((p) => (window.location.hash = `#${p}`), hashPath)
}

// Opens a path that the guard must refuse: its warning, then back on the dashboard.
export async function expectRefused(page, hashPath) {
  await toastAfter(page, DENIED, () => openFromDashboard(page, hashPath))
  await page.waitForFunction(() => window.location.hash === '#/')
}

export const storedSymbol = (page) => page.evaluate(() => localStorage.getItem('centreCurrencySymbol'))

// Runs `action` and waits for a toast with `text` that was not on screen before it.
export async function toastAfter(page, text, action) {
  await page.evaluate(() => document.querySelectorAll('.el-message').forEach((m) => m.setAttribute('data-seen', '')))
  await action()
  await page.locator('.el-message:not([data-seen])', { hasText: text }).first().waitFor({ timeout: TIMEOUT.step })
}
