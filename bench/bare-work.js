// The anchor "a bare page doing the same work", shared by the drawn figures of Chromium
// (bench/drawn-page.mjs, in a blank tab) and of the real window (bench/window-pages.js, in a
// blank frame over the program's page): the calls a drawn figure sent, sent again one after the
// other as the page's queue runs them, their rows read, the first `visible` of them drawn in a
// plain <table> in `document`, ending on the frame wait the drawn figures end on.
// `send(call)` sends one call as the page sent it and answers its value (a select's rows: lists
// of values after an item naming their columns, drawn as they come). Answers the milliseconds taken.
globalThis.benchBareWork = async (document, calls, visible, send) => {
  const namesItem = (item) => item !== null && typeof item === 'object' && !Array.isArray(item) && 'columns' in item
  const view = document.defaultView
  document.body.replaceChildren()
  const started = performance.now()
  let left = visible
  for (const call of calls) {
    const value = await send(call)
    const rows = Array.isArray(value) ? value.filter((item) => !namesItem(item)).slice(0, left) : []
    left -= rows.length
    if (rows.length === 0) continue
    const table = document.createElement('table')
    const tbody = table.createTBody()
    for (const row of rows) {
      const tr = tbody.insertRow()
      for (const cell of Object.values(row)) tr.insertCell().textContent = cell ?? ''
    }
    document.body.append(table)
  }
  return new Promise((resolve) => view.requestAnimationFrame(() => view.setTimeout(() => resolve(performance.now() - started))))
}

// The rows of the drawn page's tables in view (or the elements of `selector`): as many as the
// bare page draws.
globalThis.benchRowsInView = (document, selector = 'tbody tr') =>
  [...document.querySelectorAll(selector)].filter((element) => {
    const box = element.getBoundingClientRect()
    return box.height > 0 && box.bottom > 0 && box.top < document.defaultView.innerHeight
  }).length
