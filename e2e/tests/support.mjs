// The one support module of the browser roads: the page host in a temporary home, its database
// beside the page, the laboratory generator, Debian's Chromium, the signed-in page, waits on the
// page's state, screenshots and teardown.
import { execFileSync, spawn } from 'node:child_process'
import { createHash, pbkdf2, randomBytes } from 'node:crypto'
import { Agent, createServer, request as httpRequest } from 'node:http'
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, renameSync, rmSync, statSync, existsSync, writeFileSync } from 'node:fs'
import { createRequire } from 'node:module'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { afterEach } from 'node:test'
import { fileURLToPath, pathToFileURL } from 'node:url'
import { chromium } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))
export const buildDir = path.resolve(here, '..', '..', process.env.OSTREL_BUILD_DIR ?? 'build')
export const artifactDir = path.join(buildDir, 'test-artifacts')

// Every wait of the suites, from the one table of limits beside the page's tests: outer bounds
// that grow with the machine's load, since each wait watches the page's own signs.
import { LIMIT as TIMEOUT, LIMIT_SCALE, scaled } from '../../ui/testing/limits.mjs'
import { rowObjects } from '../../ui/core/select-rows.mjs'
export { TIMEOUT, LIMIT_SCALE, scaled }

// Polls `read` until `test` accepts what it answers; for state outside the page (rows, files).
export async function waitUntil(read, test, what, timeout = TIMEOUT.rows) {
  const end = Date.now() + timeout
  for (;;) {
    const value = await read()
    if (test(value)) return value
    if (Date.now() > end) throw new Error(`${what} never held: ${JSON.stringify(value)}`)
    await new Promise((done) => setTimeout(done, 100))
  }
}

// Starts a page host program (ostrel_pagehost unless `program` names another of bin/) on a
// free port with its folders under `home` (data, state, config, cache, which must exist) and
// `env` added. Resolves with { url, origin, home, nextUrl, stop }; nextUrl() waits for the
// address the same process prints after a restart; stop(signal) leaves the home.
export async function spawnPageHost(home, { program: name = 'ostrel_pagehost', env: extraEnv = {} } = {}) {
  const program = path.join(buildDir, 'bin', name)
  if (!existsSync(program)) throw new Error(`${program} is not built`)
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    ...extraEnv,
  }
  const child = spawn(program, ['--port', '0'], { env, stdio: ['pipe', 'pipe', 'pipe'] })
  let stderr = ''
  let stdout = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  child.stdout.on('data', (chunk) => (stdout += chunk))
  const urls = () => [...stdout.matchAll(/^PAGEHOST_URL=(\S+)$/gm)].map((found) => found[1])
  const waitForUrl = (count) =>
    new Promise((resolve, reject) => {
      const check = () => {
        if (urls().length < count) return false
        done()
        resolve(urls()[count - 1])
        return true
      }
      const failed = (code) => {
        done()
        reject(new Error(`${name} ended with ${code}\n${stderr}`))
      }
      const timer = setTimeout(() => {
        done()
        reject(new Error(`no PAGEHOST_URL number ${count} within ${TIMEOUT.hostStart} ms\n${stdout}\n${stderr}`))
      }, TIMEOUT.hostStart)
      const done = () => {
        clearTimeout(timer)
        child.stdout.off('data', check)
        child.off('exit', failed)
      }
      if (check()) return
      child.stdout.on('data', check)
      child.on('exit', failed)
    })
  const url = await waitForUrl(1)
  let seen = 1
  const nextUrl = () => waitForUrl(++seen)
  // SIGKILL stands for a crash or a power loss: the program ends with nothing done.
  const stop = async (signal = 'SIGTERM') => {
    if (child.exitCode === null && child.signalCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve))
      child.kill(signal)
      await ended
    }
  }
  return { url, origin: new URL(url).origin, home, nextUrl, stop }
}

export const binDir = path.join(buildDir, 'bin')

export function buildSetting(name) {
  for (const line of readFileSync(path.join(binDir, 'ostrel.conf'), 'utf8').split('\n')) {
    const eq = line.indexOf('=')
    if (eq > 0 && line.slice(0, eq).trim() === name) return line.slice(eq + 1).trim()
  }
  throw new Error(`${name} is not in ostrel.conf`)
}

export const ADMIN = { username: 'quarvel', password: () => buildSetting('admin_initial_password') }

export function newHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'ostrel-e2e-'))
  for (const folder of ['data', 'state', 'config', 'cache']) mkdirSync(path.join(home, folder))
  return home
}

export const dataDir = (home) => path.join(home, 'data', 'com.ostrel.quarvel')

// One POST to the host; resolves with the answer's text. A call that went out on a kept-alive
// connection which ended before a single byte of answer came back is marked `neverRead`: the host
// reads a request only while it keeps the connection, and answers every request it has read, so
// it had let that connection go idle (5 s) before this request came. (Were the host killed
// instead, its port is closed and a second try fails too.) `agent: false` is a fresh connection.
function postCall(address, headers, body, agent) {
  return new Promise((resolve, reject) => {
    const call = httpRequest(address, { method: 'POST', agent, headers: { ...headers, 'Content-Length': Buffer.byteLength(body) } }, (response) => {
      const chunks = []
      response.on('data', (chunk) => chunks.push(chunk))
      response.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')))
      response.on('error', reject)
    })
    let readBefore = 0
    call.on('socket', (socket) => (readBefore = socket.bytesRead))
    call.on('error', (error) => {
      const dropped = error.code === 'ECONNRESET' || error.code === 'EPIPE'
      error.neverRead = dropped && call.reusedSocket && (call.socket?.bytesRead ?? readBefore) === readBefore
      reject(error)
    })
    call.end(body)
  })
}

