// The business pages drawn in Debian's Chromium through the page host, on the busy year the
// business benchmark filled (300,000 cases, 450,000 payments, 2,000 referrers): from a click to
// the page's own sign that the new figures or rows are drawn, beside the statements that click
// sent, replayed alone to the same host one after another.
//   node bench/business-reports.mjs <build folder> <filled home> [runs]
import { scaled } from '../e2e/tests/support.mjs'
import { median, row } from './table.mjs'
import { bareRow, barePage, bridgeCalls, invokeAgain, signedInPage, visibleRows, TOLD_ONLY } from './drawn-page.mjs'

const [, home, runs = '7'] = process.argv.slice(2)
const { host, page, close } = await signedInPage(home)
// The goal of a drawn figure is on its row beside the bare page; the statements alone are told only.
const goal = TOLD_ONLY
// BENCH_ONLY=case-wise or BENCH_ONLY=daily runs that page's figures alone (while working on
// it); by default, all.
const only = process.env.BENCH_ONLY ?? ''
const picked = (set) => only === '' || only === set
try {
  const bare = await barePage(host, page)
  const calls = bridgeCalls(page)
  let statements = []
  page.on('request', (request) => {
    const body = request.postData() ?? ''
    if (request.url().endsWith('/invoke') && body.includes('plugin:sql|select') && !body.includes('"SELECT 1"')) statements.push(body)
  })
  const replay = async (bodies) => {
    const started = performance.now()
    for (const body of bodies) {
      await invokeAgain(host, body)
    }
    return performance.now() - started
  }

  // In the page: clicks `selector` and waits until every [data-test=root] counter named moved
  // on and its root is not busy, then one frame more.
  const drawn = (selector, waits) =>
    page.evaluate(
      ({ selector, waits }) =>
        new Promise((resolve, reject) => {
          const roots = waits.map(([root, counter]) => ({ element: document.querySelector(`[data-test=${root}]`), counter }))
          if (roots.some(({ element }) => !element)) return reject(new Error(`no root for ${selector}`))
          const before = roots.map(({ element, counter }) => Number(element.dataset[counter]))
          const started = performance.now()
          const done = () => roots.every(({ element, counter }, i) => Number(element.dataset[counter]) > before[i] && element.getAttribute('aria-busy') !== 'true')
          const observer = new MutationObserver(() => {
            if (!done()) return
            observer.disconnect()
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
          })
          for (const { element } of roots) observer.observe(element, { attributes: true })
          document.querySelector(selector).click()
        }),
      { selector, waits },
    )

  // In the page: clicks `selector` and waits until `ready` matches an element, then one frame more.
  const drawnUntil = (selector, ready) =>
    page.evaluate(
      ({ selector, ready }) =>
        new Promise((resolve) => {
          const started = performance.now()
          const observer = new MutationObserver(() => {
            if (!document.querySelector(ready)) return
            observer.disconnect()
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
          })
          observer.observe(document.body, { subtree: true, childList: true, attributes: true })
          document.querySelector(selector).click()
        }),
      { selector, ready },
    )

  // Measures one click `runs` times beside its statements; `prepare` runs before each click.
  async function measure(figure, selector, waits, prepare = async () => {}) {
    const ours = []
    const anchor = []
    const bareMs = []
    let sent = 0
    for (let run = 0; run < Number(runs); run++) {
      await prepare(run)
      statements = []
      calls.reset()
      ours.push(await drawn(selector, waits))
      bareMs.push(await bare.ms(calls.taken(), await visibleRows(page)))
      const mine = statements
      sent = mine.length
      anchor.push(await replay(mine))
    }
    console.error(`${figure}: drawn ${median(ours).toFixed(0)} ms, statements alone ${median(anchor).toFixed(0)} ms, ${sent} statements`)
    row(`${figure} (${sent} statements) / its statements alone`, median(ours), median(anchor), 'ms', goal)
    bareRow(figure, ours, bareMs)
  }

  const open = async (route, root, counter) => {
    await page.evaluate((route) => (window.location.hash = `#${route}`), route)
    await page.waitForFunction(({ root, counter }) => Number(document.querySelector(`[data-test=${root}]`)?.dataset[counter]) > 0, { root, counter }, { timeout: scaled(300_000) })
  }

  if (picked('other')) {
    // Ledger: "This Week" (alternating with "Today" so each click changes the period).
    await open('/Payments', 'payments-page', 'searches')
    await measure('Ledger "This Week"', '[data-period=week]', [['payments-page', 'searches']], () => page.locator('[data-period=today]').click())
    // The free text works on the loaded rows only: typed, the page filters and draws its first
    // page, until the passing count is drawn and one frame more.
    const typed = []
    const passing = () => page.locator('[data-test=transaction-count]').innerText()
    const week = await passing()
    for (let run = 0; run < Number(runs); run++) {
      await page.locator('[data-test=free-text] input').fill('')
      await page.waitForFunction((week) => document.querySelector('[data-test=transaction-count]')?.innerText === week, week)
      typed.push(
        await page.evaluate(
          (text) =>
            new Promise((resolve) => {
              const count = document.querySelector('[data-test=transaction-count]')
              const before = count.innerText
              const box = document.querySelector('[data-test=free-text] input')
              const started = performance.now()
              const observer = new MutationObserver(() => {
                if (count.innerText === before || document.querySelector('[data-test=payments-table] .list-table-row') === null) return
                observer.disconnect()
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
              })
              observer.observe(document.querySelector('[data-test=payments-page]'), { subtree: true, childList: true, characterData: true })
              box.value = text
              box.dispatchEvent(new Event('input', { bubbles: true }))
            }),
          run % 2 ? 'ra' : 'sh',
        ),
      )
    }
    const weekRows = await page.locator('[data-test=transaction-count]').innerText()
    row(`Ledger free text over "This Week" (${weekRows.trim()} passing; no statement) / —`, median(typed), 0, 'ms', 'no statement')
    await page.locator('[data-test=free-text] input').fill('')
  }

  if (picked('daily')) {
    // Daily business for today: the figures (Refresh), and the two tables with a day change.
    await open('/DailyBusiness', 'daily-page', 'fetches')
    await measure('Daily business, figures of a day', '[data-test=refresh]', [['daily-page', 'fetches']])
    // A day change reloads the figures and both tables (the hidden one last): each timed click
    // starts from a quiet page, both tables on the same day, not behind the last click's leftovers.
    // Both tables' loads must have moved on: the hidden one may still show the day before while
    // its load of the new day runs.
    const tables = ['day-cases', 'day-payments']
    const loadsOf = () => page.evaluate((tables) => tables.map((table) => Number(document.querySelector(`[data-test=${table}]`).dataset.loads)), tables)
    const dayChange = async (button, table) => {
      const loads = await loadsOf()
      const ms = await drawn(`[data-test=${button}]`, [[table, 'loads']])
      await page.waitForFunction(
        ({ tables, loads }) => {
          const root = (table) => document.querySelector(`[data-test=${table}]`)
          const loaded = tables.every((table, i) => Number(root(table).dataset.loads) > loads[i])
          return document.querySelector('[data-test=daily-page]').getAttribute('aria-busy') === 'false' && loaded && root(tables[0]).dataset.day === root(tables[1]).dataset.day
        },
        { tables, loads },
      )
      return ms
    }
    // The day timed is yesterday: a whole day whatever the clock.
    await dayChange('previous-day', 'day-cases')
    const cases = []
    const casesAlone = []
    const payments = []
    const paymentsAlone = []
    const casesBare = []
    const paymentsBare = []
    for (let run = 0; run < Number(runs); run++) {
      for (const button of ['previous-day', 'next-day']) {
        statements = []
        calls.reset()
        const ms = await dayChange(button, 'day-cases')
        if (button === 'next-day') {
          cases.push(ms)
          casesBare.push(await bare.ms(calls.taken(), await visibleRows(page)))
          casesAlone.push(await replay(statements.filter((body) => body.includes('EXISTS (SELECT 1 FROM case_lab'))))
          paymentsAlone.push(await replay(statements.filter((body) => body.includes('INNER JOIN case_pay_history cph'))))
        }
      }
    }
    const dayCases = await page.locator('[data-test=day-cases] [data-test=table-scroll]').getAttribute('data-rows')
    row(`Daily business, case table of a day (${dayCases} cases; 1 statement) / its statement alone`, median(cases), median(casesAlone), 'ms', goal)
    bareRow('Daily business, case table of a day', cases, casesBare)
    await page.getByRole('tab', { name: 'Payment Transactions Ledger' }).click()
    for (let run = 0; run < Number(runs); run++) {
      for (const button of ['previous-day', 'next-day']) {
        calls.reset()
        const ms = await dayChange(button, 'day-payments')
        if (button === 'next-day') {
          payments.push(ms)
          paymentsBare.push(await bare.ms(calls.taken(), await visibleRows(page)))
        }
      }
    }
    const dayPayments = await page.locator('[data-test=day-payments] [data-test=table-scroll]').getAttribute('data-rows')
    row(`Daily business, payment table of a day (${dayPayments} payments; 1 statement) / its statement alone`, median(payments), median(paymentsAlone), 'ms', goal)
    bareRow('Daily business, payment table of a day', payments, paymentsBare)
  }

  if (picked('other')) {

    // Business analysis: "Last 30 Days" and "Last 3 Months" (each after "Today").
    await open('/BusinessAnalysis', 'analysis-page', 'computations')
    for (const [key, label] of [['30days', 'Last 30 Days'], ['90days', 'Last 3 Months']]) {
      await measure(`Business analysis "${label}"`, `[data-period="${key}"]`, [['analysis-page', 'computations']], () =>
        page.locator('[data-period=today]').click().then(() => page.waitForFunction(() => document.querySelector('[data-test=analysis-page]').getAttribute('aria-busy') === 'false')),
      )
    }

    // Referrers: "This Month" (after "Today"), then the busiest referrer's "Last Month" statement.
    await open('/ReferrerBusiness', 'referrer-list', 'loads')
    const thisMonth = await page.locator('[data-period^="This Month"]').getAttribute('data-period')
    const lastMonth = await page.locator('[data-period^="Last Month"]').getAttribute('data-period')
    await measure(`Referrer list "This Month"`, `[data-period="${thisMonth}"]`, [['referrer-list', 'loads']], () =>
      page.locator('[data-period=Today]').click().then(() => page.waitForFunction(() => document.querySelector('[data-test=referrer-list]').getAttribute('aria-busy') === 'false')),
    )
    // The menu is opened first; the timed part is in the page, as the real-window bench times it: the
    // menu item clicked there until the statement marks itself loaded, and one frame more.
    const statementTimes = []
    const statementAlone = []
    const statementBare = []
    for (let run = 0; run < Number(runs); run++) {
      await page.locator('[data-test=period-menu]').first().click()
      await page.locator('.el-dropdown-menu__item:visible', { hasText: lastMonth }).waitFor()
      statements = []
      calls.reset()
      statementTimes.push(
        await page.evaluate(
          (lastMonth) =>
            new Promise((resolve) => {
              const item = [...document.querySelectorAll('.el-dropdown-menu__item')].find((candidate) => candidate.textContent.trim() === lastMonth && candidate.offsetParent !== null)
              const started = performance.now()
              const observer = new MutationObserver(() => {
                if (!document.querySelector('[data-test=statement][data-loaded=true]')) return
                observer.disconnect()
                requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
              })
              observer.observe(document.body, { subtree: true, childList: true, attributes: true })
              item.click()
            }),
          lastMonth,
        ),
      )
      statementAlone.push(await replay(statements))
      statementBare.push(await bare.ms(calls.taken(), await visibleRows(page)))
      await page.locator('.el-dialog__headerbtn').click()
      await page.locator('[data-test=statement]').waitFor({ state: 'detached' })
    }
    const caseRows = await page.locator('[data-test=referrer-list] [data-test=count]').first().innerText()
    row(`Statement of the busiest referrer "${lastMonth}" (this month ${caseRows.trim()}) / its statements alone`, median(statementTimes), median(statementAlone), 'ms', goal)
    bareRow(`Statement of the busiest referrer "${lastMonth}"`, statementTimes, statementBare)
  }

  // Case-wise, yesterday (a whole day whatever the clock), nothing ticked (five departments):
  // timed in the page from the click until the report says it is loaded, and one frame more.
  if (picked('case-wise')) {
    await page.evaluate(() => (window.location.hash = '#/CaseWiseReport'))
    await page.locator('[data-test=case-wise-page]').waitFor()
    await page.locator('[data-preset=Yesterday]').click()
    const report = []
    const reportAlone = []
    const reportBare = []
    let reportCases = ''
    for (let run = 0; run < Number(runs); run++) {
      statements = []
      calls.reset()
      report.push(await drawnUntil('[data-test=generate]', '[data-test=case-wise-report][data-loaded=true]'))
      reportAlone.push(await replay(statements))
      reportBare.push(await bare.ms(calls.taken(), await visibleRows(page)))
      reportCases = await page.locator('[data-test=case-wise-report] [data-figure="Total Cases"] strong').innerText()
      await page.locator('.el-dialog__headerbtn').click()
      await page.locator('[data-test=case-wise-report]').waitFor({ state: 'detached' })
    }
    row(`Case-wise report, one day, five departments (${reportCases.trim()} cases; 5 statements) / its statements alone`, median(report), median(reportAlone), 'ms', goal)
    bareRow('Case-wise report, one day, five departments', report, reportBare)
  }
} finally {
  await close()
}
