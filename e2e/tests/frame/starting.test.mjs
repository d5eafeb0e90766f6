// Until the first screen stands the window shows the loading state (once the wait has lasted
// 200 ms), never a blank page; the sign-in form then takes over while the database is being
// prepared (its retries on a file that will not open take many seconds), a sign-in waiting for it.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { dataDir, launchBrowser, newHome, startHost, TIMEOUT } from '../support.mjs'

let browser

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
})

test('a file that will not open: the sign-in waits during the retries, then the failure page in its place', async () => {
  const host = await startHost()
  try {
    mkdirSync(dataDir(host.home), { recursive: true })
    writeFileSync(path.join(dataDir(host.home), 'ostrel.db'), Buffer.alloc(8192, 0x5a))
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    await page.goto(host.url)
    const signIn = page.getByRole('button', { name: 'Preparing database...' })
    await signIn.waitFor({ timeout: TIMEOUT.step })
    assert.equal(await page.locator('[data-test=starting]').count(), 0)
    await page.getByPlaceholder('Username').fill('quarvel')
    await page.getByPlaceholder('Password').fill('admin')
    await signIn.click()
    await page.locator('button.sign-in.is-disabled', { hasText: 'Preparing database...' }).waitFor({ timeout: TIMEOUT.step })
    await page.locator('#retry-database-bootstrap').waitFor({ timeout: TIMEOUT.firstLoad })
    // The failure ends the sign-in page: no form is left, and nobody was signed in.
    assert.equal(await page.locator('.login-page').count(), 0)
    assert.equal(await page.getByPlaceholder('Username').count(), 0)
    assert.equal(await page.locator('.layout-wrapper').count(), 0)
  } finally {
    await host.stop()
    host.remove()
  }
})

test('a good start hands the loading state over to the sign-in page', async () => {
  const host = await startHost()
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    await page.goto(host.url)
    await page.getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
    assert.equal(await page.locator('[data-test=starting]').count(), 0)
  } finally {
    await host.stop()
    host.remove()
  }
})

test('a start that waits shows "Please wait..." before any script of the page has run', async () => {
  const host = await startHost()
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    // The page's own scripts are held back until the loading state was seen: what shows then is
    // the document itself (the services' scripts in its head, which the window injects, still come).
    let release
    const held = new Promise((resolve) => (release = resolve))
    await page.route((url) => url.pathname.startsWith('/assets/') && url.pathname.endsWith('.js'), async (route) => {
      await held
      await route.continue()
    })
    await page.goto(host.url, { waitUntil: 'commit' })
    const starting = page.locator('[data-test=starting]')
    await starting.waitFor()
    assert.equal(await starting.locator('.el-loading-text').innerText(), 'Please wait...')
    assert.ok(await starting.locator('svg.circular').isVisible())
    release()
    await page.getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
    assert.equal(await starting.count(), 0)
  } finally {
    await host.stop()
    host.remove()
  }
})

test('a log folder that cannot be made: the program starts, and the page tells the reason once', async () => {
  const home = newHome()
  const logs = path.join(home, 'state', 'com.ostrel.quarvel', 'logs')
  mkdirSync(path.dirname(logs), { recursive: true })
  writeFileSync(logs, 'not a folder')
  const host = await startHost(home)
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    await page.goto(host.url)
    await page.getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
    const notice = page.locator('.native-notice-log')
    await notice.waitFor()
    assert.equal(await notice.count(), 1)
    assert.equal(
      (await notice.innerText()).trim(),
      `The log folder ${logs} cannot be used (Not a directory); this run logs to standard error only.`,
    )
    assert.equal(readFileSync(logs, 'utf8'), 'not a folder')
  } finally {
    await host.stop()
    host.remove()
  }
})
