// Helpers of the frame suites: a page host whose home can outlive it (restarts), the
// built-in administrator's sign-in, and SQL straight through the host's bridge.
import { pbkdf2Sync, randomBytes } from 'node:crypto'
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { TIMEOUT, buildDir, spawnPageHost, waitForToast } from '../support.mjs'

export { waitForToast }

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
  const home = mkdtempSync(path.join(tmpdir(), 'ostrel-frame-'))
  for (const folder of ['data', 'state', 'config', 'cache']) mkdirSync(path.join(home, folder))
  return home
}

export const dataDir = (home) => path.join(home, 'data', 'com.ostrel.quarvel')

// Starts the host on `home` (a fresh one when not given); stop() leaves the home in place.
// `options` go to spawnPageHost (another host program, added environment).
export async function startHost(home = newHome(), options = {}) {
  const { url, stop, nextUrl } = await spawnPageHost(home, options)
  const origin = new URL(url).origin
  const token = new URL(url).searchParams.get('token')
  const invoke = async (cmd, args = {}) => {
    const response = await fetch(`${origin}/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Ostrel-Token': token, Origin: origin },
      body: JSON.stringify({ cmd, args }),
    })
    const answer = await response.json()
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
  // A shared connection is a fresh one the page's statements now run on too: it waits for
  // other writers as the page's own did.
  await host.invoke('plugin:sql|execute', { db, query: 'PRAGMA busy_timeout = 5000;', values: [] })
  return {
    select: (query, values = []) => host.invoke('plugin:sql|select', { db, query, values }),
    execute: (query, values = []) => host.invoke('plugin:sql|execute', { db, query, values }),
    close: () => host.invoke('plugin:sql|close', { db }),
  }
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
export async function signInPage(page, url) {
  await page.goto(url)
  await page.getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
}

export async function signOut(page) {
  await page.locator('[data-test=logout]').click()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()
}

// A stored password in the page's hashed form, so fixtures need no clear text in the table.
export function hashedPassword(password) {
  const salt = randomBytes(16)
  const digest = pbkdf2Sync(password, salt, 600000, 32, 'sha256')
  return `pbkdf2-sha256$600000$${salt.toString('base64')}$${digest.toString('base64')}`
}

export async function addUser(db, { username, password, role = 'employee', permissions = {}, active = 1, fullName = '' }) {
  const [, id] = await db.execute(
    'INSERT INTO user (username, password, role, full_name, is_active, permissions) VALUES (?, ?, ?, ?, ?, ?)',
    [username, hashedPassword(password), role, fullName, active, JSON.stringify(permissions)],
  )
  return id
}

// Starts a host, lets a first page create and migrate the database, and hands back both.
export async function preparedHost(browser, { home, ...options } = {}) {
  const host = await startHost(home, options)
  const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
  await signInPage(page, host.url)
  const db = await openDatabase(host)
  return { host, page, db }
}

export async function pageTitle(page) {
  return page.locator('[data-test=not-built-yet] .el-empty__description').innerText()
}
