// The updater page against a loopback HTTPS feed (update_feed_testing: a test CA, a key pair
// made for the run, a signed package) through the page host of test builds, which trusts
// that CA, asks that feed with that key and hands the package to a stub installer.
import assert from 'node:assert/strict'
import { spawn } from 'node:child_process'
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { addUser, ADMIN, buildDir, closeRoad, keepFailureEvidence, launchBrowser, newHome, preparedHost, screenshot, signOut, TIMEOUT, waitUntil } from '../support.mjs'
import { openFromDashboard, signInTo } from '../admin/admin-support.mjs'

const UP_TO_DATE = '✓ Your Quarvel installation is up to date (no new version)'
const EMPLOYEE = { username: 'tech_updates', password: 'pass-1234' }

let browser, host, page, feed, home

// The feed program: one JSON command a line, each answered "OK"; "REQUEST <path>" per request.
async function startFeed() {
  const child = spawn(path.join(buildDir, 'bin', 'update_feed_testing'), [], { stdio: ['pipe', 'pipe', 'inherit'] })
  let out = ''
  let answered = 0
  child.stdout.on('data', (chunk) => (out += chunk))
  const lines = () => out.split('\n')
  const settings = JSON.parse(
    (await waitUntil(() => lines().find((line) => line.startsWith('UPDATE_FEED=')), Boolean, 'the feed address', TIMEOUT.hostStart)).slice(12),
  )
  return {
    ...settings,
    async send(command) {
      child.stdin.write(`${JSON.stringify(command)}\n`)
      answered += 1
      await waitUntil(() => lines().filter((line) => line === 'OK').length, (n) => n >= answered, `the feed's answer to ${JSON.stringify(command)}`)
    },
    requests: (p) => lines().filter((line) => line === `REQUEST ${p}`).length,
    async stop() {
      const ended = new Promise((resolve) => child.once('exit', resolve))
      child.stdin.end()
      await ended
    },
  }
}

before(async () => {
  feed = await startFeed()
  home = newHome()
  mkdirSync(path.join(home, 'tmp'))
  // The stub installer keeps the file and its mode, fails when told to, else waits until the
  // road lets it end.
  const launcher = path.join(home, 'launcher.sh')
  writeFileSync(
    launcher,
    `#!/bin/sh\ncp "$1" '${home}/received'\nstat -c %a "$1" > '${home}/received.mode'\n` +
      `[ -e '${home}/fail' ] && exit 3\n` +
      `n=0; while [ ! -e '${home}/go' ] && [ $n -lt 1200 ]; do sleep 0.1; n=$((n+1)); done\n`,
    { mode: 0o700 },
  )
  browser = await launchBrowser()
  let db
  ;({ host, page, db } = await preparedHost(browser, {
    home,
    program: 'ostrel_pagehost_testing',
    env: {
      TMPDIR: path.join(home, 'tmp'),
      OSTREL_TEST_UPDATE_ENDPOINT: feed.endpoint,
      OSTREL_TEST_UPDATE_PUBKEY: feed.pubkey,
      OSTREL_TEST_UPDATE_CA: feed.ca,
      OSTREL_TEST_UPDATE_LAUNCHER: launcher,
    },
  }))
  await addUser(db, EMPLOYEE)
  await db.close()
  await signInTo(page, ADMIN.username, ADMIN.password())
})

after(async () => {
  await closeRoad({ browser, host })
  await feed?.stop()
})

keepFailureEvidence('updater', () => page)

const logLines = (text) => page.locator('[data-test=log-line]', { hasText: text })
const installButton = () => page.getByRole('button', { name: 'Download & Install Now' })

async function openUpdater() {
  await openFromDashboard(page, '/Updater')
  await logLines('Quarvel Desktop version: v0.3.151').waitFor()
}

// Checks and waits for the check's own log line (the n-th of its kind).
async function check(logText, n = 1) {
  await page.getByRole('button', { name: 'Check for Updates' }).click()
  await page.waitForFunction(([text, n]) => [...document.querySelectorAll('[data-test=log-line]')].filter((line) => line.textContent.includes(text)).length >= n, [logText, n])
}

