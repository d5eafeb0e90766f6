// Sign-in rules against real accounts, a session that lasts one run, remember-me across a
// restart, sign-out and restore.
import assert from 'node:assert/strict'
import { readFileSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, closeRoad, dataDir, keepFailureEvidence, launchBrowser, openDatabase, preparedHost, signedIn, signIn, signInAs, signInPage, signOut, startHost, TIMEOUT, waitForToast, waitUntil } from '../support.mjs'

let browser, host, page, db
const guard = keepFailureEvidence('session', () => page)

before(guard('before', async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  await addUser(db, { username: 'four', password: 'abcd', fullName: 'Four Letters' })
  await addUser(db, { username: 'a'.repeat(25), password: 'pass1' })
  await addUser(db, { username: 'gone', password: 'pass1', active: 0 })
}))

after(() => closeRoad({ db, browser, host }))

const sessionFile = () => path.join(dataDir(host.home), 'my-store.bin')
const session = () => JSON.parse(readFileSync(sessionFile(), 'utf8'))

test('a page opened at once after signing in stays open', async () => {
  for (let round = 1; round <= 10; round++) {
    // The address changes in the very moment the layout appears, while the root still writes
    // the state file.
    await page.evaluate(() => {
      const watcher = new MutationObserver(() => {
        if (!document.querySelector('.layout-wrapper')) return
        watcher.disconnect()
        window.location.hash = '#/CategoryView'
      })
      watcher.observe(document.body, { childList: true, subtree: true })
    })
    await signIn(page, ADMIN.username, ADMIN.password())
    await signedIn(page)
    await page.getByRole('button', { name: 'Add New Category' }).waitFor()
    assert.equal(await page.evaluate(() => window.location.hash), '#/CategoryView', `round ${round}`)
    await signOut(page)
  }
})

test('accounts of the users page sign in: a 4-character password, a 25-character name', async () => {
  await signIn(page, 'four', 'abcd')
  await waitForToast(page, 'Welcome, Four Letters!')
  await page.locator('[data-test=user-badge]', { hasText: 'Staff' }).waitFor()
  await signOut(page)
  await signInAs(page, 'a'.repeat(25), 'pass1')
  await signOut(page)
})

test('refusals keep the page: form rules, wrong password, a deactivated account', async () => {
  await signIn(page, 'ab', 'abc')
  await page.getByText('Username must be between 3 and 25 characters').waitFor()
  await page.getByText('Password must be at least 4 characters').waitFor()
  await signIn(page, 'four', 'wxyz')
  await waitForToast(page, 'Invalid username or password')
  await signIn(page, 'gone', 'pass1')
  await waitForToast(page, 'Your account has been deactivated. Please contact your administrator.')
  assert.equal(session().isAuthenticated, false)
  assert.equal(await page.getByRole('button', { name: 'Sign In' }).count(), 1)
})

test('a session lasts one run: a reload keeps it, a restart after a kill asks again; remember-me and sign-out keep the name', async () => {
  await page.getByPlaceholder('Username').fill('four')
  await page.getByPlaceholder('Password', { exact: true }).fill('abcd')
  await page.getByText('Remember me').click()
  await page.getByRole('button', { name: 'Sign In' }).click()
  await signedIn(page)
  await page.locator('[data-test=dashboard]').waitFor()
  assert.deepEqual([session().rememberMe, session().username, session().isAuthenticated], [true, 'four', true])
  assert.equal('password' in session(), false)

  // A reload of the page within the run keeps the session.
  await page.reload()
  await page.locator('[data-test=user-badge]', { hasText: 'Four Letters' }).waitFor()

  // The program is killed with the session open (a crash, a power loss): the file still says
  // signed in, and the next run shows the sign-in page with the remembered name.
  await db.close()
  await page.close()
  await host.stop('SIGKILL')
  assert.equal(session().isAuthenticated, true)
  host = await startHost(host.home)
  db = await openDatabase(host)
  page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
  await signInPage(page, host.url)
  assert.equal(await page.locator('.layout-wrapper').count(), 0)
  assert.equal(await page.getByPlaceholder('Username').inputValue(), 'four')
  assert.equal(await page.getByPlaceholder('Password', { exact: true }).inputValue(), '')
  assert.equal(await page.locator('.el-checkbox.is-checked').count(), 1)

  await signInAs(page, 'four', 'abcd')
  await signOut(page)
  assert.deepEqual([session().isAuthenticated, session().currentUser, session().username], [false, null, 'four'])
  assert.equal('session' in session(), false)
  assert.equal(await page.getByPlaceholder('Username').inputValue(), 'four')
  assert.equal(await page.getByPlaceholder('Password', { exact: true }).inputValue(), '')
  assert.equal(await page.locator('.el-checkbox.is-checked').count(), 1)
  await page.evaluate(() => (window.location.hash = '#/'))
  await page.reload()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()

  await page.getByText('Remember me').click()
  await waitUntil(session, (stored) => stored.rememberMe === false && stored.username === '', 'the cleared remember-me box written')
  assert.deepEqual([session().rememberMe, session().username], [false, ''])
})