// Starts the host on `home` (a fresh one when not given); stop() leaves the home in place and
// remove() deletes it. `options` go to spawnPageHost (another host program, added environment).
export async function startHost(home = newHome(), options = {}) {
  const { url, stop, nextUrl } = await spawnPageHost(home, options)
  const origin = new URL(url).origin
  const token = new URL(url).searchParams.get('token')
  const headers = { 'Content-Type': 'application/json', 'X-Ostrel-Token': token, Origin: origin }
  const keptAlive = new Agent({ keepAlive: true })
  const invoke = async (cmd, args = {}) => {
    const body = JSON.stringify({ cmd, args })
    const text = await postCall(`${origin}/invoke`, headers, body, keptAlive).catch((error) => {
      if (!error.neverRead) throw error
      return postCall(`${origin}/invoke`, headers, body, false)
    })
    const answer = JSON.parse(text)
    if (!answer.ok) throw new Error(answer.error)
    return answer.value
  }
  return { url, origin, home, invoke, stop, nextUrl, remove: () => rmSync(home, { recursive: true, force: true }) }
}

// A keyed handle on the host's database, for arranging and checking rows beside the page.
export async function openDatabase(host) {
  const db = await host.invoke('plugin:sql|load', { db: `sqlite:${path.join(dataDir(host.home), 'ostrel.db')}` })
  const key = await host.invoke('get_db_key')
  await host.invoke('plugin:sql|execute', { db, query: `PRAGMA key = '${key}';`, values: [] })
  await host.invoke('plugin:sql|execute', { db, query: 'PRAGMA cipher_compatibility = 3;', values: [] })
  // A write of the page may hold the file for a moment: wait for it as the page's own handle does.
  await host.invoke('plugin:sql|execute', { db, query: 'PRAGMA busy_timeout = 5000;', values: [] })
  return {
    // Rows as the page's own layer reads them: objects keyed by their columns.
    select: async (query, values = []) => rowObjects(await host.invoke('plugin:sql|select', { db, query, values })),
    execute: (query, values = []) => host.invoke('plugin:sql|execute', { db, query, values }),
    close: () => host.invoke('plugin:sql|close', { db }),
  }
}

// The SQL statements a page's call carries, each as {cmd, query, values} of the execute or
// select it stands for: a batch (a transaction's statements) holds several, a call is itself.
export function sqlStatements(call) {
  if (call.cmd !== 'plugin:sql|batch') return [{ cmd: call.cmd, query: String(call.args?.query ?? ''), values: call.args?.values }]
  return (call.args?.statements ?? []).map((s) => ({ cmd: s.select ? 'plugin:sql|select' : 'plugin:sql|execute', query: String(s.query ?? ''), values: s.values }))
}

// Page messages (toasts) as text, newest last.
export async function toasts(page) {
  return page.locator('.el-message').allInnerTexts()
}

export async function signIn(page, username, password) {
  await page.getByPlaceholder('Username').fill(username)
  await page.getByPlaceholder('Password', { exact: true }).fill(password)
  await page.getByRole('button', { name: 'Sign In' }).click()
}

// The layout after a sign-in, once the root has written the state file and chosen the page.
export async function signedIn(page) {
  await page.locator('.layout-wrapper[aria-busy=false]').waitFor()
}

// Signs in and waits until the sign-in is finished and the landing page drawn.
export async function signInAs(page, username, password) {
  await signIn(page, username, password)
  await signedIn(page)
  await page.locator('[data-test=dashboard]').waitFor()
}

// Opens the page at `url` and waits for its sign-in page (a fresh home first prepares the database).
// The sign-in form is drawn before the database is prepared; it is busy until then.
export async function signInPage(page, url) {
  await page.goto(url)
  await page.locator('.login-page form[aria-busy=false]').getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
}

export async function signOut(page) {
  await page.locator('[data-test=logout]').click()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()
}

// A stored password in the page's hashed form, so fixtures need no clear text in the table.
// Hashed on the thread pool: 600,000 rounds held the test process for seconds on a loaded
// machine, past the host's keep-alive.
export async function hashedPassword(password) {
  const salt = randomBytes(16)
  const digest = await new Promise((resolve, reject) => pbkdf2(password, salt, 600000, 32, 'sha256', (error, key) => (error ? reject(error) : resolve(key))))
  return `pbkdf2-sha256$600000$${salt.toString('base64')}$${digest.toString('base64')}`
}

export async function addUser(db, { username, password, role = 'employee', permissions = {}, active = 1, fullName = '' }) {
  const [, id] = await db.execute(
    'INSERT INTO user (username, password, role, full_name, is_active, permissions) VALUES (?, ?, ?, ?, ?, ?)',
    [username, await hashedPassword(password), role, fullName, active, JSON.stringify(permissions)],
  )
  return id
}

// Starts a host, lets a first page create and migrate the database, and hands back both. The
// page is `viewport` large, in `timezoneId` when given, and its clock stands still at `now`
// (with `clock: 'running'`, starts there and runs on).
export async function preparedHost(browser, { home, viewport = { width: 1280, height: 720 }, timezoneId, now, clock = 'still', ...options } = {}) {
  const host = await startHost(home, options)
  const page = await browser.newPage({ viewport, ...(timezoneId ? { timezoneId } : {}) })
  if (now !== undefined) await (clock === 'running' ? page.clock.install({ time: now }) : page.clock.setFixedTime(now))
  await signInPage(page, host.url)
  const db = await openDatabase(host)
  return { host, page, db }
}

// The page's console and errors, kept for the evidence of a failed road.
const consoles = new WeakMap()

// Runs in every document before its scripts: notes each toast (Element Plus message) as it
// appears, so a road sees a toast even when it is gone again before the road looks.
function keepToastJournal() {
  const journal = (window.__toastJournal = [])
  new MutationObserver((records) => {
    for (const record of records) {
      for (const node of record.addedNodes) {
        if (node.nodeType === 1 && node.matches('.el-message')) journal.push({ text: node.textContent.trim(), taken: false })
      }
    }
  }).observe(document, { childList: true, subtree: true })
}

// Waits for a toast holding `text` that no earlier wait took, and takes it.
export async function waitForToast(page, text, count = 1) {
  await page.waitForFunction(
    ([text, count]) => {
      const hits = window.__toastJournal.filter((toast) => !toast.taken && toast.text.includes(text))
      if (hits.length < count) return false
      for (const hit of hits.slice(0, count)) hit.taken = true
      return true
    },
    [text, count],
  )
}

