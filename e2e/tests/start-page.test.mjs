// The page served by the page host and driven in Chromium: it reaches the native side
// through its bridge, and everything it loads comes from its own origin.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, launchBrowser, screenshot, startHost } from './support.mjs'

let host
let browser

before(async () => {
  host = await startHost()
  browser = await launchBrowser()
})

after(() => closeRoad({ browser, host }))

// The page's own call, made with the token that its bridge kept for the session.
function invokeFromPage(page, cmd, args = {}) {
  return page.evaluate(
    async ([cmd, args]) => {
      const token = sessionStorage.getItem('ostrel.pagehost.token')
      const response = await fetch('/invoke', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-Ostrel-Token': token },
        body: JSON.stringify({ cmd, args }),
      })
      return response.json()
    },
    [cmd, args],
  )
}

test('the page starts through the shell and shows its start page with its own images and fonts', async () => {
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
  const requested = []
  page.on('request', (request) => requested.push(request.url()))
  const failures = []
  page.on('pageerror', (error) => failures.push(error.message))

  await page.goto(host.url)
  assert.equal(await page.title(), 'Quarvel Offline Pathology Software')
  // The sign-in page mounts only after the database was opened through the shell.
  await page.getByText('Welcome Back').waitFor()
  assert.deepEqual(await invokeFromPage(page, 'plugin:app|version'), { ok: true, value: '0.3.151' })

  const icon = page.locator('img[alt="Quarvel icon"]')
  await page.waitForFunction((img) => img.complete && img.naturalWidth > 0, await icon.elementHandle())
  // Drawn 44 px wide: its copy at twice that, not the 513 px application icon.
  assert.equal(await icon.evaluate((img) => img.naturalWidth), 88)
  assert.match(await icon.getAttribute('src'), /^\/assets\/signin-icon-[\w-]+\.png$/)
  await page.evaluate(() => document.fonts.ready)
  assert.ok(await page.evaluate(() => [...document.fonts].some((f) => f.family.includes('Inter') && f.status === 'loaded')))

  await screenshot(page, 'pagehost-start-page', { fullPage: false })

  // Without the token in the address, after a hash navigation and a reload, the bridge
  // still answers: the page comes up again.
  await page.goto(`${host.origin}/#/elsewhere`)
  await page.reload()
  await page.getByText('Welcome Back').waitFor()

  const outside = requested.filter((url) => !url.startsWith(`${host.origin}/`) && !url.startsWith('data:'))
  assert.deepEqual(outside, [])
  assert.deepEqual(failures, [])
})

test('the page host refuses a call without the run token', async () => {
  const response = await fetch(`${host.origin}/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ cmd: 'plugin:app|version', args: {} }),
  })
  assert.equal(response.status, 403)
  assert.equal(await response.text(), 'forbidden')
})
