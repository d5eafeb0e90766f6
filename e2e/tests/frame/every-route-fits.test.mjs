// Every route of the route table at 1280×720 and 1920×1080, on a laboratory with rows in its
// lists: no column, action or label outside the window or cut, no text cut without a tooltip,
// no sideways scrolling; a few pages first brought to the state that showed a misfit.
import assert from 'node:assert/strict'
import { readFileSync } from 'node:fs'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { after, before, test } from 'node:test'
import { closeRoad, fitsAt, keepFailureEvidence, launchBrowser } from '../support.mjs'
import { businessLaboratory } from '../business/business-support.mjs'
import { storeCall } from '../reports/report-support.mjs'

const here = path.dirname(fileURLToPath(import.meta.url))
const routeFile = path.resolve(here, '..', '..', '..', 'ui', 'app', 'router', 'routes.ts')
const paths = [...readFileSync(routeFile, 'utf8').matchAll(/\bpage\('([^']+)'/g)].map((found) => found[1])

let browser, lab, page
keepFailureEvidence('every-route-fits', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
})
after(() => closeRoad({ ...lab, browser }))

// A route's parameters filled with a case and a department of the laboratory.
async function address(route) {
  const [usg] = await lab.db.select("SELECT l.case_id, l.rateid FROM case_lab l JOIN rate r ON r.rateid = l.rateid WHERE r.lab_type = 'usg' ORDER BY l.case_id LIMIT 1")
  return route
    .replace(':record?', '')
    .replace(':caseid', String(usg.case_id))
    .replace(':rateid', String(usg.rateid))
    .replace(':labtype', 'usg')
    .replace(':type', 'usg')
}

// Pages drawn in a further state before they are judged, and what must show in the window there.
const states = {
  // The bill of a case with a due: its toolbar, and the payments beside it.
  '/CaseBill': {
    before: () => storeCall(page, 'setCaseID', 801),
    ready: () => page.locator('[data-test=payment-history] .el-table__row').first().waitFor(),
    shows: ['[data-test=bill-toolbar] .el-button-group', '[data-test=accept-due]'],
  },
  // The lab's price lists, under the page's own trail.
  '/RateList': {
    ready: async () => {
      await page.locator('.choice', { hasText: 'Tests, panels & packages' }).click()
      await page.locator('[data-test=rate-crumbs]').waitFor()
    },
  },
}

test('the route table names the pages this road opens', () => assert.ok(paths.length > 40, `${paths.length} routes`))

for (const size of [{ width: 1280, height: 720 }, { width: 1920, height: 1080 }]) {
  test(`every route fits ${size.width}×${size.height}`, async () => {
    const misfits = []
    for (const route of paths) {
      const target = await address(route)
      const state = states[route] ?? {}
      await state.before?.()
      await page.evaluate((hash) => (window.location.hash = hash), `#${target}`)
      // Drawn: the route is the one asked for and neither the root nor the page is busy.
      await page.waitForFunction((hash) => decodeURI(window.location.hash) === hash && !document.querySelector('[aria-busy=true]'), `#${target}`)
      try {
        await state.ready?.()
        await fitsAt(page, size, `route${target.replace(/[^A-Za-z0-9]+/g, '-')}-${size.width}`, state.shows)
      } catch (error) {
        misfits.push(error.message)
      }
    }
    assert.deepEqual(misfits, [])
  })
}

// Buttons drawn only as an icon, named for a screen reader as the accessible-name rules read
// them (a label, a labelling element, a title): those without a name, by route.
function namelessIconButtons() {
  const named = (element) => {
    const labelled = (element.getAttribute('aria-labelledby') ?? '').split(/\s+/).filter(Boolean)
    const labels = labelled.map((id) => document.getElementById(id)?.textContent ?? '').join('')
    const images = [...element.querySelectorAll('img[alt]')].map((img) => img.alt).join('')
    return [element.getAttribute('aria-label'), labels, element.textContent, images, element.getAttribute('title')].some((text) => text?.trim())
  }
  return [...document.querySelectorAll('button, [role=button]')]
    .filter((button) => button.checkVisibility() && !named(button))
    .map((button) => button.outerHTML.replace(/<svg[\s\S]*?<\/svg>/g, '<svg/>').slice(0, 160))
}

test('every button drawn as an icon alone has a name', async () => {
  const nameless = []
  for (const route of paths) {
    const target = await address(route)
    await page.evaluate((hash) => (window.location.hash = hash), `#${target}`)
    // A list's row buttons are drawn once its rows are read: wait for its busy mask to go as well.
    await page.waitForFunction(
      (hash) =>
        decodeURI(window.location.hash) === hash &&
        !document.querySelector('[aria-busy=true]') &&
        [...document.querySelectorAll('.el-loading-mask')].every((mask) => !mask.checkVisibility()),
      `#${target}`,
    )
    for (const button of await page.evaluate(namelessIconButtons)) nameless.push(`${target}: ${button}`)
  }
  assert.deepEqual(nameless, [])
})
