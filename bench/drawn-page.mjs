// What the drawing benchmarks share: a page host on a filled home with Debian's Chromium signed
// in to it, a bridge call sent again straight to that host ("its statements alone", told only),
// and the bare page doing a drawn figure's work (the anchor its goal is set against).
import { readFileSync } from 'node:fs'
import { ADMIN, launchBrowser, scaled, signIn, signedIn, spawnPageHost } from '../e2e/tests/support.mjs'
import { median, row } from './table.mjs'

// The bare page's work and the count of rows in view, shared with the real window's figures;
// evaluated in a page (a page's own script rules do not apply to what is evaluated).
const bareWork = readFileSync(new URL('./bare-work.js', import.meta.url), 'utf8')

// The page secret the drawn page names itself by, by host: the host answers a database handle
// only to the page that loaded it, so what is sent again beside the drawn page is sent as it.
const pageSecrets = new WeakMap()
const asTheDrawnPage = (host) => ({ 'X-Ostrel-Token': new URL(host.url).searchParams.get('token'), 'X-Ostrel-Page': pageSecrets.get(host) ?? '' })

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
    page.on('request', (request) => {
      const secret = request.url().endsWith('/invoke') && request.headers()['x-ostrel-page']
      if (secret) pageSecrets.set(host, secret)
    })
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
  const headers = { 'Content-Type': 'application/json', ...asTheDrawnPage(host), Origin: host.origin }
  const answer = await (await fetch(`${host.origin}/invoke`, { method: 'POST', headers, body })).json()
  if (!answer.ok) throw new Error(answer.error)
  return answer.value
}

// The anchor "a bare page doing the same work": a blank document on the host's own origin, in a
// tab beside the drawn page, that sends the bodies the drawn page sent (one after the other, as
// the page's queue runs them), reads their rows, draws `visible` of them in a plain <table> and
// ends on the frame wait the drawn figures end on (bench/bare-work.js, which the real window's
// figures share). Answers { ms(bodies, visible) }.
export async function barePage(host, page) {
  // A context of its own (the drawn page owns its context); it calls as the drawn page.
  const bare = await page.context().browser().newPage({ viewport: page.viewportSize() })
  const address = `${host.origin}/bench-bare-page`
  await bare.route(address, (route) => route.fulfill({ contentType: 'text/html', body: '<!doctype html><meta charset="utf-8"><title>bare</title><body></body>' }))
  await bare.goto(address)
  await bare.evaluate(bareWork)
  let told = false
  const ms = async (bodies, visible) => {
    if (!told) console.error(`bare page: ${bodies.map((body) => JSON.parse(body).cmd).join(', ')}; ${visible} rows drawn`)
    told = true
    await bare.bringToFront()
    try {
      return await bare.evaluate(
        ({ bodies, visible, caller }) =>
          window.benchBareWork(document, bodies, visible, async (body) => {
            // Asked in parts as the page asks: lines of rows, the answer (with the last rows) last.
            const headers = { 'Content-Type': 'application/json', ...caller, 'X-Ostrel-Parts': 'rows' }
            const lines = (await (await fetch('/invoke', { method: 'POST', headers, body })).text()).split('\n').filter(Boolean)
            const answer = JSON.parse(lines.pop())
            if (!answer.ok) throw new Error(answer.error)
            return Array.isArray(answer.value) ? [...lines.flatMap((line) => JSON.parse(line)), ...answer.value] : answer.value
          }),
        { bodies, visible, caller: asTheDrawnPage(host) },
      )
    } finally {
      await page.bringToFront()
    }
  }
  return { ms }
}

// The rows of the drawn page's tables in view (or the elements of `selector`): the rows the
// bare page draws too.
export function visibleRows(page, selector = 'tbody tr') {
  return page.evaluate(`${bareWork}\nbenchRowsInView(document, ${JSON.stringify(selector)})`)
}

export const BARE_GOAL = '<= 1.2'
// The goal column of a drawn figure beside its statements alone: its goal is the bare page's row.
export const TOLD_ONLY = 'told only: goal on its bare-page row'

// The row "drawn / the bare page doing the same work".
export function bareRow(figure, drawn, bare) {
  row(`${figure} / a bare page doing the same work`, median(drawn), median(bare), 'ms', BARE_GOAL)
}

// Every bridge call body the page sends from the last reset on: what the bare page sends again.
export function bridgeCalls(page) {
  let bodies = []
  page.on('request', (request) => {
    if (request.url().endsWith('/invoke')) bodies.push(request.postData() ?? '')
  })
  return {
    reset: () => (bodies = []),
    taken: () => bodies,
  }
}
