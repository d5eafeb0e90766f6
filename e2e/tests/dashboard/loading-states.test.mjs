// From "Sign In" to the dashboard's figures: every frame shows the sign-in page or one busy
// sign, never a blank page and never the frame's "Please wait..." over the drawn dashboard;
// while the figures' and the dues' reads are held back the cards and the widget show their
// loading state, never a 0 or "No pending dues found".
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { ADMIN, artifactDir, closeRoad, holdCalls, keepFailureEvidence, launchBrowser, pageIdle, preparedHost, signIn } from '../support.mjs'

let browser, host, page, db
keepFailureEvidence('dashboard-loading', () => page)

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
})

after(() => closeRoad({ db, browser, host }))

// Notes, frame by frame, what the window shows that it should not: nothing at all, or the
// frame's overlay over the dashboard.
function watchFrames() {
  const wrong = (window.__wrongFrames = [])
  const visible = (element) => element && element.checkVisibility()
  const look = () => {
    const overlay = [...document.querySelectorAll('.el-loading-mask.is-fullscreen')].some(visible)
    const dashboard = document.querySelector('[data-test=dashboard]')
    // The frame with nothing in its page area is blank too.
    const shown = document.querySelector('.login-page, .layout-wrapper .main-content > *')
    if (!overlay && !shown) wrong.push('a blank page')
    if (overlay && dashboard) wrong.push('"Please wait..." over the dashboard')
    if (!document.querySelector('[data-test=dashboard][data-figures-ready=true]')) requestAnimationFrame(look)
  }
  requestAnimationFrame(look)
}

test('sign-in to the dashboard: one busy sign, and no figure or empty list before it is read', async () => {
  const held = await holdCalls(page, /COUNT\(\*\) AS count FROM patient|FROM owing_/)
  await page.evaluate(watchFrames)
  await signIn(page, ADMIN.username, ADMIN.password())
  await page.locator('[data-test=dashboard]').waitFor()
  await held.seen
  await page.locator('[data-test=payment-due-widget][aria-busy=true]').waitFor()

  const cards = await page.locator('.list-figure strong').allInnerTexts()
  assert.equal(cards.length, 4)
  for (const text of cards) assert.doesNotMatch(text, /\d/, `a card reads "${text}" while its read is held back`)
  assert.equal(await page.locator('[data-test=figure-reading]').count(), 4)
  assert.equal(await page.getByText('No pending dues found').count(), 0)
  mkdirSync(path.join(artifactDir, 'dashboard'), { recursive: true })
  await page.screenshot({ path: path.join(artifactDir, 'dashboard', 'figures-being-read.png'), animations: 'disabled' })

  await held.release()
  await page.locator('[data-test=dashboard][data-figures-ready=true]').waitFor()
  await pageIdle(page)
  assert.deepEqual(await page.locator('.list-figure strong').allInnerTexts(), ['₹ 0.00', '0 Cases', '₹ 0.00', '0 Patients'])
  assert.equal(await page.getByText('No pending dues found').count(), 1)
  assert.deepEqual([...new Set(await page.evaluate(() => window.__wrongFrames))], [])
})
