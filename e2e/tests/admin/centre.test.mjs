// The centre details form in the browser: the currency key written on opening and on a choice,
// the submit into the centre row, an unknown stored country, Reset, and the guard.
import assert from 'node:assert/strict'
import { test } from 'node:test'
import { addUser, choose, screenshot, signOut } from '../support.mjs'
import { field, waitForRows } from '../catalogue1/catalogue-support.mjs'
import { expectRefused, openFromDashboard, roadOnFreshHost, signInAdmin, signInTo, storedSymbol, toastAfter } from './admin-support.mjs'

const REFUSED = 'Please fill in all required fields correctly'
let page, db
roadOnFreshHost(async (road) => {
  ;({ page, db } = road)
  await db.execute(
    "UPDATE centre SET centre_name = 'Sunrise Diagnostics', centre_address_one = '12 Hill Road', centre_address_two = 'Near Park', centre_city = 'Pune', centre_postal_code = '411001', centre_state = 'MH', centre_country = 'IN', centre_currency = '₹' WHERE centre_number = 1",
  )
  await addUser(db, { username: 'plainemp', password: 'pass1' })
  await addUser(db, { username: 'centreemp', password: 'pass1', permissions: { can_manage_centre: true } })
  await signInAdmin(page)
})

const currency = () => page.locator('[data-test=currency]')
const input = (label) => field(page, label).locator('input')
const centreRow = () => db.select('SELECT * FROM centre WHERE centre_number = 1').then((rows) => rows[0])

async function openCentre() {
  await openFromDashboard(page, '/Centre')
  await page.getByText('Centre Details').first().waitFor()
  // Loaded once the stored name is in its field.
  await page.waitForFunction(() => {
    const name = document.querySelector('input[placeholder="Enter centre name"]')
    return name !== null && name.value !== ''
  })
}

test('opening with "IN" stored writes ₹ to the key without a click', async () => {
  await page.evaluate(() => localStorage.setItem('centreCurrencySymbol', 'old'))
  await openCentre()
  await currency().filter({ hasText: '₹ INR - Indian Rupee' }).waitFor()
  assert.equal(await storedSymbol(page), '₹')
  assert.equal(await input('Postal Code').inputValue(), '411001')
  await screenshot(page, 'centre-form', { folder: 'admin', fullPage: false, toastsGone: true })
})

test('choosing Denmark shows its currency, writes kr. at once, and Submit stores DK and kr.', async () => {
  await choose(page, field(page, 'Country'), 'Denmark')
  await currency().filter({ hasText: 'kr. DKK - Danish Krone' }).waitFor()
  assert.equal(await storedSymbol(page), 'kr.')
  assert.equal((await centreRow()).centre_country, 'IN', 'nothing is stored before Submit')
  await input('Postal Code').fill('0110 22')
  assert.equal(await input('Postal Code').inputValue(), '110')
  await toastAfter(page, 'Form submitted successfully', () => page.getByRole('button', { name: 'Submit' }).click())
  const [row] = await waitForRows(db, 'SELECT * FROM centre WHERE centre_number = 1', [], ([r]) => r.centre_country === 'DK')
  assert.deepEqual(
    [row.centre_name, row.centre_address_two, row.centre_postal_code, row.centre_country, row.centre_currency],
    ['Sunrise Diagnostics', 'Near Park', '110', 'DK', 'kr.'],
  )
})

test('a postal code that starts with letters is refused under its field and stores nothing', async () => {
  await input('Postal Code').fill('abc')
  await toastAfter(page, REFUSED, () => page.getByRole('button', { name: 'Submit' }).click())
  await field(page, 'Postal Code').locator('.el-form-item__error', { hasText: 'Postal code must be a number' }).waitFor()
  assert.equal((await centreRow()).centre_postal_code, '110')
})

test('a stored "XX" shows no currency, writes nothing and refuses every submit under the country field', async () => {
  await db.execute("UPDATE centre SET centre_country = 'XX' WHERE centre_number = 1")
  await page.evaluate(() => localStorage.setItem('centreCurrencySymbol', 'kr.'))
  await openCentre()
  assert.equal((await currency().innerText()).trim(), '')
  for (let attempt = 0; attempt < 2; attempt++) {
    await toastAfter(page, REFUSED, () => page.getByRole('button', { name: 'Submit' }).click())
  }
  // The refusal says which field holds it up.
  await field(page, 'Country').locator('.el-form-item__error', { hasText: 'Please select a country' }).waitFor()
  assert.equal(await page.locator('.el-form-item__error').count(), 1)
  assert.equal(await storedSymbol(page), 'kr.')
  const row = await centreRow()
  assert.deepEqual([row.centre_country, row.centre_currency], ['XX', 'kr.'])
})

test('Reset empties the checked fields and the currency, and keeps address line 2 and the key', async () => {
  await db.execute("UPDATE centre SET centre_country = 'SE' WHERE centre_number = 1")
  await openCentre()
  await currency().filter({ hasText: 'kr SEK - Swedish Krona' }).waitFor()
  await page.getByRole('button', { name: 'Reset' }).click()
  for (const label of ['Centre Name', 'Address Line 1', 'City', 'Postal Code', 'State']) {
    assert.equal(await input(label).inputValue(), '', label)
  }
  assert.equal(await input('Address Line 2').inputValue(), 'Near Park')
  assert.equal((await currency().innerText()).trim(), '')
  assert.equal(await storedSymbol(page), 'kr')
  assert.equal((await centreRow()).centre_name, 'Sunrise Diagnostics')
})

test('an employee without can_manage_centre is refused by the guard, one with it gets the form', async () => {
  await signOut(page)
  await signInTo(page, 'plainemp', 'pass1')
  await expectRefused(page, '/Centre')
  await signOut(page)
  await signInTo(page, 'centreemp', 'pass1')
  await openCentre()
  await currency().filter({ hasText: 'kr SEK - Swedish Krona' }).waitFor()
})
