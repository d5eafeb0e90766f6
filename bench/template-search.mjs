// The template case search drawn in Debian's Chromium through the page host, on the database
// its benchmark filled (300,000 cases, a tenth with USG or X-ray items): from a period button's
// click to its first page of rows on screen, beside the search statement alone replayed to the
// same host.  node bench/template-search.mjs <build folder> <filled home> [runs]
import { scaled } from '../e2e/tests/support.mjs'
import { median, row } from './table.mjs'
import { bareRow, barePage, bridgeCalls, invokeAgain, signedInPage, visibleRows } from './drawn-page.mjs'

const [, home, runs = '11'] = process.argv.slice(2)
const { host, page, close } = await signedInPage(home)
try {
  await page.evaluate(() => (window.location.hash = '#/searchcasestemplates/usg'))
  await page.waitForFunction(() => Number(document.querySelector('[data-test=template-case-search]')?.dataset.searches) > 0, null, { timeout: scaled(120_000) })

  const bare = await barePage(host, page)
  const calls = bridgeCalls(page)
  let statements = []
  page.on('request', (request) => {
    if (request.url().endsWith('/invoke') && /plugin:sql\|select/.test(request.postData() ?? '')) statements.push(request.postData())
  })

  // Clicks the period inside the page and answers the time until its rows are painted.
  const drawn = (key) =>
    page.evaluate(
      (key) =>
        new Promise((resolve) => {
          const root = document.querySelector('[data-test=template-case-search]')
          const before = Number(root.dataset.searches)
          const started = performance.now()
          new MutationObserver((_, observer) => {
            if (Number(root.dataset.searches) === before || root.getAttribute('aria-busy') !== 'false') return
            observer.disconnect()
            requestAnimationFrame(() =>
              setTimeout(() => resolve({ ms: performance.now() - started, rows: root.querySelectorAll('[data-test=template-cases] .list-table-row').length })),
            )
          }).observe(root, { attributes: true })
          root.querySelector(`[data-period="${key}"]`).click()
        }),
      key,
    )

  const replay = async (body) => {
    const started = performance.now()
    const value = await invokeAgain(host, body)
    return { ms: performance.now() - started, rows: value.length }
  }

  for (const [key, label, goal] of [['14', 'Last 14 Days', '<= 200 ms'], ['all', 'All Time', '<= 1500 ms']]) {
    const ours = []
    const anchor = []
    const bareMs = []
    let cases = 0
    for (let run = 0; run < Number(runs); run++) {
      statements = []
      calls.reset()
      const { ms, rows } = await drawn(key)
      if (rows === 0) throw new Error('no rows drawn')
      ours.push(ms)
      bareMs.push(await bare.ms(calls.taken(), await visibleRows(page)))
      const search = statements.find((body) => body.includes('group_concat'))
      const replayed = await replay(search)
      anchor.push(replayed.ms)
      cases = replayed.rows
    }
    console.error(`template search ${label}: ${cases} cases, drawn median ${median(ours).toFixed(0)} ms, statement alone ${median(anchor).toFixed(0)} ms`)
    row(`/searchcasestemplates/usg first page drawn, ${label} (${cases.toLocaleString('en')} of 300,000 cases) / its search statement alone`, median(ours), median(anchor), 'ms', goal)
    bareRow(`/searchcasestemplates/usg first page drawn, ${label}`, ours, bareMs)
  }
} finally {
  await close()
}