test('no update, an equal and an older version are all "up to date" and nothing is downloaded', async () => {
  await openUpdater()
  await feed.send({ none: true })
  await check(UP_TO_DATE, 1)
  await feed.send({ offer: { version: '0.3.151', signature: 'good' } })
  await check(UP_TO_DATE, 2)
  await feed.send({ offer: { version: '0.3.150', signature: 'good' } })
  await check(UP_TO_DATE, 3)
  await page.locator('[data-test=status-card]', { hasText: 'Up to Date' }).getByText('Running latest software release').waitFor()
  assert.equal(await page.locator('[data-test=update-card]').count(), 0)
  assert.equal(feed.requests('/package'), 0)
})

test('a failed check shows the failure only, and the next good check the status again', async () => {
  await feed.send({ status: 500 })
  await check('✗ Error checking for updates: ')
  await page.locator('[data-test=error-banner]', { hasText: 'Update Check Failed' }).waitFor()
  assert.equal(await page.locator('[data-test=status-card]').count(), 0)
  assert.equal(await page.getByText('Up to Date', { exact: true }).count(), 0)
  await feed.send({ none: true })
  await check(UP_TO_DATE, 4)
  await page.locator('[data-test=status-card]', { hasText: 'Up to Date' }).waitFor()
  assert.equal(await page.locator('[data-test=error-banner]').count(), 0)
})

test('a newer release shows its card with version, date ("Recent" without one) and notes', async () => {
  await feed.send({ offer: { version: '0.3.152', signature: 'good', notes: 'Faster reports\nNew letterhead' } })
  await check('✓ New release available: version 0.3.152')
  const card = page.locator('[data-test=update-card]')
  await card.getByText('New Update Available: v0.3.152').waitFor()
  await card.getByText('Released on Recent. Click below to install automatically.').waitFor()
  assert.equal(await card.locator('pre').innerText(), 'Faster reports\nNew letterhead')
  await page.locator('[data-test=status-card]', { hasText: 'v0.3.152 Ready' }).waitFor()

  await feed.send({ offer: { version: '0.4.0', date: '2026-12-01T10:00:00Z', signature: 'good' } })
  await check('✓ New release available: version 0.4.0')
  await card.getByText('Released on 1/12/2026. Click below to install automatically.').waitFor()
  assert.equal(await card.getByText("What's New in this version:").count(), 0)
})

test('an employee sees the install button disabled and is told only an administrator installs', async () => {
  await signOut(page)
  await signInTo(page, EMPLOYEE.username, EMPLOYEE.password)
  await openUpdater()
  await feed.send({ offer: { version: '0.3.152', signature: 'good' } })
  await check('✓ New release available: version 0.3.152')
  assert.ok(await installButton().isDisabled())
  await page.locator('[data-test=install-action]').click()
  await logLines('Only an administrator can install updates').waitFor()
  assert.match(await logLines('Only an administrator can install updates').getAttribute('class'), /\bwarning\b/)
  assert.equal(feed.requests('/package'), 0)
  assert.ok(!existsSync(path.join(home, 'received')))
  await signOut(page)
  await signInTo(page, ADMIN.username, ADMIN.password())
})

test('a package whose signature does not hold is refused before the installer runs', async () => {
  await openUpdater()
  const cases = [
    ['tampered', 'the update package does not match its signature'],
    ['other', 'the update was signed with another key'],
    ['none', 'the update has no signature'],
    ['old', 'the update package is signed as version 0.0.1, not the offered 0.3.152'],
  ]
  for (const [n, [signature, error]] of cases.entries()) {
    await feed.send({ offer: { version: '0.3.152', signature }, pieces: 3 })
    await check('✓ New release available: version 0.3.152', n + 1)
    await installButton().click()
    // A failure text from the service shows in double quotes, as describeUpdaterError writes it.
    await logLines(`Update installation failed: "${error}"`).waitFor()
    await page.locator('[data-test=error-banner]', { hasText: 'Update Check Failed' }).getByText(error).waitFor()
    // The update card stays for another try.
    await page.locator('[data-test=update-card]').waitFor()
    assert.ok(!existsSync(path.join(home, 'received')), signature)
    assert.deepEqual(readdirSync(path.join(home, 'tmp')).filter((name) => name.startsWith('quarvel-update-')), [], signature)
  }
  assert.equal(await logLines('Package downloaded and verified successfully').count(), 0)
})

