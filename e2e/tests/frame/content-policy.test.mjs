// The content policy the page is served with: read from the served header, then tried in the
// running page. An inline handler, an inline script and an image from another address are
// refused by the browser itself, whatever markup reaches the page.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import { closeRoad, keepFailureEvidence, launchBrowser, outsideServer, startHost } from '../support.mjs'

let host, browser, page, outside
const guard = keepFailureEvidence('content-policy', () => page)

before(guard('start', async () => {
  outside = await outsideServer()
  host = await startHost()
  browser = await launchBrowser()
}))

after(async () => {
  outside?.close()
  await closeRoad({ browser, host })
})

const directives = (policy) =>
  Object.fromEntries(policy.split(';').map((part) => part.trim().split(/\s+/)).map(([name, ...values]) => [name, values]))

test('the page, its scripts and its styles are served with the policy', async () => {
  for (const address of [host.url, `${host.origin}/index.html`, `${host.origin}/nubo.svg`]) {
    const response = await fetch(address)
    const policy = directives(response.headers.get('content-security-policy') ?? '')
    assert.deepEqual(policy['script-src'], ["'self'"], address)
    assert.deepEqual(policy['img-src'], ["'self'", 'data:', 'blob:'], address)
    assert.deepEqual(policy['connect-src'], ["'self'"], address)
    assert.deepEqual(policy['object-src'], ["'none'"], address)
    assert.deepEqual(policy['frame-src'], ["'none'"], address)
    assert.deepEqual(policy['default-src'], ["'self'"], address)
  }
})

test('an inline handler, an inline script and an outside image are refused in the running page', async () => {
  page = await browser.newPage()
  await page.addInitScript(() => {
    window.__refused = []
    document.addEventListener('securitypolicyviolation', (event) => window.__refused.push(event.effectiveDirective))
  })
  await page.goto(host.url)
  await page.getByText('Welcome Back').waitFor()
  await page.evaluate((outside) => {
    document.body.insertAdjacentHTML(
      'beforeend',
      `<img id="handler" src="missing.png" onerror="window.__handlerRan = true"><img id="outside" src="http://${outside}/r.png">`,
    )
    const script = document.createElement('script')
    script.textContent = 'window.__scriptRan = true'
    document.body.append(script)
  }, outside.host)
  // Both images have failed: an allowed handler would have run by then.
  await page.waitForFunction(() => ['handler', 'outside'].every((id) => document.getElementById(id).complete))
  await page.waitForFunction(() => window.__refused.length >= 3)
  assert.deepEqual(
    await page.evaluate(() => ({ handler: window.__handlerRan, script: window.__scriptRan, refused: [...window.__refused].sort() })),
    { handler: undefined, script: undefined, refused: ['img-src', 'script-src-attr', 'script-src-elem'] },
  )
  assert.deepEqual(outside.requests, [])
})
