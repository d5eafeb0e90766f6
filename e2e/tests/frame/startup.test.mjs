// First start, sign-in of the built-in administrator, and the failure page of a damaged file.
import assert from 'node:assert/strict'
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { ADMIN, dataDir, launchBrowser, signIn, signInPage, startHost, TIMEOUT, waitForToast } from '../support.mjs'

let browser
before(async () => (browser = await launchBrowser()))
after(async () => browser?.close())

test('first start: the seed becomes an encrypted file, the administrator signs in and sees the full menu', async () => {
  const host = await startHost()
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    const failures = []
    page.on('pageerror', (error) => failures.push(error.message))
    const scripts = []
    page.on('request', (request) => {
      const { pathname } = new URL(request.url())
      if (pathname.startsWith('/assets/') && pathname.endsWith('.js')) scripts.push(pathname)
    })
    await signInPage(page, host.url)
    // Until someone signs in, the page runs the scripts its document names and the database's
    // migrations (with the country names and the case sums they share), loaded beside its open: no page of the
    // frame (the dashboard the address names) and none of the areas' method sets load behind
    // the form.
    const html = await (await fetch(host.url)).text()
    const firstBundle = [...html.matchAll(/(?:src|href)="(\/assets\/[^"]+\.js)"/g)].map((found) => found[1])
    assert.ok(firstBundle.length > 0)
    const besideTheOpen = /^\/assets\/(?:migrations|countries|case-sums|owing-cases)-[\w-]+\.js$/
    assert.deepEqual([...new Set(scripts)].filter((script) => !besideTheOpen.test(script)).sort(), firstBundle.sort())
    assert.ok(scripts.some((script) => script.startsWith('/assets/migrations-')))
    const file = readFileSync(path.join(dataDir(host.home), 'ostrel.db'))
    assert.ok(file.length > 4096)
    assert.notEqual(file.subarray(0, 15).toString('latin1'), 'SQLite format 3')
    assert.equal(await page.getByPlaceholder('Password', { exact: true }).inputValue(), '')

    await signIn(page, ADMIN.username, ADMIN.password())
    await waitForToast(page, 'Welcome, Administrator!')
    await page.locator('[data-test=dashboard]').waitFor()
    const menu = page.locator('.side-menu')
    for (const label of ['New Case', 'Dashboard', 'Business', 'Cases', 'Lab', 'USG', 'X-Ray', 'Backup & Restore', 'Users', 'About', 'Update', 'Logout']) {
      assert.equal(await menu.getByText(label, { exact: true }).count() > 0, true, label)
    }
    await page.locator('[data-group=business]').click()
    await menu.getByText('Business Analysis', { exact: true }).waitFor()
    assert.equal(await page.locator('[data-test=user-badge]').innerText(), 'Admin\nAdministrator')
    await page.getByRole('button', { name: 'Setup' }).click()
    for (const entry of ['Centre Details', 'Rate List & Pricing', 'Letterhead & E-Sign', 'Signatory Doctors', 'User Management']) {
      await page.getByRole('menuitem', { name: entry }).waitFor()
    }
    assert.deepEqual(failures, [])
  } finally {
    await host.stop()
    host.remove()
  }
})

test('a damaged database file: the failure page, whose button runs the start-up again', async () => {
  const host = await startHost()
  try {
    mkdirSync(dataDir(host.home), { recursive: true })
    writeFileSync(path.join(dataDir(host.home), 'ostrel.db'), Buffer.alloc(8192, 0x5a))
    const page = await browser.newPage()
    await page.goto(host.url)
    const button = page.locator('#retry-database-bootstrap')
    await button.waitFor({ timeout: TIMEOUT.firstLoad })
    assert.equal(await page.locator('h1').innerText(), 'Database could not be prepared')
    assert.equal(await page.locator('#app p').first().innerText(), 'Quarvel could not initialize its local database.')
    // A damaged file is named as such, with what to do; closing other windows would not mend it.
    const cause = await page.locator('[data-test=database-failure-cause]').innerText()
    assert.match(cause, /^The database file is not a database of this program .*Put a backup copy of ostrel\.db in its place, then try again\.$/)
    assert.doesNotMatch(await page.locator('#app').innerText(), /Close any other Quarvel windows/)
    assert.equal(await button.innerText(), 'Try again')
    const reloaded = page.waitForEvent('load')
    await button.click()
    await reloaded
    await button.waitFor({ timeout: TIMEOUT.firstLoad })
  } finally {
    await host.stop()
    host.remove()
  }
})
