// The header search's result cards drawn in Debian's Chromium through the page host: a broad
// first-name prefix over a generated laboratory, from the keyword's input (the search start) to
// the count and the cards in view drawn, beside its statement alone replayed to the same host. With a home
// folder given, the filled laboratory is kept there (the real window's figure reads it); without
// one, it is made and removed here.
//   node bench/header-search.mjs <build folder> [runs] [home to keep]
import { mkdirSync, rmSync } from 'node:fs'
import path from 'node:path'
import { median, row } from './table.mjs'
import { bareRow, barePage, bridgeCalls, invokeAgain, signedInPage, visibleRows, TOLD_ONLY } from './drawn-page.mjs'
import { laboratory, newHome } from '../e2e/tests/support.mjs'
import { rowObjects } from '../ui/core/select-rows.mjs'

const [, runs = '7', kept] = process.argv.slice(2)
const PATIENTS = 30_000
const CASES = 90_000
const home = kept ? path.resolve(kept) : newHome()
if (kept) for (const folder of ['data', 'state', 'config', 'cache']) mkdirSync(path.join(home, folder), { recursive: true })
const { host, page, close } = await signedInPage(home)
try {
  // The generator's copy quiets the console for its own narration; the row goes out on it.
  const log = console.log
  const lab = await laboratory(host)
  await lab.fillLaboratory({ patients: PATIENTS, cases: CASES, seed: 1 })
  await lab.disconnect()
  console.log = log

  await page.locator('[data-test=open-search]').click()
  const dialog = page.getByRole('dialog', { name: 'Global Patient Search' })
  await dialog.waitFor()
  await dialog.locator('[data-mode=first_name]').click()
  await dialog.locator('[data-period=all]').click()

  const bare = await barePage(host, page)
  const calls = bridgeCalls(page)
  let statements = []
  page.on('request', (request) => {
    if (request.url().endsWith('/invoke') && (request.postData() ?? '').includes('plugin:sql|select')) statements.push(request.postData())
  })

  // Types the keyword in one input event inside the page and answers the time until every
  // card of the answer is painted; a blank keyword (the prompt) is typed first, untimed.
  const drawn = (keyword) =>
    page.evaluate(
      (keyword) =>
        new Promise((resolve) => {
          const box = document.querySelector('input[data-test=search-keyword]')
          const type = (text) => {
            box.value = text
            box.dispatchEvent(new Event('input', { bubbles: true }))
          }
          const root = document.querySelector('.patient-search')
          const shown = () => {
            const count = root.querySelector('[data-test=result-count] strong')
            const list = root.querySelector('[data-test=result-list]')
            const cards = root.querySelectorAll('[data-test=result-card]').length
            const newest = root.dataset.asked === root.dataset.answered
            return count && list && newest && cards > 0 && cards === Number(list.dataset.cards) ? Number(count.textContent) : 0
          }
          const start = () => {
            const started = performance.now()
            const observer = new MutationObserver(() => {
              const cards = shown()
              if (!cards) return
              observer.disconnect()
              requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - started, cards })))
            })
            observer.observe(root, { childList: true, subtree: true, attributes: true, characterData: true })
            type(keyword)
          }
          type('')
          const cleared = () => {
            if (!root.querySelector('[data-test=search-prompt]')) return requestAnimationFrame(cleared)
            setTimeout(start)
          }
          requestAnimationFrame(cleared)
        }),
      keyword,
    )

  const ours = []
  const anchor = []
  const bareMs = []
  let cards = 0
  for (let run = 0; run < Number(runs); run++) {
    statements = []
    calls.reset()
    const result = await drawn('Pri')
    ours.push(result.ms)
    bareMs.push(await bare.ms(calls.taken(), await visibleRows(page, '[data-test=result-card]')))
    cards = result.cards
    const search = statements.find((body) => body.includes('FROM case_table'))
    const started = performance.now()
    // The answer as the native side sends it: the column names once, then the rows.
    const found = rowObjects(await invokeAgain(host, search))
    anchor.push(performance.now() - started)
    if (found.length !== cards) throw new Error(`${cards} cases found for ${found.length} rows`)
  }
  console.error(`header search cards: ${cards} found, median ${median(ours).toFixed(0)} ms`)
  row(
    `header search cards in view drawn, broad first-name prefix (${cards.toLocaleString('en')} cases of ${CASES.toLocaleString('en')}) / its statement alone`,
    median(ours),
    median(anchor),
    'ms',
    TOLD_ONLY,
  )
  bareRow('header search cards in view drawn, broad first-name prefix', ours, bareMs)
} finally {
  await close()
  if (!kept) rmSync(home, { recursive: true, force: true })
}