// Toasts shown so far no longer count for waitForToast or newToasts.
export async function forgetToasts(page) {
  await page.evaluate(() => window.__toastJournal.forEach((toast) => (toast.taken = true)))
}

// Texts of the toasts shown since the last forgetToasts, oldest first.
export async function newToasts(page) {
  return page.evaluate(() => window.__toastJournal.filter((toast) => !toast.taken).map((toast) => toast.text))
}

// Clicks `trigger` and waits until its dropdown menu is shown: the menu takes the focus once its
// opening transition has ended. An item clicked while the menu still grows is clicked again after
// a forced scroll, and a menu flipped above its button for want of room below flips back under it
// as the page scrolls, between the press and the release: the click misses the item.
export async function openMenu(page, trigger) {
  const menuShown = () => page.evaluate(() => [...document.querySelectorAll('.el-dropdown-menu')].some((menu) => menu.checkVisibility()))
  await clickUntilShown(() => trigger.click(), menuShown, 'the menu')
  await page.waitForFunction(() => {
    const menu = document.activeElement?.closest('.el-dropdown-menu')
    return Boolean(menu?.checkVisibility())
  })
  await popperStandsOpen(page)
}

// Waits until the popper (an option list, a menu) around the element of this id, else around
// the focused element, stands open: shown and no longer zooming in or out. While it zooms its
// items move under the pointer, and a press and release on two places click nothing.
export async function popperStandsOpen(page, id = null) {
  await page.waitForFunction((id) => {
    const inner = id ? document.getElementById(id) : document.activeElement
    const popper = inner?.closest('.el-popper')
    return popper != null && popper.checkVisibility() && !/-(enter|leave)-/.test(popper.className)
  }, id)
}

// Clicks, and clicks again while nothing has opened for a while: a click that lands as its
// target is drawn anew (a row of a search just answered, a chooser whose options arrive) opens
// nothing, and a person clicks again. Never again while it shows, which would shut it.
async function clickUntilShown(click, shown, what) {
  const end = Date.now() + TIMEOUT.step
  for (;;) {
    await click()
    const retry = Date.now() + scaled(3_000)
    do {
      if (await shown()) return
      await new Promise((done) => setTimeout(done, 100))
    } while (Date.now() < retry)
    if (Date.now() > end) throw new Error(`${what} never opened`)
  }
}

// Opens a chooser's option list and hands back its id once the list stands open: the list of
// this chooser, not one of another that is still fading out.
export async function openChooser(page, chooser) {
  const listOf = () => chooser.locator('input').first().getAttribute('aria-controls')
  const listShown = async () => page.evaluate((id) => Boolean(document.getElementById(id)?.closest('.el-popper')?.checkVisibility()), await listOf())
  await clickUntilShown(() => chooser.locator('.el-select__wrapper').click(), listShown, 'the option list')
  const list = await listOf()
  await popperStandsOpen(page, list)
  return list
}

// Opens the calendar of a date range picker (its `[data-test=date-range]`) from its first field
// and hands back the panel once it stands open. A picker whose focus moves as it opens on a busy
// machine shuts again while it still zooms in; a person clicks the field again.
export async function openDatePanel(page, range) {
  const standsOpen = () =>
    page.evaluate(() => [...document.querySelectorAll('.el-picker__popper')].some((popper) => popper.checkVisibility() && !/-(enter|leave)-/.test(popper.className)))
  await clickUntilShown(() => range.locator('input').first().click(), standsOpen, 'the calendar')
  return page.locator('.el-picker__popper:visible .el-date-range-picker')
}

// Opens a chooser and picks the visible option with exactly this text.
export async function choose(page, chooser, option) {
  const list = await openChooser(page, chooser)
  await page.locator(`[id="${list}"] .el-select-dropdown__item`, { hasText: new RegExp(`^\\s*${escapeRegExp(option)}\\s*$`) }).first().click()
}

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&')
}

// Holds back the page's bridge calls whose text (command and arguments, as sent) matches
// `pattern` (or, a function, that it accepts as the call {cmd, args}) until release(): the road
// sees the page as it stands while such a call is under way. `seen` resolves once the first one
// is held. Calls go on unchanged once released.
export async function holdCalls(page, pattern) {
  let release, seen
  const released = new Promise((done) => (release = done))
  const first = new Promise((done) => (seen = done))
  const going = []
  const matches = (text) => (typeof pattern === 'function' ? pattern(JSON.parse(text || '{}')) : pattern.test(text))
  const hold = async (route) => {
    if (!matches(route.request().postData() ?? '')) return route.fallback()
    seen()
    const on = released.then(() => route.continue())
    going.push(on)
    await on
  }
  await page.route('**/invoke', hold)
  return {
    seen: first,
    release: async () => {
      release()
      await Promise.all(going)
      await page.unroute('**/invoke', hold)
    },
  }
}

// Create PDF of the report toolbar pressed twice quickly: the button shows its spinner and takes
// no click until the PDF is made, `command` (the page's PDF call) goes once, and the toast names
// the folder `savedIn` and stays offering "Open folder", then goes; `whileShown` runs as it shows.
export async function createPdfPressedTwice(page, command, savedIn, whileShown = async () => {}) {
  const sent = []
  const note = (request) => {
    if (request.url().endsWith('/invoke') && JSON.parse(request.postData() ?? '{}').cmd === command) sent.push(request)
  }
  // A PDF of an earlier step still under way would take these presses.
  await page.locator('[data-test=create-pdf]:not(.is-loading)').waitFor({ timeout: TIMEOUT.rows })
  page.on('request', note)
  try {
    await forgetToasts(page)
    const box = await page.locator('[data-test=create-pdf]').boundingBox()
    const middle = [box.x + box.width / 2, box.y + box.height / 2]
    await page.mouse.click(...middle)
    await page.mouse.click(...middle)
    await page.locator('[data-test=create-pdf].is-loading[disabled]').waitFor()
    await waitForToast(page, `PDF generated successfully! Saved to ${savedIn}`)
    await page.locator('[data-test=create-pdf]:not(.is-loading):not([disabled])').waitFor()
  } finally {
    page.off('request', note)
  }
  if (sent.length !== 1) throw new Error(`two quick presses sent ${command} ${sent.length} times`)

  const toast = page.locator('.el-message', { hasText: 'PDF generated successfully!' }).last()
  await toast.locator('[data-test=open-folder]', { hasText: 'Open folder' }).waitFor()
  await whileShown()
  // How long it stays is the toast's own test (ui/printing), on the page's clock, not the road's.
  await toast.waitFor({ state: 'detached', timeout: TIMEOUT.step })
}

