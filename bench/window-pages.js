// The drawing figures in the real window: the program's own page under WebKitGTK, driven from
// inside by this script (window_bench places it in the page before the page's own code, after
// bench/bare-work.js). Each figure is an action timed until the page's own sign that its rows are
// drawn and one frame more, beside a bare page in the same window doing the same work (a blank
// frame over the page: the same bridge calls, the rows in view drawn in a plain table, the same
// frame wait), and beside the statements that action sent, sent again through the same bridge one
// after another and parsed as the page parses them (told only). `__benchSetup` = { admin: [name, password],
// figures: "business" | "reports" | "cases" | "directory" | "daily" | "case-wise" | "report-search" |
// "header-search" | "template-search" | "ledger-text", runs }, prepended by window_bench.
// The medians end in window.__benchResults, "[{ label, ours, anchor, statements, anchorText?, goal?,
// bare?, bareWork? }, ...]", and the title says "done"; or the title says "failed:<text>".
;(() => {
  if (window.top !== window) return
  const { admin, figures: which, runs } = window.__benchSetup
  const handlers = window.webkit.messageHandlers
  const handler = handlers.ostrel
  // The window's bridge script binds the handler's postMessage for good (it adds the window's
  // secret), so the page is handed a handler of its own here that notes each call on the way.
  const post = (message) => handler.postMessage(message)
  let sent = null
  let called = null
  const noting = {
    postMessage(message) {
      if (called && message) called.push(message)
      if (sent && message && message.cmd === 'plugin:sql|select' && message.args && message.args.query !== 'SELECT 1') sent.push(message)
      return post(message)
    },
  }
  try {
    Object.defineProperty(handlers, 'ostrel', { configurable: true, value: noting })
  } catch {
    // told below, once the page can show it
  }
  const unnoted = window.webkit.messageHandlers.ostrel !== noting
  // Replayed whole: without the page's `parts`, the answer is the rows' JSON text alone.
  const replay = async (messages) => {
    const started = performance.now()
    for (const { cmd, args } of messages) JSON.parse(await post({ cmd, args }))
    return performance.now() - started
  }
  const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)]
  const $ = (selector) => document.querySelector(selector)
  const busy = (selector) => $(selector) === null || $(selector).getAttribute('aria-busy') === 'true'
  const counter = (selector, name) => Number($(selector)?.dataset[name] ?? 0)

  // Resolves once `check()` holds (looked at on every change of the document), then one frame more;
  // answers the time from the call.
  const until = (check, what = String(check), timeout = 120_000) =>
    new Promise((resolve, reject) => {
      const started = performance.now()
      const timer = setTimeout(() => {
        observer.disconnect()
        reject(new Error(`timed out waiting for ${what}`))
      }, timeout)
      const done = () => {
        if (!check()) return false
        observer.disconnect()
        clearTimeout(timer)
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - started)))
        return true
      }
      const observer = new MutationObserver(done)
      observer.observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true })
      done()
    })

  // The bare page of the real window: a frame of its own over the program's page (a blank
  // document, none of the page's code or styles), shown only while it works.
  let bareFrame = null
  let bareId = 2 ** 40  // above the page's own call numbers, so their parts never meet
  const bareParts = new Map()
  // One call sent as the page sent it: a select asked in parts reads each part as it comes.
  const bareSend = async ({ cmd, args, parts }) => {
    if (parts === undefined) return JSON.parse(await post({ cmd, args }))
    const id = ++bareId
    const read = []
    bareParts.set(id, read)
    try {
      const reply = await post({ cmd, args, parts: id })
      const colon = reply.indexOf(':')
      const count = Number(reply.slice(0, colon))
      if (read.length !== count) throw new Error(`the bare page's ${cmd} was cut off: ${read.length} of ${count} parts came`)
      return [...read.flat(), ...JSON.parse(reply.slice(colon + 1))]
    } finally {
      bareParts.delete(id)
    }
  }
  // The actions' work, each { calls, visible }, one after another; answers the time per action.
  const bareMs = async (actions) => {
    if (!bareFrame) {
      bareFrame = document.createElement('iframe')
      bareFrame.style.cssText = 'position:fixed;inset:0;width:100vw;height:100vh;border:0;background:#fff;z-index:2147483647'
      document.body.append(bareFrame)
    }
    bareFrame.style.display = 'block'
    await new Promise((resolve) => bareFrame.contentWindow.requestAnimationFrame(() => setTimeout(resolve)))
    const pagePart = window.__ostrelPart
    window.__ostrelPart = (id, rows) => (bareParts.has(id) ? bareParts.get(id).push(JSON.parse(rows)) : pagePart?.(id, rows))
    try {
      const started = performance.now()
      for (const { calls, visible } of actions) await window.benchBareWork(bareFrame.contentDocument, calls, visible, bareSend)
      return (performance.now() - started) / actions.length
    } finally {
      window.__ostrelPart = pagePart
      bareFrame.style.display = 'none'
    }
  }
  const inView = (selector) => window.benchRowsInView(document, selector)
  // What the bare page did for an action, as the Chromium figures tell it.
  const bareWork = ([first]) => `${first.calls.map((call) => call.cmd).join(', ')}; ${first.visible} rows drawn`

  const results = []
  // `act()` starts the action; `check()` says its rows are drawn. `pick` chooses which of the
  // sent statements are the figure's own (a day change reloads more than the table timed).
  // `rows()` names what was drawn, for the figure's label. `anchor` = { alone, text, goal } names
  // the anchor and goal of the figure's row; its `alone`, when given, times the sent statements
  // another way than replaying them.
  // `finished(before)` waits for the rest of the action's work when the sign comes first (a
  // list's first page drawn while its rows still come), so no anchor runs beside it. `drawn` is
  // what the bare page draws as many of as the page shows in view (rows of its tables unless
  // told); `bare: false` leaves the bare page out (an action that sends nothing).
  // `block` > 1 times that many actions one after another as one, from the first act to the last
  // sign, and gives both figures per action: the page's clock ticks in whole milliseconds, too
  // coarse for one short action. Its `prepare` runs between them, so it must send nothing.
  async function measure(figure, { prepare = async () => {}, act, check, finished, pick = () => true, rows, anchor: other, block = 1, drawn: drawnRows = 'tbody tr', bare = true }) {
    const ours = []
    const anchor = []
    const bareTimes = []
    let lastActions = []
    let count = 0
    for (let run = 0; run < runs; run++) {
      let before = await prepare()
      sent = []
      const actions = []
      const started = performance.now()
      for (let n = 1; ; n++) {
        called = []
        const drawn = until(() => check(before), figure)
        act()
        const took = await drawn
        actions.push({ calls: [...called], visible: inView(drawnRows) })
        if (n === block) {
          ours.push(block === 1 ? took : (performance.now() - started) / block)
          break
        }
        before = await prepare()
      }
      if (finished) await finished(before)
      called = null
      const mine = sent.filter((message) => pick(message.args.query))
      sent = null
      count = mine.length / block
      anchor.push((await (other?.alone ?? replay)(mine)) / block)
      if (bare) bareTimes.push(await bareMs(actions))
      lastActions = actions
    }
    results.push({
      label: rows ? `${figure} (${rows()})` : figure,
      ours: median(ours),
      anchor: median(anchor),
      statements: count,
      ...(other && { anchorText: other.text }),
      ...(other?.goal && { goal: other.goal }),
      ...(bare && { bare: median(bareTimes), bareWork: bareWork(lastActions) }),
    })
  }
  // The sent statements with their rows made in the engine but none handed over.
  const engineAlone = async (messages) => {
    const started = performance.now()
    for (const { cmd, args } of messages) {
      const query = `WITH made AS MATERIALIZED (${args.query}) SELECT count(*) AS n FROM made`
      JSON.parse(await post({ cmd, args: { ...args, query } }))
    }
    return performance.now() - started
  }

  const go = async (hash, check) => {
    window.location.hash = hash
    await until(check, `${hash} to open`)
  }
  const idle = (selector) => () => !busy(selector)
  const moved = (selector, name) => (before) => counter(selector, name) > before && !busy(selector)
  const click = (selector) => () => $(selector).click()
  // Clicks `selector` and waits until the root's counter moved on and it is idle again; answers
  // the counter.
  // A period already active is left as it is (a click on it may load nothing).
  const settle = async (selector, root, name) => {
    const before = counter(root, name)
    if (!$(selector).classList.contains('active')) {
      $(selector).click()
      await until(() => moved(root, name)(before), `${selector} to load ${root}`)
    }
    return counter(root, name)
  }

  // Opens a page and waits for its first load.
  const open = (hash, root, name) => go(hash, () => counter(root, name) > 0 && !busy(root))
  // A click on `selector` timed until the root's counter moved on; `from` (a period button)
  // is clicked first and loaded so that each timed click changes the period. `more` adds to
  // the measure's options (pick, rows, anchor).
  const clicked = (figure, root, name, selector, from, more = {}) =>
    measure(figure, {
      prepare: from ? () => settle(from, root, name) : async () => counter(root, name),
      act: click(selector),
      check: moved(root, name),
      ...more,
    })

  const type = (input, value) => {
    input.value = value
    input.dispatchEvent(new Event('input', { bubbles: true }))
  }

  // The form shows while the database is still being prepared; its button reads "Sign In" once it is.
  const signInButton = () => [...document.querySelectorAll('button')].find((button) => button.textContent.trim() === 'Sign In' && !button.disabled)
  async function signIn() {
    await until(() => $('.layout-wrapper[aria-busy=false]') || signInButton())
    if ($('.layout-wrapper[aria-busy=false]')) return
    type($('input[placeholder="Username"]'), admin[0])
    type($('input[placeholder="Password"]'), admin[1])
    signInButton().click()
    await until(() => $('.layout-wrapper[aria-busy=false]'))
  }

  const widget = (selector) => counter(selector, 'loads') > 0 && !busy(selector)
  // The rows the dashboard's widgets draw: the dues' and the payments' rows, the activities.
  const DASHBOARD_ROWS = '.list-window-row, [data-test=activity-entry]'
  const dashboardDrawn = () =>
    Boolean($('[data-test=dashboard][data-figures-ready=true]')) &&
    ['[data-test=payment-due-widget]', '[data-test=transactions-widget]', '[data-test=activities]'].every(widget)

  async function business() {
    await measure('Dashboard opened: four figures, payments due, today\'s transactions and the week\'s activities', {
      prepare: () => go('#/AboutPage', () => !$('[data-test=dashboard]')),
      act: () => (window.location.hash = '#/'),
      check: dashboardDrawn,
      drawn: DASHBOARD_ROWS,
    })
    const dues = '[data-test=dues-page]'
    await open('#/DuePaymentComp', dues, 'searches')
    await clicked('Dues list, All Time (1 Year): first page drawn', dues, 'searches', '[data-period="all"]')
    const log = '[data-test=activities][data-form=page]'
    await open('#/recentActivities', log, 'loads')
    await clicked('Activity log, 1 Month: first page drawn', log, 'loads', `${log} [data-period="1month"]`, undefined, { drawn: '[data-test=activity-entry]' })
  }

  // The daily business page: the figures of a day (Refresh), then each table through a day change.
  async function daily() {
    const page = '[data-test=daily-page]'
    await open('#/DailyBusiness', page, 'fetches')
    await clicked('Daily business, figures of a day', page, 'fetches', '[data-test=refresh]')
    // A day back and forth: the day timed is yesterday, a whole day whatever the clock. A day
    // change reloads the figures and both tables (the hidden one last): each timed click starts
    // from a quiet page, both tables on the same day, not behind the last click's leftovers.
    // Both tables' loads must have moved on: the hidden one may still show the day before while
    // its load of that day runs (its load of the timed day, ended later, is dropped).
    const tables = ['[data-test=day-cases]', '[data-test=day-payments]']
    const dayTable = (label, table, statement) =>
      measure(label, {
        prepare: async () => {
          const loads = tables.map((each) => counter(each, 'loads'))
          const before = await settle('[data-test=previous-day]', table, 'loads')
          const day = (each) => $(each).dataset.day
          const loaded = () => tables.every((each, i) => counter(each, 'loads') > loads[i])
          await until(() => idle(page)() && loaded() && day(tables[0]) === day(tables[1]), 'both tables on the day before')
          return before
        },
        act: click('[data-test=next-day]'),
        check: moved(table, 'loads'),
        pick: (query) => query.includes(statement),
        rows: () => `${$(`${table} [data-test=table-scroll]`).dataset.rows} rows`,
      })
    await settle('[data-test=previous-day]', '[data-test=day-cases]', 'loads')
    await dayTable('Daily business, case table of a day', '[data-test=day-cases]', 'EXISTS (SELECT 1 FROM case_lab')
    ;[...document.querySelectorAll('.el-tabs__item')].find((tab) => tab.textContent.trim() === 'Payment Transactions Ledger').click()
    await until(() => $('[data-test=day-payments]') && !busy('[data-test=day-payments]'))
    await dayTable('Daily business, payment table of a day', '[data-test=day-payments]', 'INNER JOIN case_pay_history cph')
  }

  async function reports() {
    const ledger = '[data-test=payments-page]'
    await open('#/Payments', ledger, 'searches')
    await clicked('Ledger "This Week"', ledger, 'searches', '[data-period=week]', '[data-period=today]')
    await daily()

    const analysis = '[data-test=analysis-page]'
    await open('#/BusinessAnalysis', analysis, 'computations')
    for (const [key, label] of [['30days', 'Last 30 Days'], ['90days', 'Last 3 Months']]) {
      await clicked(`Business analysis "${label}"`, analysis, 'computations', `[data-period="${key}"]`, '[data-period=today]')
    }

    const referrers = '[data-test=referrer-list]'
    await open('#/ReferrerBusiness', referrers, 'loads')
    const thisMonth = $('[data-period^="This Month"]').dataset.period
    const lastMonth = $('[data-period^="Last Month"]').dataset.period
    await clicked('Referrer list "This Month"', referrers, 'loads', `[data-period="${thisMonth}"]`, '[data-period=Today]')
    // The busiest referrer (the list's first row): its statement for last month from the period menu.
    const menuItem = () =>
      [...document.querySelectorAll('.el-dropdown-menu__item')].find((item) => item.textContent.trim() === lastMonth && item.offsetParent !== null)
    await measure(`Statement of the busiest referrer "${lastMonth}"`, {
      prepare: async () => {
        if ($('[data-test=statement]')) {
          $('.el-dialog__headerbtn').click()
          await until(() => !$('[data-test=statement]'))
        }
        $('[data-test=period-menu]').click()
        await until(menuItem)
      },
      act: () => menuItem().click(),
      check: () => Boolean($('[data-test=statement][data-loaded=true]')),
    })

    await caseWise()
  }

  // The case-wise report of yesterday: a whole day whatever the clock.
  async function caseWise() {
    await go('#/CaseWiseReport', () => $('[data-test=case-wise-page]'))
    $('[data-preset=Yesterday]').click()
    await until(() => $('[data-preset=Yesterday]').classList.contains('el-button--primary'))
    let reportCases = ''
    await measure('Case-wise report, one day, five departments', {
      prepare: async () => {
        if ($('[data-test=case-wise-report]')) {
          $('.el-dialog__headerbtn').click()
          await until(() => !$('[data-test=case-wise-report]'))
        }
      },
      act: click('[data-test=generate]'),
      check: () => {
        const loaded = $('[data-test=case-wise-report][data-loaded=true]')
        if (loaded) reportCases = loaded.querySelector('[data-figure="Total Cases"] strong').textContent.trim()
        return Boolean(loaded)
      },
      rows: () => `${reportCases} cases`,
    })
  }

  // /Cases "This Week", as bench/cases-list.mjs times it through the page host: the same
  // preset clicked again, beside the list statement alone; then the patient directory.
  async function cases() {
    const root = '[data-test=cases-page]'
    await open('#/Cases', root, 'searches')
    await measure('/Cases first page drawn, "This Week"', {
      prepare: async () => counter(root, 'searches'),
      act: click('[data-period="week"]'),
      check: moved(root, 'searches'),
      pick: (query) => query.includes('FROM case_table'),
      rows: () => `${document.querySelectorAll('[data-test=case-id]').length} rows drawn`,
    })
    await patientDirectory()
  }

  async function patientDirectory() {
    const patientCount = () => `${$('[data-test=patient-count]')?.textContent.trim()}`
    // The patient directory, every patient ("All Time", after "Today"), to its first page: drawn
    // while the rest of the rows still come; the count and pager follow once all are in.
    const directory = '.patient-directory'
    await open('#/PatientPage', directory, 'searches')
    await measure('patient directory "All Time", first page drawn', {
      prepare: async () => {
        await settle('[data-period=today]', directory, 'searches')
        return { searches: counter(directory, 'searches'), firstPages: counter(directory, 'firstPages') }
      },
      act: click('[data-period=all]'),
      check: (before) => counter(directory, 'firstPages') > before.firstPages,
      finished: (before) => until(() => counter(directory, 'searches') > before.searches, 'every patient'),
      pick: (query) => query.includes('FROM patient'),
      rows: patientCount,
      anchor: { alone: engineAlone, text: 'the engine alone' },
    })
    // "Filter" with a first-name prefix (the page host's figure's own), "All Time" still chosen:
    // its rows drawn, the count shown. Searches of a few dozen milliseconds, timed in blocks.
    type($('input[data-test=filter-first]'), 'Rai')
    await measure('patient directory "Filter", first-name prefix, rows and count drawn', {
      prepare: async () => counter(directory, 'searches'),
      act: click('[data-test=filter]'),
      check: moved(directory, 'searches'),
      pick: (query) => query.includes('FROM patient'),
      rows: patientCount,
      anchor: { alone: engineAlone, text: 'the engine alone' },
      block: 10,
    })
  }

  // Report search "Last 30 Days" (its opening period), after "Today" so that each click
  // changes the period: the lab cases drawn, beside the lab-report statement alone.
  async function reportSearch() {
    const root = '[data-test=report-search-page]'
    await open('#/SearchLabReport', root, 'searches')
    await clicked('report search "Last 30 Days", first page drawn', root, 'searches', '[data-period="30days"]', '[data-period=today]', {
      pick: (query) => query.includes('FROM case_table'),
      rows: () => $('[data-test=found-badge]').textContent.trim(),
    })
  }

  // The header search's cards, a broad first-name prefix over all time as bench/header-search.mjs
  // types it: from the keyword's input event to the count and the cards in view drawn, the prompt
  // of a blank keyword shown before each.
  async function headerSearch() {
    $('[data-test=open-search]').click()
    await until(() => $('.patient-search input[data-test=search-keyword]'), 'the search dialog')
    const root = $('.patient-search')
    const box = root.querySelector('input[data-test=search-keyword]')
    root.querySelector('[data-mode=first_name]').click()
    root.querySelector('[data-period=all]').click()
    const cards = () => root.querySelectorAll('[data-test=result-card]').length
    const found = () => Number(root.querySelector('[data-test=result-count] strong')?.textContent ?? 0)
    const inViewDrawn = () => {
      const list = root.querySelector('[data-test=result-list]')
      const newest = root.dataset.asked === root.dataset.answered
      return found() > 0 && Boolean(list) && newest && cards() > 0 && cards() === Number(list.dataset.cards)
    }
    await measure('header search cards in view drawn, broad first-name prefix', {
      prepare: async () => {
        type(box, '')
        await until(() => root.querySelector('[data-test=search-prompt]'), 'the prompt of a blank keyword')
      },
      act: () => type(box, 'Pri'),
      check: inViewDrawn,
      pick: (query) => query.includes('FROM case_table'),
      rows: () => `${found().toLocaleString('en')} cases`,
      drawn: '[data-test=result-card]',
    })
  }

  // The ultrasound case search, each period clicked again as bench/template-search.mjs does,
  // beside its search statement alone; the goals are the page host's, in milliseconds drawn.
  async function templateSearch() {
    const root = '[data-test=template-case-search]'
    await open('#/searchcasestemplates/usg', root, 'searches')
    for (const [key, label, goal] of [['14', 'Last 14 Days', '<= 200 ms'], ['all', 'All Time', '<= 1500 ms']]) {
      await clicked(`/searchcasestemplates/usg first page drawn, ${label}`, root, 'searches', `[data-period="${key}"]`, undefined, {
        pick: (query) => query.includes('group_concat'),
        rows: () => $('[data-test=case-count]')?.textContent.trim() ?? 'no cases',
        anchor: { text: "its search statement alone through the window's bridge", goal },
      })
    }
  }

  // The ledger's free text over the week it opens on: typed ("sh" and "ra" in turn, from a blank
  // box), until the passing count is drawn. It filters the loaded rows: its row counts the
  // statements it sent, which must be none.
  async function ledgerText() {
    const ledger = '[data-test=payments-page]'
    await open('#/Payments', ledger, 'searches')
    const box = $('[data-test=free-text] input')
    const passing = () => $('[data-test=transaction-count]')?.textContent.trim() ?? '0 Transactions'
    const week = passing()
    let typed = 0
    await measure('Ledger free text over "This Week"', {
      prepare: async () => {
        type(box, '')
        await until(() => passing() === week, 'every row of the week')
      },
      act: () => type(box, typed++ % 2 ? 'ra' : 'sh'),
      check: () => passing() !== week,
      rows: () => `${week} in the week`,
      anchor: { text: '—', goal: 'no statement' },
      bare: false,
    })
  }

  // The landing dashboard first: its statements (the dues of all time among them) would
  // otherwise still be queued ahead of the timed ones, and a page opened while it is still
  // being reached may never open.
  const figureSets = {
    reports, business, cases, directory: patientDirectory, daily, 'case-wise': caseWise,
    'report-search': reportSearch, 'header-search': headerSearch, 'template-search': templateSearch, 'ledger-text': ledgerText,
  }
  const start = () =>
    signIn()
      .then(() => until(dashboardDrawn, 'the dashboard'))
      .then(() => {
        if (unnoted) throw new Error("the page's bridge calls cannot be noted")
        if (!figureSets[which]) throw new Error(`no figures named "${which}"`)
        return figureSets[which]()
      })
      .then(() => {
        window.__benchResults = JSON.stringify(results)
        document.title = 'done'
      })
      .catch((error) => (document.title = 'failed:' + (error && error.message ? error.message : error)))
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start)
  else start()
})()