test('twenty pieces stay at 95 from the tenth on; a failing installer is reported and the program runs on', async () => {
  await feed.send({ offer: { version: '0.3.152', signature: 'good' }, pieces: 20 })
  await openUpdater()
  await check('✓ New release available: version 0.3.152')
  writeFileSync(path.join(home, 'fail'), '')
  try {
    await installButton().click()
    await logLines('Update installation failed: "the installer ended with code 3"').waitFor()
  } finally {
    rmSync(path.join(home, 'fail'))
  }
  const percents = await page.locator('[data-test=log-line]', { hasText: 'Downloading package... ' }).allInnerTexts()
  const expected = [10, 20, 30, 40, 50, 60, 70, 80, 90, ...Array(11).fill(95)].map((p) => `Downloading package... ${p}%`)
  // Newest first on the page.
  assert.deepEqual(percents.reverse().map((line) => line.replace(/^\[[^\]]+\] /, '')), expected)
  await logLines('Package downloaded and verified successfully').waitFor()
  assert.equal(await logLines('Restarting application').count(), 0)
  await page.locator('[data-test=error-banner]').getByText('the installer ended with code 3').waitFor()
  await page.locator('[data-test=update-card]').waitFor()
  for (const name of ['received', 'received.mode']) rmSync(path.join(home, name))
})

test('a signed package in three pieces shows 0, 10, 20, 30, 100, reaches the installer intact, and the program restarts', async () => {
  await feed.send({ offer: { version: '0.3.152', signature: 'good', notes: 'Faster reports' }, pieces: 3, hold: true })
  await openUpdater()
  await check('✓ New release available: version 0.3.152')
  // Every percentage the page draws, in order.
  await page.evaluate(() => {
    window.__progressSeen = []
    new MutationObserver(() => {
      const text = document.querySelector('[data-test=progress] span')?.textContent
      if (text && text !== window.__progressSeen.at(-1)) window.__progressSeen.push(text)
    }).observe(document.body, { subtree: true, childList: true, characterData: true })
  })
  await installButton().click()
  const progress = page.locator('[data-test=progress]')
  await progress.getByText('Downloading update package... 0%').waitFor()
  for (const percent of [10, 20]) {
    await feed.send({ release: true })
    await progress.getByText(`Downloading update package... ${percent}%`).waitFor()
  }
  await feed.send({ release: true })
  // The stub installer holds the page at 100 until the road lets it go.
  await progress.getByText('Downloading update package... 100%').waitFor()
  await waitUntil(() => existsSync(path.join(home, 'received.mode')), Boolean, 'the installer run')
  assert.deepEqual(
    await page.evaluate(() => window.__progressSeen),
    [0, 10, 20, 30, 100].map((p) => `Downloading update package... ${p}%`),
  )
  for (const line of ['Download initialized', 'Downloading package... 30%', 'Package downloaded and verified successfully']) {
    await logLines(line).waitFor()
  }
  await screenshot(page, 'updater-installing')

  assert.ok(readFileSync(path.join(home, 'received')).equals(readFileSync(feed.package)))
  assert.equal(readFileSync(path.join(home, 'received.mode'), 'utf8'), '700\n')

  const restarted = host.nextUrl()
  writeFileSync(path.join(home, 'go'), '')
  await logLines('Restarting application to complete update...').waitFor()
  const url = await restarted
  assert.notEqual(url, host.url)
  // The restarted host serves the page again, on the same home; a session lasts one run, so
  // the new run asks for a sign-in.
  await page.goto(url)
  await page.getByRole('button', { name: 'Sign In' }).waitFor({ timeout: TIMEOUT.firstLoad })
  assert.deepEqual(readdirSync(path.join(home, 'tmp')).filter((name) => name.startsWith('quarvel-update-')), [])
})