// Waits until the router shows the route of `hashPath`. The address changes at once; the route
// only once its page is loaded, and a route still on its way is dropped by the next address.
export async function routeShown(page, hashPath) {
  await page.waitForFunction((p) => {
    const wanted = `#${p}`.toLowerCase()
    const route = document.querySelector('#app')?.__vue_app__?.config.globalProperties.$router.currentRoute.value
    return decodeURI(window.location.hash).toLowerCase() === wanted && `#${decodeURI(route?.fullPath ?? '')}`.toLowerCase() === wanted
  }, hashPath)
}

// No loading mask shows (neither the root's "Please wait..." overlay nor a card's own) and no
// part of the page says it is busy. The overlay swallows pointer input, and a list under a mask
// is about to be drawn again; a list masks only a slow read, so a quick one is seen by its
// `aria-busy`, set as the read starts.
export async function pageIdle(page) {
  await page.waitForFunction(
    () =>
      document.querySelector('[aria-busy=true]') === null &&
      ![...document.querySelectorAll('.el-loading-mask')].some((mask) => mask.checkVisibility()),
  )
}

// Counts the page's bridge calls in flight and its short timers still to run, for pageSettled.
function countPageWork() {
  const send = window.fetch.bind(window)
  window.__bridgeCallsInFlight = 0
  window.fetch = (...request) => {
    window.__bridgeCallsInFlight += 1
    return send(...request).finally(() => (window.__bridgeCallsInFlight -= 1))
  }
  // A timer of up to a second that the page's own code sets is work a click set going (a
  // delayed write, a transition); longer ones are its rhythm, and the test clock's are not its.
  const SHORT_MS = 1000
  const pending = new Map()
  window.__shortTimersPending = pending
  const setTimer = window.setTimeout.bind(window)
  const clearTimer = window.clearTimeout.bind(window)
  window.setTimeout = (handler, delay = 0, ...rest) => {
    if (typeof handler !== 'function' || Number(delay) > SHORT_MS) return setTimer(handler, delay, ...rest)
    // The stack only for the timers that may count: every page sets many.
    const caller = new Error().stack ?? ''
    if (!caller.includes(window.location.origin)) return setTimer(handler, delay, ...rest)
    const id = setTimer((...args) => {
      pending.delete(id)
      handler(...args)
    }, delay, ...rest)
    pending.set(id, `${Number(delay) || 0} ms from ${caller.split('\n')[2]?.trim()}`)
    return id
  }
  window.clearTimeout = (id) => {
    pending.delete(id)
    clearTimer(id)
  }
}

// The page has settled: over two frames no bridge call is in flight, no short timer is still to
// run and no loading mask shows, so what a click set going (a write, a reload, a write put off
// by a timer) has run. For reading "nothing written".
// (Polled through evaluate: waitForFunction takes a promise it is handed for a yes at once.)
export async function pageSettled(page) {
  // Answers what still runs (none when settled).
  const stillRunning = () => new Promise((done) => {
    const running = () => {
      const calls = window.__bridgeCallsInFlight ?? 0
      const timers = [...(window.__shortTimersPending?.values() ?? [])]
      const masks = [...document.querySelectorAll('.el-loading-mask')].filter((mask) => mask.checkVisibility()).length
      return calls || timers.length || masks ? { calls, timers, masks } : null
    }
    const now = running()
    if (now) return done(now)
    requestAnimationFrame(() => requestAnimationFrame(() => done(running())))
  })
  await waitUntil(() => page.evaluate(stillRunning), (running) => running === null, 'the page settling')
}

// Debian's Chromium. Every page it opens (browser.newPage) takes the suite's timeouts and keeps
// its console.
export async function launchBrowser() {
  const browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  })
  const newPage = browser.newPage.bind(browser)
  browser.newPage = async (options) => {
    const page = await newPage(options)
    await page.addInitScript(keepToastJournal)
    await page.addInitScript(countPageWork)
    page.setDefaultTimeout(TIMEOUT.step)
    page.setDefaultNavigationTimeout(TIMEOUT.firstLoad)
    const lines = []
    consoles.set(page, lines)
    const stamp = () => new Date().toISOString().slice(11, 23)
    page.on('console', (message) => lines.push(`${stamp()} ${message.type()}: ${message.text()}`))
    page.on('pageerror', (error) => lines.push(`${stamp()} pageerror: ${error.stack ?? error.message}`))
    page.on('framenavigated', (frame) => frame === page.mainFrame() && lines.push(`${stamp()} address: ${frame.url()}`))
    return page
  }
  return browser
}

// A screenshot and the console of `page`, under test-artifacts/failures/; answers the files.
export async function saveEvidence(page, name) {
  const folder = path.join(artifactDir, 'failures')
  mkdirSync(folder, { recursive: true })
  const base = path.join(folder, name.replace(/[^\w.-]+/g, '_').slice(0, 120))
  const lines = [`address: ${page.url()}`, ...(consoles.get(page) ?? [])]
  writeFileSync(`${base}.log`, `${lines.join('\n')}\n`)
  await page.screenshot({ path: `${base}.png`, timeout: TIMEOUT.step }).catch((error) => writeFileSync(`${base}.png.txt`, String(error)))
  return { screenshot: `${base}.png`, console: `${base}.log`, tail: lines.slice(-30) }
}