test('a session file written by hand signs nobody in, the administrator included', async () => {
  const forgeries = [
    { isAuthenticated: true, currentUser: { userid: 1 } },
    { isAuthenticated: true, currentUser: { userid: 1, username: ADMIN.username, role: 'admin' }, session: '' },
    { isAuthenticated: true, currentUser: { userid: 1 }, session: 'f'.repeat(64) },
  ]
  for (const forged of forgeries) {
    await db.close()
    await page.close()
    await host.stop()
    writeFileSync(sessionFile(), JSON.stringify(forged))
    host = await startHost(host.home)
    db = await openDatabase(host)
    page = await browser.newPage({ viewport: { width: 1280, height: 720 } })
    await signInPage(page, host.url)
    assert.equal(await page.locator('.layout-wrapper').count(), 0, JSON.stringify(forged))
  }
})

test('a restored session takes role and state from the user table and drops an old password key', async () => {
  await signInAs(page, 'four', 'abcd')
  // The running program's copy of the file, changed as an older version or a hand would have it.
  const rid = await host.invoke('plugin:store|load', { path: 'my-store.bin' })
  const stored = session()
  await host.invoke('plugin:store|set', { rid, key: 'password', value: 'abcd' })
  await host.invoke('plugin:store|set', { rid, key: 'currentUser', value: { ...stored.currentUser, role: 'admin' } })
  await page.goto(`${host.origin}/#/Users`)
  await page.reload()
  await page.locator('[data-test=user-badge]', { hasText: 'Staff' }).waitFor({ timeout: TIMEOUT.firstLoad })
  await waitForToast(page, 'Access denied: Administrator privileges required.')
  assert.equal('password' in session(), false)

  await db.execute("UPDATE user SET is_active = 0 WHERE username = 'four'")
  await page.reload()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()
  assert.equal(await page.locator('[data-test=user-badge]').count(), 0)
})

test('the change-password dialog checks its fields and changes the administrator password', async () => {
  await signInPage(page, host.url)
  await page.getByText('Change Password?').click()
  const dialog = page.getByRole('dialog', { name: 'Change Password' })
  await dialog.getByPlaceholder('Enter current password').fill('wrong-one')
  await dialog.getByPlaceholder('Enter new password').fill('newsecret')
  await dialog.getByPlaceholder('Confirm new password').fill('newsecreX')
  await dialog.getByRole('button', { name: 'Change Password' }).click()
  await dialog.getByText('Passwords do not match').waitFor()
  await dialog.getByPlaceholder('Confirm new password').fill('newsecret')
  await dialog.getByRole('button', { name: 'Change Password' }).click()
  await waitForToast(page, 'Failed to change password. Please try again.')
  assert.equal(await dialog.getByPlaceholder('Enter new password').inputValue(), 'newsecret')
  await dialog.getByRole('button', { name: 'Close', exact: true }).click()
  await page.getByText('Change Password?').click()
  assert.equal(await dialog.getByPlaceholder('Enter new password').inputValue(), '')
  await dialog.getByPlaceholder('Enter current password').fill(ADMIN.password())
  await dialog.getByPlaceholder('Enter new password').fill('newsecret')
  await dialog.getByPlaceholder('Confirm new password').fill('newsecret')
  await dialog.getByRole('button', { name: 'Change Password' }).click()
  await waitForToast(page, 'Password changed successfully!')
  await dialog.waitFor({ state: 'hidden' })
  await signInAs(page, ADMIN.username, 'newsecret')
})
