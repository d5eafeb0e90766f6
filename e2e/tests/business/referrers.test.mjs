// Referrer business: the list of a period and a statement from the period menu, printed.
import assert from 'node:assert/strict'
import { after, before, test } from 'node:test'
import path from 'node:path'
import { artifactDir, catchPrints, closeRoad, keepFailureEvidence, launchBrowser, openMenu, printedCopy, screenshot } from '../support.mjs'
import { afterLoad, businessLaboratory, openPage } from './business-support.mjs'

let browser, lab, page
keepFailureEvidence('business-referrers', () => page)

before(async () => {
  browser = await launchBrowser()
  lab = await businessLaboratory(browser)
  page = lab.page
  await openPage(page, '/ReferrerBusiness', 'referrer-list', 'loads')
})
after(() => closeRoad({ ...lab, browser }))

const doctors = async () => (await page.locator('[data-test=referrer-list] .list-table-row').allInnerTexts()).map((text) => text.replace(/\s+/g, ' ').trim())

test('the six periods and the list of today and of last month', async () => {
  assert.deepEqual(await page.locator('[data-period]').allInnerTexts(), ['Today', 'Yesterday', 'Last Week', 'This Month (March)', 'Last Month (February)', 'January'])
  assert.equal((await doctors()).length, 2)
  await afterLoad(page, 'referrer-list', 'loads', () => page.locator('[data-period="Last Month (February)"]').click())
  const rows = await doctors()
  assert.equal(rows.length, 1)
  assert.match(rows[0], /Dr\. Asha Rao MD 2 Cases/)
  assert.equal((await page.locator('[data-test=total-cases]').innerText()).trim(), '2 Total Cases')
  await page.locator('[data-test=referrer-search] input').fill('bimal')
  await page.waitForFunction(() => document.querySelector('[data-test=referrer-list]').innerText.includes('No referral business records found for this period'))
  await page.locator('[data-test=referrer-search] input').fill('')
  await afterLoad(page, 'referrer-list', 'loads', () => page.locator('[data-period=Today]').click())
  await screenshot(page, 'business-referrers')
})

test("a statement for February from today's row, with its print head", async () => {
  const asha = page.locator('[data-test=referrer-list] .list-table-row').filter({ hasText: 'Asha' }).first()
  await asha.locator('[data-test=period-menu]').hover()
  await page.locator('.el-popper:visible', { hasText: 'View statement for other periods' }).waitFor()
  await openMenu(page, asha.locator('[data-test=period-menu]'))
  await page.locator('.el-dropdown-menu__item:visible', { hasText: 'Last Month (February)' }).click()
  const statement = page.locator('[data-test=statement][data-loaded=true]')
  await statement.waitFor()
  assert.match(await page.locator('.el-dialog__header').innerText(), /Doctor Referral Business Statement\s*Last Month \(February\)/)
  const head = await statement.locator('[data-test=statement-head]').innerText()
  assert.match(head, /Dr\. Asha Rao \(#\d+\)/)
  assert.match(head, /01\/02\/2026 - 28\/02\/2026/)
  assert.match(head, /Case types: lab\(1\), usg\(2\)/)
  assert.match(head, /Total amount collected : ₹ 500 Total Discount: ₹ 0 Total revenue share: 200/)
  assert.match(await statement.locator('[data-section=lab] h4').innerText(), /^Lab \(1\)$/)
  assert.deepEqual(await statement.locator('[data-section=usg] [data-test=share]').allInnerTexts(), ['200', 'Cancelled'])
  assert.match(await statement.locator('[data-section=usg] [data-test=section-total]').innerText(), /Total Amount:\s+₹ 500\s+200/)
  await screenshot(page, 'business-statement')
  await catchPrints(page)
  await statement.locator('[data-test=print]').click()
  await page.waitForFunction(() => window.__printed?.length === 1)
  const printed = await page.evaluate(() => window.__printed[0])
  assert.match(printed, /Content-Language" content="en"/)
  assert.match(printed, /@page\{size:auto;margin:5mm\}/)
  assert.match(printed, /Case types: lab\(1\), usg\(2\)/)
  assert.doesNotMatch(printed, /View Statement/)
  // On paper nothing is a scroll box (it would be cut at its edge), and each column is whole.
  const copy = await printedCopy(browser, lab.host.origin, printed)
  try {
    assert.deepEqual(await copy.boxes(), [])
    const [sheet] = await copy.pages()
    assert.match(sheet, /Sr\. No\.\s+Date\s+Patient\s+Total Amount\s+Amount Collect\s+Revenue share/)
    assert.match(sheet, /Total Amount:\s+₹ 500\s+200/)
  } finally {
    await copy.close()
  }
  // What the print frame holds, drawn in a frame of the page (its styles load as the print's do) for the evidence.
  await page.evaluate((html) => {
    const frame = document.createElement('iframe')
    frame.id = 'print-evidence'
    frame.style.cssText = 'position:fixed;left:0;top:0;width:800px;height:1000px;background:#fff;z-index:99999;border:0'
    document.body.appendChild(frame)
    frame.contentDocument.write(html)
    frame.contentDocument.close()
  }, printed)
  await page.waitForFunction(() => [...document.getElementById('print-evidence').contentDocument.styleSheets].length >= 4)
  await page.locator('#print-evidence').screenshot({ path: path.join(artifactDir, 'business-statement-print.png') })
  await page.evaluate(() => document.getElementById('print-evidence').remove())
})