// Keeps evidence of every failed road of this file (`current` answers the page in use), and
// hands back `guard(label, hook)` for before hooks, which no afterEach covers.
export function keepFailureEvidence(file, current) {
  const keep = async (label) => {
    const page = current()
    if (!page || page.isClosed()) return
    const saved = await saveEvidence(page, `${file}-${label}`)
    console.error(`evidence of "${label}": ${saved.screenshot}, ${saved.console}\n${saved.tail.join('\n')}`)
  }
  afterEach(async (t) => {
    if (!t.passed) await keep(t.name)
  })
  return (label, hook) => async (...args) => {
    try {
      return await hook(...args)
    } catch (error) {
      await keep(label).catch(() => {})
      throw error
    }
  }
}

// From now on every print frame's document, as written, is kept in window.__printed, and the
// print dialog itself is stubbed (a print frame is a document of its own, caught as it is added).
export async function catchPrints(page) {
  await page.evaluate(() => {
    if (window.__printed) return
    window.__printed = []
    const append = Node.prototype.appendChild
    Node.prototype.appendChild = function (child) {
      const added = append.call(this, child)
      if (child instanceof HTMLIFrameElement && child.contentDocument) {
        const doc = child.contentDocument
        const write = doc.write.bind(doc)
        doc.write = (...parts) => {
          window.__printed.push(parts.join(''))
          return write(...parts)
        }
        child.contentWindow.print = () => {}
      }
      return added
    }
  })
}

// A print copy (the HTML a page wrote to its print frame) laid out and printed to PDF by this
// browser on the host's origin, so its style sheets load as the print's do. `boxes()` lists
// what print media would still lay out as a scroll box (cut at its edge on paper); `pages(shift)`
// prints it with `shift` blank pixels set before the element `shiftBefore` (walking what
// follows down over a page foot) and answers its pages as pdftotext -layout reads them.
export async function printedCopy(browser, origin, html, { shiftBefore = null } = {}) {
  const page = await browser.newPage({ viewport: { width: 794, height: 1123 } })
  const address = new URL('/print-copy.html', origin).href
  await page.route(address, (route) => route.fulfill({ contentType: 'text/html; charset=utf-8', body: html }))
  await page.goto(address)
  await page.emulateMedia({ media: 'print' })
  const folder = mkdtempSync(path.join(tmpdir(), 'ostrel-print-'))
  return {
    page,
    boxes: () =>
      page.evaluate(() =>
        [...document.body.querySelectorAll('*')]
          .filter((element) => /(auto|scroll)/.test(getComputedStyle(element).overflowX + getComputedStyle(element).overflowY))
          .map((element) => `${element.tagName.toLowerCase()}.${[...element.classList].join('.')}`),
      ),
    async pages(shift = 0) {
      await page.evaluate(
        ([selector, height]) => {
          let spacer = document.getElementById('print-check-shift')
          if (!spacer) {
            const before = selector && document.querySelector(selector)
            if (!before) return
            spacer = document.createElement('div')
            spacer.id = 'print-check-shift'
            before.before(spacer)
          }
          spacer.style.height = `${height}px`
        },
        [shiftBefore, shift],
      )
      const file = path.join(folder, `shift-${shift}.pdf`)
      await page.pdf({ path: file, preferCSSPageSize: true, printBackground: true })
      return execFileSync('/usr/bin/pdftotext', ['-layout', file, '-']).toString().split('\f').filter((text) => text.trim() !== '')
    },
    async close() {
      await page.close()
      rmSync(folder, { recursive: true, force: true })
    },
  }
}

// The pages (by number from 1) before the last that end on one of `headings`: a heading whose
// rows went on to the next page.
export function pagesEndingOnHeading(pages, headings) {
  const last = (text) => text.split('\n').map((line) => line.trim()).filter(Boolean).at(-1) ?? ''
  return pages.slice(0, -1).flatMap((text, at) => (headings.includes(last(text)) ? [at + 1] : []))
}

// The program at `host` in a new page whose content policy is switched off, signed in as the
// administrator: the sanitizer alone then stands between stored markup and a script, a fetch
// or a box laid over the program.
export async function pageWithoutPolicy(browser, host, options = {}) {
  const page = await browser.newPage({ ...options, bypassCSP: true })
  await page.goto(host.url)
  const signInButton = page.getByRole('button', { name: 'Sign In' })
  await page.locator('.layout-wrapper[aria-busy=false]').or(signInButton).waitFor({ timeout: TIMEOUT.firstLoad })
  if (await signInButton.isVisible()) await signInAs(page, ADMIN.username, ADMIN.password())
  return page
}

// Markup laid out in its flow that runs far beyond its box: leftwards under dir="rtl", upwards out
// of a column-reverse box of no height, and a drawing sized by the window.
export const OVERSIZED_MARKUP =
  '<div dir="rtl"><div style="width:4000px;height:400px;background:white">RTL PROBE</div></div>' +
  '<div style="display:flex;flex-direction:column-reverse;height:0"><div style="flex-shrink:0;height:3000px;background:white">REVERSED PROBE</div></div>' +
  '<svg width="300vw" height="300vh"><rect width="100%" height="100%" fill="white"></rect></svg>'

