// The dashboard, the dues list and the activity log drawn in Debian's Chromium through the page
// host, on the database the business benchmark filled (300,000 cases over a year, 15,000 due,
// 100,000 activities): from the action to its rows on screen, beside the statements that
// action sent, replayed one by one to the same host in the same run.
//   node bench/business.mjs <build folder> <filled home> [runs]
import { scaled } from '../e2e/tests/support.mjs'
import { median, row } from './table.mjs'
import { bareRow, barePage, bridgeCalls, invokeAgain, signedInPage, visibleRows, TOLD_ONLY } from './drawn-page.mjs'

const [, home, runs = '7'] = process.argv.slice(2)
const { host, page, close } = await signedInPage(home)
try {
  const bare = await barePage(host, page)
  const calls = bridgeCalls(page)
  let statements = []
  page.on('request', (request) => {
    if (request.url().endsWith('/invoke') && /plugin:sql\|select/.test(request.postData() ?? '')) statements.push(request.postData())
  })
  // The statements alone: each sent again, one after the other, as the page's queue runs them.
  const replayed = async (bodies) => {
    const started = performance.now()
    for (const body of bodies) {
      await invokeAgain(host, body)
    }
    return performance.now() - started
  }

  // Starts `act` inside the page and answers the time until `done` holds (looked at on every
  // change of the document, as the other drawing benchmarks and the real window's do) and a
  // frame is painted.
  const drawn = (act, done, arg) =>
    page.evaluate(
      ([act, done, arg]) =>
        new Promise((resolve) => {
          const ready = new Function('arg', `return (${done})(arg)`)
          const started = performance.now()
          const observer = new MutationObserver(() => {
            if (!ready(arg)) return
            observer.disconnect()
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
          })
          observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true })
          new Function('arg', `(${act})(arg)`)(arg)
        }),
      [act.toString(), done.toString(), arg],
    )

  const measure = async (label, prepare, act, done, count, goal, drawnRows = 'tbody tr') => {
    const ours = []
    const anchor = []
    const bareMs = []
    const sent = new Set()
    let rows = 0
    for (let run = 0; run < Number(runs); run++) {
      const arg = await prepare()
      statements = []
      calls.reset()
      ours.push(await drawn(act, done, arg))
      bareMs.push(await bare.ms(calls.taken(), await visibleRows(page, drawnRows)))
      sent.add(statements.length)
      anchor.push(await replayed(statements))
      rows = await page.evaluate(count)
    }
    console.error(`${label}: ${rows} rows, draw median ${median(ours).toFixed(0)} ms, statements ${[...sent].join('/')}`)
    row(`${label} (${rows.toLocaleString('en')} rows; ${[...sent].join('/')} statements) / its statements alone`, median(ours), median(anchor), 'ms', goal)
    bareRow(label, ours, bareMs)
  }

  const at = (hash) => page.evaluate((hash) => (window.location.hash = hash), hash)
  const loadedOnce = (selector, counter) =>
    page.waitForFunction(
      ([selector, counter]) => {
        const root = document.querySelector(selector)
        return root && Number(root.dataset[counter]) > 0 && root.getAttribute('aria-busy') === 'false'
      },
      [selector, counter],
      { timeout: scaled(300_000) },
    )

  // The dashboard from another page: the four figures and the rows of all three widgets.
  await measure(
    'Dashboard opened: four figures, payments due, today\'s transactions and the week\'s activities',
    async () => {
      await at('#/AboutPage')
      await page.waitForFunction(() => !document.querySelector('[data-test=dashboard]'))
    },
    () => (window.location.hash = '#/'),
    () => {
      const loaded = (selector) => {
        const root = document.querySelector(selector)
        return root && Number(root.dataset.loads) > 0 && root.getAttribute('aria-busy') === 'false'
      }
      return Boolean(document.querySelector('[data-test=dashboard][data-figures-ready=true]')) &&
        loaded('[data-test=payment-due-widget]') && loaded('[data-test=transactions-widget]') && loaded('[data-test=activities]')
    },
    // The rows the widgets hold (the two tables draw only the rows in view).
    () => ['due-badge', 'transactions-badge'].reduce((sum, badge) => sum + (parseInt(document.querySelector(`[data-test=${badge}]`)?.textContent ?? '0', 10) || 0), 0),
    TOLD_ONLY,
    // The rows its widgets draw (the dues' and the payments' rows, the activities), as many of
    // them as are in view.
    '.list-window-row, [data-test=activity-entry]',
  )

  // The dues list: "All Time (1 Year)" pressed on the open page.
  await at('#/DuePaymentComp')
  await loadedOnce('[data-test=dues-page]', 'searches')
  await measure(
    'Dues list, All Time (1 Year): first page drawn',
    () => page.evaluate(() => Number(document.querySelector('[data-test=dues-page]').dataset.searches)),
    () => document.querySelector('[data-period="all"]').click(),
    (before) => {
      const root = document.querySelector('[data-test=dues-page]')
      return Number(root.dataset.searches) > before && root.getAttribute('aria-busy') === 'false'
    },
    () => Number(document.querySelector('[data-figure="Due Accounts"] strong').textContent),
    TOLD_ONLY,
  )

  // The activity log page: "1 Month" pressed on the open page.
  await at('#/recentActivities')
  await loadedOnce('[data-test=activities][data-form=page]', 'loads')
  await measure(
    'Activity log, 1 Month: first page drawn',
    () => page.evaluate(() => Number(document.querySelector('[data-test=activities]').dataset.loads)),
    () => document.querySelector('[data-test=activities] [data-period="1month"]').click(),
    (before) => {
      const root = document.querySelector('[data-test=activities]')
      return Number(root.dataset.loads) > before && root.getAttribute('aria-busy') === 'false'
    },
    () => Number(document.querySelector('[data-test=result-count] b').textContent),
    TOLD_ONLY,
    '[data-test=activity-entry]',
  )
} finally {
  await close()
}
