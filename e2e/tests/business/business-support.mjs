// The business roads' laboratory: a page whose clock stands on 30 March 2026, 15:30 in India,
// and a few cases with their money rows and payments written straight into the host's database.
import path from 'node:path'
import { mkdirSync } from 'node:fs'
import { artifactDir } from '../support.mjs'
import { ADMIN, addCase, addCatalogue, addPatient, clockedHost, ist, signInAs } from '../cases/cases-support.mjs'

export { ist }
export const NOW = ist(2026, 3, 30, 15, 30)

async function addPayment(db, caseId, time, kind, amount, mode) {
  await db.execute(
    "INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode, user_id, received_by) VALUES (?, ?, ?, ?, ?, 1, 'desk')",
    [caseId, time, kind, amount, mode],
  )
}

// Today: 801 (lab and USG, 200 due) and 802 (a referrer's discount, paid online, a collection);
// 803 seven days ago just after midnight, 804 the evening before; in February 805, cancelled
// with its refunds, and 806.
export async function businessLaboratory(browser) {
  const { host, page, db } = await clockedHost(browser, NOW)
  const { rate, referrer } = await addCatalogue(db)
  const cbc = await rate('CBC', 1000, 'lab')
  const abdomen = await rate('USG Abdomen', 500, 'usg')
  const chest = await rate('X-Ray Chest', 300, 'xray')
  await db.execute('UPDATE rate SET share_amount = CASE rateid WHEN ? THEN 100 WHEN ? THEN 200 ELSE 50 END WHERE rateid IN (?, ?, ?)', [cbc, abdomen, cbc, abdomen, chest])
  const asha = await referrer('Asha')
  const bimal = await referrer('Bimal')
  const ravi = await addPatient(db, 'Ravi', 'Kumar')
  const meena = await addPatient(db, 'Meena', 'Shah', { title: 'Mrs.', sex: 'Female', mobile: '9811111111' })
  const cases = [
    [801, ravi, asha, ist(2026, 3, 30, 10), [[cbc, 1000], [abdomen, 500]], [['lab', 1000, 0], ['usg', 300, 0]], 'due', [[ist(2026, 3, 30, 10), 'income', 1300, 'cash']]],
    [802, meena, bimal, ist(2026, 3, 30, 11), [[cbc, 1000]], [['lab', 900, 100]], 'no due', [[ist(2026, 3, 30, 11), 'income', 900, 'online'], [ist(2026, 3, 30, 11, 5), 'collection', 50, 'cash']]],
    [803, meena, asha, ist(2026, 3, 23, 0, 10), [[cbc, 1000]], [['lab', 1000, 0]], 'no due', [[ist(2026, 3, 23, 0, 10), 'income', 1000, 'tpa']]],
    [804, ravi, asha, ist(2026, 3, 22, 23), [[chest, 300]], [['xray', 300, 0]], 'no due', [[ist(2026, 3, 22, 23), 'income', 300, 'cheque']]],
    [805, ravi, asha, ist(2026, 2, 15, 9), [[cbc, 1000], [abdomen, 500]], [['lab', 0, 0], ['usg', 0, 0]], 'cancelled',
      [[ist(2026, 2, 15, 9), 'income', 1500, 'card'], [ist(2026, 2, 16, 9), 'refund', 1500, 'cash'], [ist(2026, 2, 16, 9), 'collection_refund', 20, 'cash']]],
    [806, meena, asha, ist(2026, 2, 10, 9), [[abdomen, 500]], [['usg', 500, 0]], 'no due', [[ist(2026, 2, 10, 9), 'income', 500, 'cash']]],
  ]
  for (const [id, patient, ref, date, items, money, status, payments] of cases) {
    await addCase(db, { id, patient, referrer: ref, date, items, money, status })
    for (const [time, kind, amount, mode] of payments) await addPayment(db, id, time, kind, amount, mode)
  }
  await db.execute("UPDATE case_table SET discount_type = 'referrer' WHERE case_id = 802")
  await signInAs(page, ADMIN.username, ADMIN.password())
  return { host, page, db, referrers: { asha, bimal } }
}

// Opens a page by its address and waits until its root says the first load is drawn.
export async function openPage(page, route, root, counter) {
  await page.evaluate((route) => (window.location.hash = `#${route}`), route)
  await countAbove(page, root, counter, 0)
}

export async function counter(page, root, name) {
  return Number(await page.locator(`[data-test=${root}]`).getAttribute(`data-${name}`))
}

export async function countAbove(page, root, name, before) {
  await page.waitForFunction(
    ({ root, name, before }) => {
      const element = document.querySelector(`[data-test=${root}]`)
      return element && Number(element.dataset[name]) > before && element.getAttribute('aria-busy') !== 'true'
    },
    { root, name, before },
  )
}

// Runs `act` and waits until the root's counter has moved on.
export async function afterLoad(page, root, name, act) {
  const before = await counter(page, root, name)
  await act()
  await countAbove(page, root, name, before)
}

export const figure = async (page, label) => (await page.locator(`[data-figure="${label}"] strong`).first().innerText()).trim()

// Taken once the frame's "Please wait..." cover has gone.
export async function screenshot(page, name) {
  await page.locator('.el-loading-mask.is-fullscreen').waitFor({ state: 'hidden' })
  mkdirSync(artifactDir, { recursive: true })
  await page.screenshot({ path: path.join(artifactDir, `${name}.png`), fullPage: true })
}

export async function closeLaboratory({ host, db }, browser) {
  await db?.close()
  await browser?.close()
  await host?.stop()
  host?.remove()
}