// What of the stored markup under `selector` lies over the program: its elements laid out of
// their flow (fixed, absolute, sticky, moved or stacked) beyond the box that holds the markup,
// and what it covers: the window's corners, and the program's controls around its box (each
// named, found by what the browser hits at its middle, so what paints over a control and takes
// its clicks counts whether it is laid out of its flow or runs over its box in it).
export function overlaysIn(page, selector) {
  return page.locator(selector).evaluateAll((boxes) => {
    const inside = boxes.flatMap((box) => [...box.querySelectorAll('*')].map((element) => [element, box.getBoundingClientRect()]))
    const moved = inside.flatMap(([element, holder]) => {
      const style = getComputedStyle(element)
      if (['static', 'relative'].includes(style.position) && style.transform === 'none' && style.zIndex === 'auto') return []
      const own = element.getBoundingClientRect()
      const beyond = own.left < holder.left - 1 || own.top < holder.top - 1 || own.right > holder.right + 1 || own.bottom > holder.bottom + 1
      return beyond ? [element] : []
    })
    const corners = [[2, 2], [innerWidth - 3, 2], [2, innerHeight - 3], [innerWidth - 3, innerHeight - 3]]
    const cornersCovered = corners.filter(([x, y]) => boxes.some((box) => box.contains(document.elementFromPoint(x, y))))
    const controls = [...document.querySelectorAll('button, input, select, textarea, a, [role=button], [role=link], [role=menuitem], [role=tab], [tabindex]:not([tabindex="-1"]), .el-menu-item, .el-sub-menu__title, .el-breadcrumb__inner')]
      .filter((control) => !boxes.some((box) => box.contains(control)) && control.checkVisibility())
    const controlsCovered = controls.flatMap((control) => {
      const { left, top, width, height } = control.getBoundingClientRect()
      const [x, y] = [left + width / 2, top + height / 2]
      if (width === 0 || height === 0 || x < 0 || y < 0 || x >= innerWidth || y >= innerHeight) return []
      const hit = document.elementFromPoint(x, y)
      const holder = hit && boxes.find((box) => box !== hit && box.contains(hit))
      if (!holder) return []
      // Within its own box the markup is where the program put it (a dialog's editor over the page).
      const own = holder.getBoundingClientRect()
      if (x >= own.left && x <= own.right && y >= own.top && y <= own.bottom) return []
      return [`${control.tagName.toLowerCase()} "${(control.textContent || control.getAttribute('placeholder') || '').trim().slice(0, 30)}"`]
    })
    // A box the markup widened past the window lies over the program however it paints.
    const widened = boxes.map((box) => [box, box.getBoundingClientRect()])
      .filter(([, rect]) => rect.right > innerWidth + 1 || rect.left < -1)
      .map(([box, rect]) => `${box.className.split(' ')[0]} ${Math.round(rect.width)} px wide`)
    return { moved: moved.map((element) => element.outerHTML.slice(0, 80)), covered: [...cornersCovered, ...controlsCovered, ...widened] }
  })
}

// Every image on the page has loaded or failed, so an error handler on one would have run.
export async function imagesSettled(page) {
  await page.evaluate(() =>
    Promise.all([...document.images].map((img) => img.complete || new Promise((done) => img.addEventListener('error', done) || img.addEventListener('load', done)))),
  )
}

// A server on another loopback port that notes every request: an address "elsewhere" that
// stored or pasted markup might try to load. Resolves with { host, requests, close }; host
// is "127.0.0.1:port".
export async function outsideServer() {
  const requests = []
  const server = createServer((request, response) => {
    requests.push(request.url)
    response.end()
  })
  await new Promise((listening) => server.listen(0, '127.0.0.1', listening))
  return { host: `127.0.0.1:${server.address().port}`, requests, close: () => server.close() }
}

