// While the database is being prepared (its retries on a file that will not open take many
// seconds) the window shows the loading state over the sign-in page, never a blank page.
import assert from 'node:assert/strict'
import { mkdirSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { dataDir, launchBrowser, startHost, TIMEOUT } from '../support.mjs'

let browser

before(async () => {
  browser = await launchBrowser()
})

after(async () => {
  await browser?.close()
})

test('a file that will not open: "Please wait..." during the retries, then the failure page in its place', async () => {
  const host = await startHost()
  try {
    mkdirSync(dataDir(host.home), { recursive: true })
    writeFileSync(path.join(dataDir(host.home), 'ostrel.db'), Buffer.alloc(8192, 0x5a))
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    await page.goto(host.url)
    const starting = page.locator('[data-test=starting]')
    await starting.waitFor({ timeout: TIMEOUT.step })
    assert.equal(await starting.locator('.el-loading-text').innerText(), 'Please wait...')
    assert.ok(await starting.locator('svg.circular').isVisible())
    await page.locator('#retry-database-bootstrap').waitFor({ timeout: TIMEOUT.firstLoad })
    assert.equal(await starting.count(), 0)
    // The sign-in page mounts beneath the loading state; the failure ends it, so no form is left.
    assert.equal(await page.locator('.login-page').count(), 0)
    assert.equal(await page.getByPlaceholder('Username').count(), 0)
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
