// The side menu in the window's own size and at the smallest one: every entry reachable, and
// groups left as the user set them when the route changes from elsewhere.
import assert from 'node:assert/strict'
import { mkdirSync } from 'node:fs'
import { after, before, test } from 'node:test'
import { ADMIN, artifactDir, closeRoad, launchBrowser, preparedHost, screenshot, signIn, waitForToast } from '../support.mjs'

let browser, host, page, db

before(async () => {
  browser = await launchBrowser()
  ;({ host, page, db } = await preparedHost(browser))
  await signIn(page, ADMIN.username, ADMIN.password())
  await waitForToast(page, 'Welcome, Administrator!')
  await page.locator('[data-test=logout]').waitFor()
  mkdirSync(artifactDir, { recursive: true })
})

after(() => closeRoad({ db, browser, host }))

// Opens or closes every group by its title, as a user would, waiting for each to follow.
async function setEveryGroup(opened) {
  const keys = await page.locator('.side-menu .el-sub-menu').evaluateAll((list) => list.map((g) => g.dataset.group))
  for (const key of keys) {
    const group = page.locator(`.side-menu [data-group=${key}]`)
    if ((await group.evaluate((g) => g.classList.contains('is-opened'))) === opened) continue
    await group.locator('.el-sub-menu__title').click()
    await page.waitForFunction(([k, o]) => document.querySelector(`.side-menu [data-group=${k}]`).classList.contains('is-opened') === o, [key, opened])
  }
}

const openGroups = () => page.locator('.side-menu .el-sub-menu.is-opened').evaluateAll((list) => list.map((g) => g.dataset.group))

test('"Logout" can be reached and pressed at 1280×720 and 800×600, every group open', async () => {
  for (const [width, height] of [[1280, 720], [800, 600]]) {
    await page.setViewportSize({ width, height })
    // The longest menu: every group open.
    await setEveryGroup(true)
    const logout = page.locator('[data-test=logout]')
    await logout.scrollIntoViewIfNeeded()
    const box = await logout.boundingBox()
    assert.ok(box && box.y >= 0 && box.y + box.height <= height, `Logout lies inside the ${width}×${height} window: ${JSON.stringify(box)}`)
    // The entry itself takes the click, nothing lies over it.
    const onTop = await page.evaluate(({ x, y }) => document.elementFromPoint(x, y)?.closest('[data-test=logout]') !== null, {
      x: box.x + box.width / 2,
      y: box.y + box.height / 2,
    })
    assert.ok(onTop, `Logout is not covered at ${width}×${height}`)
    await screenshot(page, `frame-menu-${width}x${height}`, { fullPage: false })
  }
  await page.locator('[data-test=logout]').click()
  await page.getByRole('button', { name: 'Sign In' }).waitFor()
  await page.setViewportSize({ width: 1280, height: 720 })
  await signIn(page, ADMIN.username, ADMIN.password())
  await page.locator('[data-test=logout]').waitFor()
})

test('a route reached by its address neither opens nor closes a group; the entry is highlighted', async () => {
  await page.locator('.side-menu [data-group]').first().waitFor()
  // Close every group, then open Cases by hand.
  await setEveryGroup(false)
  await page.locator('[data-group=cases] .el-sub-menu__title').click()
  await page.locator('[data-group=cases].is-opened').waitFor()

  const reached = [['/CategoryView', 'lab', 'Test Categories'], ['/templates/usg', 'usg', 'Report Templates'], ['/Cases', 'cases', 'All Cases'], ['/testDatabase', 'lab', 'Test Database']]
  for (const [route, group, label] of reached) {
    await page.evaluate((p) => (window.location.hash = `#${p}`), route)
    // Highlighted in the same update that would have opened its group.
    await page.locator(`[data-group=${group}] .el-menu-item.is-active`, { hasText: label }).waitFor({ state: 'attached' })
    assert.equal(await page.locator('.side-menu .el-menu-item.is-active').count(), 1)
    assert.deepEqual(await openGroups(), ['cases'], `groups after ${route}`)
  }
  // An entry of the open group, chosen in the menu, changes nothing either.
  await page.locator('[data-group=cases] .el-menu-item', { hasText: 'Patients' }).click()
  await page.waitForFunction(() => location.hash === '#/PatientPage')
  assert.deepEqual(await openGroups(), ['cases'])
})