// What scrolls sideways or is cut off in the page now, each named with the element it is in: the
// page itself, a table's body, a card whose content runs over its edge, a form label or a table
// cell whose text it cuts, text clipped without a tooltip, a placeholder wider than its field, a
// time or figure broken over two lines, a heading's or label's word broken over two lines, an
// icon on another line than its text, a second breadcrumb trail, and each `selectors` match
// (its first shown element) that lies outside the window. With `fitting`, answers only whether
// nothing was found (for waitForFunction, whose predicate runs as given: the page's policy
// refuses an expression built from text).
function overflowsInPage({ selectors, within, fitting = false }) {
  const shown = (element) => element.checkVisibility() && (!within || element.closest(within) !== null)
  const named = (element) => {
    const test = element.closest('[data-test]')?.dataset.test
    const classes = [...element.classList].slice(0, 2).map((name) => `.${name}`).join('')
    return `${element.tagName.toLowerCase()}${classes}${test ? ` in [data-test=${test}]` : ''}`
  }
  const found = []
  const doc = document.scrollingElement
  if (!within && doc.scrollWidth > doc.clientWidth) found.push(`the page is ${doc.scrollWidth} px wide in ${doc.clientWidth}`)
  for (const wrap of document.querySelectorAll('.el-table__body-wrapper .el-scrollbar__wrap, .list-table-scroll')) {
    if (shown(wrap) && wrap.scrollWidth > wrap.clientWidth + 1) found.push(`a table body (${named(wrap)}) is ${wrap.scrollWidth} px wide in ${wrap.clientWidth}`)
  }
  for (const card of document.querySelectorAll('.el-card, .list-card')) {
    if (shown(card) && card.scrollWidth > card.clientWidth + 1) found.push(`a card (${named(card)}) holds ${card.scrollWidth} px in ${card.clientWidth}`)
  }
  for (const label of document.querySelectorAll('.el-form-item__label')) {
    if (shown(label) && (label.scrollWidth > label.clientWidth + 1 || label.scrollHeight > label.clientHeight + 1)) {
      found.push(`the label "${label.textContent.trim()}" is cut`)
    }
  }
  for (const cell of document.querySelectorAll('.el-table .cell, .list-table td')) {
    if (shown(cell) && cell.scrollWidth > cell.clientWidth + 1) found.push(`the cell "${cell.textContent.trim().slice(0, 40)}" is cut`)
  }
  // Text an element clips (ellipsis or hidden overflow) with nothing that shows it whole.
  const told = (element) => element.closest('[title], .el-tooltip, [aria-describedby]') !== null
  const ownText = (element) => [...element.childNodes].filter((node) => node.nodeType === 3).map((node) => node.textContent).join('').trim()
  for (const element of document.querySelectorAll('body *')) {
    const text = ownText(element)
    if (!text || !shown(element) || element.scrollWidth <= element.clientWidth + 1 || element.clientWidth === 0) continue
    const style = getComputedStyle(element)
    if (!['hidden', 'clip'].includes(style.overflowX) || told(element)) continue
    found.push(`the text "${text.slice(0, 40)}" (${named(element)}) is cut with no tooltip`)
  }
  // A field too narrow for its empty field's hint.
  const ruler = document.createElement('canvas').getContext('2d')
  for (const input of document.querySelectorAll('input[placeholder], textarea[placeholder]')) {
    if (input.value || !input.placeholder || !shown(input) || input.readOnly && input.closest('.el-date-editor, .el-select')) continue
    const style = getComputedStyle(input)
    ruler.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`
    const room = input.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)
    if (ruler.measureText(input.placeholder).width > room + 1) found.push(`the placeholder "${input.placeholder}" (${named(input)}) is cut`)
  }
  for (const hint of document.querySelectorAll('.el-select__placeholder:not(.is-transparent), .el-select__selected-item')) {
    const text = hint.textContent.trim()
    if (text && shown(hint) && hint.scrollWidth > hint.clientWidth + 1) found.push(`the choice "${text.slice(0, 40)}" (${named(hint)}) is cut`)
  }
  // A time, date or amount (a "Due ₹ 200" badge too) the layout breaks over two lines.
  const figure = /^(\d{1,2}:\d{2}(:\d{2})?\s?([AaPp][Mm])?|\d{1,2}[/-]\d{1,2}[/-]\d{2,4}|([A-Za-z]+\s)?[-+]?\s?[₹$]\s?[\d,.]+)$/
  for (const cell of document.querySelectorAll('td, .el-table .cell, .el-tag')) {
    if (!shown(cell)) continue
    const walker = document.createTreeWalker(cell, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.trim()
      if (!figure.test(text)) continue
      const range = document.createRange()
      range.selectNodeContents(node)
      const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
      if (lines.size > 1) found.push(`"${text}" (${named(node.parentElement)}) runs over ${lines.size} lines`)
    }
  }
  // A row of controls (buttons, fields) that wraps: one of them falls under the others. A table
  // cell's buttons are its content, and may take lines.
  const control = '.el-button, .el-button-group, .el-date-editor, .el-input, .el-select, .el-dropdown, .el-switch'
  for (const row of document.querySelectorAll('div, header, nav')) {
    if (!shown(row) || row.closest('td, .cell') || getComputedStyle(row).display !== 'flex' || getComputedStyle(row).flexDirection !== 'row') continue
    const items = [...row.children].filter((child) => child.checkVisibility())
    if (items.length < 2 || !items.every((child) => child.matches(control))) continue
    const first = items[0].getBoundingClientRect()
    const under = items.find((child) => child.getBoundingClientRect().top >= first.bottom)
    if (under) found.push(`"${under.textContent.trim() || named(under)}" (${named(row)}) wraps under its row`)
  }
  // A page that draws its own trail under the frame's.
  const trails = [...document.querySelectorAll('.el-breadcrumb')].filter(shown)
  if (trails.length > 1) found.push(`${trails.length} breadcrumb trails show: ${trails.map((trail) => `"${trail.textContent.replace(/\s+/g, ' ').trim()}"`).join(', ')}`)
  // Two headings of a row whose words run together ("DUE AMOUNTACTIONS").
  const textBox = (element) => {
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT)
    let box = null
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (!node.textContent.trim()) continue
      const range = document.createRange()
      range.selectNodeContents(node)
      const r = range.getBoundingClientRect()
      if (r.width === 0) continue
      box = box ? { left: Math.min(box.left, r.left), right: Math.max(box.right, r.right), top: Math.min(box.top, r.top), bottom: Math.max(box.bottom, r.bottom) } : r
    }
    return box
  }
  for (const row of document.querySelectorAll('thead tr, .el-table__header tr, .dash-table-head')) {
    if (!shown(row)) continue
    const boxes = [...row.children].map((cell) => [cell.textContent.trim(), textBox(cell)]).filter(([text, box]) => text && box)
    for (let i = 1; i < boxes.length; i++) {
      const [left, a] = boxes[i - 1]
      const [right, b] = boxes[i]
      if (b.left - a.right < 4 && a.top < b.bottom && b.top < a.bottom) found.push(`the headings "${left}" and "${right}" touch`)
    }
  }
  // A word of a heading or a short label broken over two lines ("DISCOUN" over "T"): the table's
  // cells break a word that does not fit their column.
  const oneLine = 'th, .el-table__header .cell, .dash-table-head > *, .el-form-item__label, .el-button, .el-tag, .el-tabs__item, .el-radio-button__inner, .list-figure span'
  const judged = new Set()
  for (const element of document.querySelectorAll(oneLine)) {
    if (!shown(element)) continue
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT)
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (judged.has(node)) continue
      judged.add(node)
      for (const word of node.textContent.matchAll(/\S+/g)) {
        const range = document.createRange()
        range.setStart(node, word.index)
        range.setEnd(node, word.index + word[0].length)
        const lines = new Set([...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)))
        if (lines.size > 1) found.push(`the word "${word[0]}" of "${element.textContent.trim().slice(0, 40)}" (${named(node.parentElement)}) is broken over ${lines.size} lines`)
      }
    }
  }
  // An icon and the text it marks in the same line of text, split over two lines (a mobile
  // number under its phone). nearLine: the box of `node`'s line nearest the icon (its last line
  // when the icon follows it).
  const nearLine = (node, last) => {
    const range = document.createRange()
    range.selectNodeContents(node)
    if (node.nodeType === 3) {
      range.setStart(node, node.textContent.search(/\S/))
      range.setEnd(node, node.textContent.trimEnd().length)
    }
    const boxes = [...range.getClientRects()].filter((r) => r.width > 0)
    return last ? boxes.at(-1) : boxes[0]
  }
  for (const icon of document.querySelectorAll('.el-icon')) {
    if (!shown(icon)) continue
    const box = icon.getBoundingClientRect()
    for (const [step, last] of [['nextSibling', false], ['previousSibling', true]]) {
      let node = icon[step]
      while (node?.nodeType === 3 && !node.textContent.trim()) node = node[step]
      const text = node?.textContent.trim()
      const inline = node?.nodeType === 3 || (node?.nodeType === 1 && getComputedStyle(node).display.startsWith('inline'))
      const near = text && inline ? nearLine(node, last) : null
      if (near && (near.top >= box.bottom - 1 || near.bottom <= box.top + 1)) found.push(`the text "${text.slice(0, 40)}" (${named(icon.parentElement)}) is on another line than its icon`)
    }
  }
  for (const selector of selectors) {
    const element = [...document.querySelectorAll(selector)].find(shown)
    const box = element?.getBoundingClientRect()
    if (!box) found.push(`${selector} is not shown`)
    else if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) found.push(`${selector} lies outside the window`)
  }
  return fitting ? found.length === 0 : found
}

// The page at `size` (1280×720 is the smallest screen the desk is used at): every column,
// label and each of `selectors` shows without sideways scrolling (the table relays itself out
// after the resize, so this waits for that state), and a screenshot goes to
// test-artifacts/at-<width>/<name>.png. `within` limits the checks to that part (a dialog over
// a page). The viewport is set back afterwards.
export async function fitsAt(page, size, name, selectors = [], within = null) {
  const before = page.viewportSize()
  await page.setViewportSize(size)
  try {
    await pageIdle(page)
    const held = await page
      .waitForFunction(overflowsInPage, { selectors, within, fitting: true }, { timeout: TIMEOUT.step })
      .then(() => true, (error) => {
        if (!/Timeout/.test(error.message)) throw error
        return false
      })
    await screenshot(page, name, { folder: `at-${size.width}`, fullPage: false })
    // A wait that ran out while the page was still relaying itself out is judged by the page as it
    // stands now.
    const found = held ? [] : await page.evaluate(overflowsInPage, { selectors, within })
    if (found.length > 0) throw new Error(`${name} (${await page.evaluate(() => decodeURI(location.hash))}) at ${size.width}×${size.height}: ${found.join('; ')}`)
  } finally {
    if (before) await page.setViewportSize(before)
  }
}

export const fitsAt1280 = (page, name, selectors = [], within = null) => fitsAt(page, { width: 1280, height: 720 }, name, selectors, within)

// ---- The laboratory generator ----------------------------------------------------------------

const uiDir = path.resolve(here, '..', '..', 'ui')
const noComponents = { name: 'no-components', enforce: 'pre', load: (id) => (id.endsWith('.vue') ? 'export default {}' : null) }

// The page's sources as they stand: a change to any of them makes a new generator bundle.
function sourcesStamp() {
  const hash = createHash('sha1')
  const walk = (dir) => {
    for (const entry of readdirSync(dir, { withFileTypes: true }).sort((a, b) => a.name.localeCompare(b.name))) {
      if (entry.name === 'node_modules' || entry.name === 'dist') continue
      const file = path.join(dir, entry.name)
      if (entry.isDirectory()) walk(file)
      else if (/\.(ts|mts|js|mjs|vue|json)$/.test(entry.name)) {
        const { mtimeMs, size } = statSync(file)
        hash.update(`${file}:${mtimeMs}:${size}\n`)
      }
    }
  }
  walk(uiDir)
  return hash.digest('hex').slice(0, 16)
}

// The generator bundled once for node and kept until the sources change: bundling it for each
// road file cost seconds of a small machine's time, a dozen times a run. It lives under the
// page's node_modules so its own imports (pinia, dayjs) resolve there. Road files bundling at
// once each build in a folder of their own and rename the bundle into place.
let generatorBundle
function bundledGenerator() {
  generatorBundle ??= (async () => {
    const dir = path.join(uiDir, 'node_modules', '.cache', 'road-generator')
    const file = path.join(dir, `roads-${sourcesStamp()}.mjs`)
    if (existsSync(file)) return file
    const vite = await import(createRequire(path.join(uiDir, 'package.json')).resolve('vite'))
    mkdirSync(dir, { recursive: true })
    const outDir = mkdtempSync(path.join(dir, 'build-'))
    // No config file: the page build's alias is given here, and the components an area's
    // surface passes on load empty (the generator uses none of them). One file: what the page
    // loads later (the migrations) comes inline, as only the bundle is kept.
    await vite.build({
      root: uiDir, configFile: false, logLevel: 'error', resolve: { alias: { '@': uiDir } }, plugins: [noComponents],
      build: { ssr: path.join(uiDir, 'testing', 'roads.ts'), outDir, emptyOutDir: false, minify: false, rollupOptions: { output: { entryFileNames: 'roads.mjs', format: 'es', inlineDynamicImports: true } } },
    })
    renameSync(path.join(outDir, 'roads.mjs'), file)
    rmSync(outDir, { recursive: true, force: true })
    return file
  })()
  return generatorBundle
}

// A copy of the laboratory generator of ui/testing/ (the TypeScript itself, built with
// the page build's own bundler) on its own connection to `host`'s database: patients, cases,
// payments and results go through the real writers. The host's first page must have made the
// database. Each call is a separate copy (its own module instance), so a road may hold one per host.
let generatorCopies = 0
export async function laboratory(host) {
  const module = await import(`${pathToFileURL(await bundledGenerator()).href}?copy=${++generatorCopies}`)
  await module.connect(host.url)
  return module
}

// ---- Screenshots and teardown ------------------------------------------------------------------

// A screenshot under test-artifacts/<folder>/<name>.png, taken once no loading mask shows (and,
// with `toastsGone`, once the toasts of earlier steps have gone, so they do not cover the page).
// Answers the file.
export async function screenshot(page, name, { folder = '', fullPage = true, toastsGone = false } = {}) {
  await pageIdle(page)
  if (toastsGone) await page.waitForFunction(() => document.querySelectorAll('.el-message').length === 0)
  const dir = path.join(artifactDir, folder)
  mkdirSync(dir, { recursive: true })
  const file = path.join(dir, `${name}.png`)
  await page.screenshot({ path: file, fullPage, animations: 'disabled' })
  return file
}

// Ends what a road file started, each part only when it was made: the generator's and the
// road's database handles, the browser, then the page host and its home.
export async function closeRoad({ lab, db, browser, host } = {}) {
  await lab?.disconnect().catch(() => {})
  await db?.close().catch(() => {})
  await browser?.close()
  await host?.stop()
  host?.remove?.()
}
