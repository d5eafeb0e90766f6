// The business roads' laboratory: a page whose clock stands on 30 March 2026, 15:30 in India,
// and a few cases with their money rows and payments from the generator.
import { ADMIN, signInAs } from '../support.mjs'
import { addPatient, clockedHost, ist } from '../cases/cases-support.mjs'

export { ist }
export const NOW = ist(2026, 3, 30, 15, 30)

// Today: 801 (lab and USG, 200 due) and 802 (a referrer's discount, paid online, a collection);
// 803 seven days ago just after midnight, 804 the evening before; in February 805, cancelled
// with its refunds, and 806.
export async function businessLaboratory(browser) {
  const { host, page, db, lab } = await clockedHost(browser, NOW)
  const cbc = await lab.addRate({ name: 'CBC', price: 1000, labType: 'lab', share: 100 })
  const abdomen = await lab.addRate({ name: 'USG Abdomen', price: 500, labType: 'usg', share: 200 })
  const chest = await lab.addRate({ name: 'X-Ray Chest', price: 300, labType: 'xray', share: 50 })
  const asha = await lab.addReferrer({ first: 'Asha' })
  const bimal = await lab.addReferrer({ first: 'Bimal' })
  const ravi = await addPatient(lab, 'Ravi', 'Kumar')
  const meena = await addPatient(lab, 'Meena', 'Shah', { title: 'Mrs.', sex: 'Female', mobile: '9811111111' })
  const paid = (at, kind, amount, mode) => ({ at, kind, amount, mode, receivedBy: 'desk' })
  const cases = [
    { id: 801, patient: ravi, referrer: asha, date: ist(2026, 3, 30, 10), items: [cbc, abdomen], money: [['lab', 1000, 0], ['usg', 300, 0]], status: 'due',
      payments: [paid(ist(2026, 3, 30, 10), 'income', 1300, 'cash')] },
    { id: 802, patient: meena, referrer: bimal, date: ist(2026, 3, 30, 11), items: [cbc], money: [['lab', 900, 100]], status: 'no due', discountPaidBy: 'referrer',
      payments: [paid(ist(2026, 3, 30, 11), 'income', 900, 'online'), paid(ist(2026, 3, 30, 11, 5), 'collection', 50, 'cash')] },
    { id: 803, patient: meena, referrer: asha, date: ist(2026, 3, 23, 0, 10), items: [cbc], money: [['lab', 1000, 0]], status: 'no due',
      payments: [paid(ist(2026, 3, 23, 0, 10), 'income', 1000, 'tpa')] },
    { id: 804, patient: ravi, referrer: asha, date: ist(2026, 3, 22, 23), items: [chest], money: [['xray', 300, 0]], status: 'no due',
      payments: [paid(ist(2026, 3, 22, 23), 'income', 300, 'cheque')] },
    { id: 805, patient: ravi, referrer: asha, date: ist(2026, 2, 15, 9), items: [cbc, abdomen], money: [['lab', 0, 0], ['usg', 0, 0]], status: 'cancelled',
      payments: [paid(ist(2026, 2, 15, 9), 'income', 1500, 'card'), paid(ist(2026, 2, 16, 9), 'refund', 1500, 'cash'), paid(ist(2026, 2, 16, 9), 'collection_refund', 20, 'cash')] },
    { id: 806, patient: meena, referrer: asha, date: ist(2026, 2, 10, 9), items: [abdomen], money: [['usg', 500, 0]], status: 'no due',
      payments: [paid(ist(2026, 2, 10, 9), 'income', 500, 'cash')] },
  ]
  for (const shape of cases) await lab.addCase(shape)
  await signInAs(page, ADMIN.username, ADMIN.password())
  return { host, page, db, lab, referrers: { asha, bimal } }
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

// The text of a part of a department's card as drawn. A card is laid out only once the browser
// has found it near the view (`content-visibility: auto`), at the first frame after it is added;
// read before that frame, its text is empty.
export async function drawnText(locator) {
  return locator.evaluate(
    (element) =>
      new Promise((resolve) => {
        const read = () => (element.checkVisibility({ contentVisibilityAuto: true }) ? resolve(element.innerText) : requestAnimationFrame(read))
        read()
      }),
  )
}
