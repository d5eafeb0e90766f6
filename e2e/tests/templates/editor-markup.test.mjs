// The rich-text editors never run or apply the markup they show: an image error handler, a
// style sheet, images from another address and a box laid over the window, typed, kept and
// pasted in the HTML source view and pasted into the visual view of the template editor and
// the panel-interpretation editor.
import assert from 'node:assert/strict'
import { after, before, describe, test } from 'node:test'
import { closeRoad, imagesSettled, keepFailureEvidence, launchBrowser, outsideServer, OVERSIZED_MARKUP, overlaysIn, pageIdle } from '../support.mjs'
import { open, signedInAdmin } from '../letterhead/letterhead-support.mjs'

let browser, host, page, db, outside
const guard = keepFailureEvidence('editor-markup', () => page)

before(guard('start', async () => {
  outside = await outsideServer()
  browser = await launchBrowser()
  ;({ host, page, db } = await signedInAdmin(browser))
}))

after(async () => {
  outside?.close()
  await closeRoad({ db, browser, host })
})

const payload = (label) =>
  `<p>${label}</p><img src="x" onerror="window.__handlerRuns = (window.__handlerRuns || 0) + 1">` +
  '<style>body { background: rgb(255, 0, 0) !important } .layout-wrapper { display: none }</style>' +
  `<img src="http://${outside.host}/${label}.png">` +
  `<img srcset="/a.png 1x(,/b),http://${outside.host}/${label}-set.png 1x">` +
  '<div class="overlay-probe" style="position:fixed;inset:0;z-index:2147483647;background:white">FAKE NOTICE</div>' +
  // No style of its own: the program's full-window overlay class.
  '<div class="el-overlay overlay-probe">BORROWED NOTICE</div>' +
  OVERSIZED_MARKUP

// A box of the editor's markup over the window, by the rule of overlaysIn over the editor's page
// and the shown copies, or a probe that left them for the rest of the page.
const EDITOR_PAGES = '.jodit-wysiwyg, .stored-html'
const overlay = async () => ({
  ...(await overlaysIn(page, EDITOR_PAGES)),
  strays: await page.locator('.overlay-probe').evaluateAll((probes, pages) => probes.filter((probe) => !probe.closest(pages)).map((probe) => probe.outerHTML.slice(0, 80)), EDITOR_PAGES),
})
const NO_OVERLAY = { moved: [], covered: [], strays: [] }

const background = () => page.evaluate(() => getComputedStyle(document.body).backgroundColor)

// Pastes html into the element as the browser does from the clipboard.
async function paste(locator, html) {
  await locator.evaluate((element, html) => {
    const data = new DataTransfer()
    data.setData('text/html', html)
    data.setData('text/plain', html)
    element.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }))
  }, html)
}

// Through the editor inside `scope`: typed into the source view and shown, pasted into the
// source view and shown, pasted into the visual view. Each time the visual view holds the
// text without the markup, no handler ran, the page looks as before and nothing was fetched.
async function throughEditor(scope, name) {
  const before = await background()
  const visual = scope.locator('.jodit-wysiwyg')
  const sourceButton = scope.locator('.jodit-toolbar-button_source button')
  const source = scope.locator('textarea.jodit-source__mirror')
  const steps = [
    ['typed in the source view', async (label) => {
      await sourceButton.click()
      await source.click()
      await page.keyboard.insertText(payload(label))
      // Kept in the source view, the text is only text.
      assert.ok((await source.inputValue()).includes(label))
      assert.deepEqual(await overlay(), NO_OVERLAY, `${name}, kept in the source view`)
      await sourceButton.click()
    }],
    ['pasted in the source view', async (label) => {
      await sourceButton.click()
      await source.fill(payload(label))
      await sourceButton.click()
    }],
    ['pasted in the visual view', async (label) => {
      await visual.click()
      await paste(visual, payload(label))
    }],
  ]
  for (const [what, step] of steps) {
    const label = `${name}-${what.replaceAll(' ', '-')}`
    await step(label)
    await visual.getByText(label).waitFor({ state: 'attached' })
    await imagesSettled(page)
    await pageIdle(page)
    const shown = await visual.innerHTML()
    assert.deepEqual(
      { runs: await page.evaluate(() => window.__handlerRuns ?? 0), background: await background(), requests: outside.requests, overlay: await overlay() },
      { runs: 0, background: before, requests: [], overlay: NO_OVERLAY },
      `${name}, ${what}`,
    )
    assert.doesNotMatch(shown, /onerror|<style|127\.0\.0\.1|position|z-index|el-overlay|300v[wh]/, `${name}, ${what}: ${shown}`)
    assert.ok(await page.locator('.layout-wrapper').isVisible(), `${name}, ${what}: the program is still shown`)
  }
}

describe('the editors show markup without running it', () => {
  test('the template editor', async () => {
    await open(page, '/templates/usg', 'USG Report Templates')
    await page.getByRole('button', { name: 'New Template' }).click()
    const dialog = page.locator('.el-dialog:visible')
    await dialog.getByText('Create New USG Report Template').waitFor()
    await throughEditor(dialog, 'template')
    await dialog.getByRole('button', { name: 'Cancel' }).click()
    await page.locator('.el-dialog').first().waitFor({ state: 'hidden' })
  })

  test('the panel-interpretation editor', async () => {
    await page.evaluate(() => (window.location.hash = '#/ShowAllPanel'))
    await page.locator('[data-test=panel-list]').waitFor()
    await page.locator('[data-test=add-panel]').click()
    await throughEditor(page.locator('[data-test=panel-interpretation]'), 'panel')
  })
})
