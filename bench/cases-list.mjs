// The case list drawn in Debian's Chromium through the page host, on the database the case
// list benchmark filled (300,000 cases): from a period button's click (the search start) to its
// rows on screen, beside the list statement alone replayed to the same host; and the
// statements each search sends.  node bench/cases-list.mjs <build folder> <filled home> [runs]
import { scaled } from '../e2e/tests/support.mjs'
import { median, row } from './table.mjs'
import { bareRow, barePage, bridgeCalls, invokeAgain, signedInPage, visibleRows, TOLD_ONLY } from './drawn-page.mjs'

const [, home, runs = '11'] = process.argv.slice(2)
const { host, page, close } = await signedInPage(home)
try {
  await page.evaluate(() => (window.location.hash = '#/Cases'))
  await page.waitForFunction(() => Number(document.querySelector('[data-test=cases-page]')?.dataset.searches) > 0, null, { timeout: scaled(120_000) })
  // The landing page's statements (the dashboard's dues of all time, about 80 MB) still run after
  // the move to /Cases; timed searches and their replays would queue behind them.
  await page.waitForLoadState('networkidle')

  // Every statement the page sends, with its body (the list statement is replayed below).
  const bare = await barePage(host, page)
  const calls = bridgeCalls(page)
  let statements = []
  page.on('request', (request) => {
    if (request.url().endsWith('/invoke') && /plugin:sql\|(select|execute)/.test(request.postData() ?? '')) statements.push(request.postData())
  })

  // Clicks the preset inside the page and answers the time until its rows are painted.
  const drawn = (key) =>
    page.evaluate(
      (key) =>
        new Promise((resolve) => {
          const root = document.querySelector('[data-test=cases-page]')
          const before = Number(root.dataset.searches)
          const started = performance.now()
          new MutationObserver((_, observer) => {
            if (Number(root.dataset.searches) === before || root.getAttribute('aria-busy') !== 'false') return
            observer.disconnect()
            requestAnimationFrame(() => setTimeout(() => resolve({ ms: performance.now() - started, rows: document.querySelectorAll('[data-test=case-id]').length })))
          }).observe(root, { attributes: true })
          document.querySelector(`[data-period="${key}"]`).click()
        }),
      key,
    )

  const replay = async (body) => {
    const started = performance.now()
    const value = await invokeAgain(host, body)
    return { ms: performance.now() - started, rows: value.length }
  }

  for (const [key, label] of [['week', 'This Week'], ['90days', 'Last 3 Months']]) {
    const ours = []
    const anchor = []
    const bareMs = []
    let cases = 0
    let sent = new Set()
    for (let run = 0; run < Number(runs); run++) {
      statements = []
      calls.reset()
      const { ms, rows } = await drawn(key)
      ours.push(ms)
      bareMs.push(await bare.ms(calls.taken(), await visibleRows(page)))
      sent.add(statements.length)
      const list = statements.find((body) => body.includes('FROM case_table'))
      const replayed = await replay(list)
      anchor.push(replayed.ms)
      cases = replayed.rows
      if (rows === 0) throw new Error('no rows drawn')
    }
    console.error(`/Cases ${label}: ${cases} cases, draw median ${median(ours).toFixed(0)} ms, statements per search ${[...sent].join(', ')}`)
    row(
      `/Cases first page drawn, ${label} (${cases.toLocaleString('en')} of 300,000 cases; ${[...sent].join('/')} statement per search) / its list statement alone`,
      median(ours),
      median(anchor),
      'ms',
      TOLD_ONLY,
    )
    bareRow(`/Cases first page drawn, ${label}`, ours, bareMs)
  }
} finally {
  await close()
}
