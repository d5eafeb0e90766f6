// What the drawing benchmarks share: a page host on a filled home with Debian's Chromium signed
// in to it, and a bridge call sent again straight to that host (the anchor "its statements alone").
import { ADMIN, launchBrowser, scaled, signIn, signedIn, spawnPageHost } from '../e2e/tests/support.mjs'

// Resolves with { host, page, close }; close() ends the browser and the host.
export async function signedInPage(home) {
  const host = await spawnPageHost(home)
  const browser = await launchBrowser()
  const close = async () => {
    await browser.close()
    await host.stop()
  }
  try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1000 } })
    await page.goto(host.url)
    // A second run on the same home finds the session of the first still signed in.
    const signInButton = page.getByRole('button', { name: 'Sign In' })
    await signInButton.or(page.locator('.layout-wrapper[aria-busy=false]')).waitFor({ timeout: scaled(300_000) })
    if (await signInButton.isVisible()) await signIn(page, ADMIN.username, ADMIN.password())
    await signedIn(page)
    return { host, page, close }
  } catch (error) {
    await close()
    throw error
  }
}

// Sends the body of one of the page's bridge calls to the host again; answers the call's value.
export async function invokeAgain(host, body) {
  const token = new URL(host.url).searchParams.get('token')
  const headers = { 'Content-Type': 'application/json', 'X-Ostrel-Token': token, Origin: host.origin }
  const answer = await (await fetch(`${host.origin}/invoke`, { method: 'POST', headers, body })).json()
  if (!answer.ok) throw new Error(answer.error)
  return answer.value
}
