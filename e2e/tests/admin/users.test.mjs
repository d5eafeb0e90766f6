// The users page in the browser: the last active administrator's locked controls, an employee
// with two flags, the refusals of the user method set, the password reset, a deletion, and
// the new employee's sign-in. Typed passwords reach neither the table nor a log.
import assert from 'node:assert/strict'
import { readdirSync, readFileSync } from 'node:fs'
import path from 'node:path'
import { test } from 'node:test'
import { addUser, choose, screenshot, signOut } from '../support.mjs'
import { field, waitForRows } from '../catalogue1/catalogue-support.mjs'
import { openFromDashboard, roadOnFreshHost, signInTo, toastAfter } from './admin-support.mjs'

const INITIAL = 'Pq4#'
const RESET = 'Wx9%'
const MISTYPED = 'Wx9^'
let page, db, host
const consoleLines = []

roadOnFreshHost(async (road) => {
  ;({ page, db, host } = road)
  page.on('console', (message) => consoleLines.push(message.text()))
  await addUser(db, { username: 'boss', password: 'pass1', role: 'admin', fullName: 'Head of Lab' })
  await addUser(db, { username: 'second', password: 'pass1', role: 'admin', active: 0 })
  await addUser(db, { username: 'leaver', password: 'pass1' })
  await signInTo(page, 'boss', 'pass1')
  // Made an employee elsewhere after signing in: the session keeps its rights until the next
  // sign-in, and the built-in administrator becomes the only active one.
  await db.execute("UPDATE user SET role = 'employee' WHERE username = 'boss'")
  await openUsers()
})

async function openUsers() {
  await openFromDashboard(page, '/Users')
  await row('leaver').waitFor()
}

function row(username) {
  const name = page.locator('strong', { hasText: new RegExp(`^${username}$`) })
  return page.locator('[data-test=users] .el-table__body tr', { has: name })
}

const userDialog = () => page.locator('.el-dialog:visible', { has: page.locator('.el-dialog__title', { hasText: /User Account/ }) })
const input = (scope, label) => field(scope, label).locator('input')

async function locks(username) {
  const r = row(username)
  return {
    status: await r.locator('.el-switch').evaluate((s) => s.classList.contains('is-disabled')),
    remove: await r.locator('button[data-test=delete]').isDisabled(),
  }
}

async function openAddDialog() {
  await page.getByRole('button', { name: 'Add New User' }).click()
  const dialog = userDialog()
  await dialog.locator('.el-dialog__title', { hasText: 'Add New User Account' }).waitFor()
  return dialog
}

// Each role's option shows its access beside its name.
const ROLE_OPTIONS = { Administrator: 'Administrator (Full Access)', Employee: 'Employee (Operational Access)' }
const pickRole = (dialog, role) => choose(page, field(dialog, 'Account Role'), ROLE_OPTIONS[role])

test('the only active administrator cannot be switched off or deleted until a second one is active', async () => {
  assert.deepEqual(await locks('quarvel'), { status: true, remove: true })
  await screenshot(page, 'users', { folder: 'admin', fullPage: false, toastsGone: true })
  assert.deepEqual(await locks('boss'), { status: true, remove: true }, 'the signed-in user’s own row')
  await row('boss').getByText('(You)').waitFor()
  assert.deepEqual(await locks('second'), { status: false, remove: false })
  await toastAfter(page, 'User activated successfully!', () => row('second').locator('.el-switch').click())
  await waitForRows(db, "SELECT is_active FROM user WHERE username = 'second'", [], ([r]) => r.is_active === 1)
  await row('quarvel').locator('.el-switch:not(.is-disabled)').waitFor()
  assert.deepEqual(await locks('quarvel'), { status: false, remove: false })
  // Back to one active administrator for the roads below.
  await toastAfter(page, 'User deactivated successfully!', () => row('second').locator('.el-switch').click())
  await row('quarvel').locator('.el-switch.is-disabled').waitFor()
  assert.deepEqual(await locks('quarvel'), { status: true, remove: true })
})

test('demoting the only active administrator is refused and the dialog stays open', async () => {
  await row('quarvel').locator('button[data-test=edit]').click()
  const dialog = userDialog()
  await dialog.locator('.el-dialog__title', { hasText: 'Edit User Account' }).waitFor()
  assert.equal(await input(dialog, 'Username').isDisabled(), true)
  await pickRole(dialog, 'Employee')
  await dialog.getByText('Optional Privileges for this Employee:').waitFor()
  await toastAfter(page, 'Cannot deactivate or change role of the last active administrator.', () =>
    dialog.getByRole('button', { name: 'Update User' }).click(),
  )
  assert.equal(await dialog.isVisible(), true)
  assert.equal((await db.select("SELECT role FROM user WHERE username = 'quarvel'"))[0].role, 'admin')
  await dialog.getByRole('button', { name: 'Cancel' }).click()
  await userDialog().waitFor({ state: 'hidden' })
})

test('an employee saved with two flags is stored with all 12 and reopens with the same two ticked', async () => {
  const dialog = await openAddDialog()
  await input(dialog, 'Username').fill('staff1')
  await input(dialog, 'Full Name').fill('Asha Verma')
  await input(dialog, 'Email ID').fill('asha@lab.example')
  await input(dialog, 'Password').fill(INITIAL)
  await pickRole(dialog, 'Administrator')
  assert.equal(await dialog.getByText('Optional Privileges for this Employee:').count(), 0)
  await pickRole(dialog, 'Employee')
  assert.equal(await dialog.locator('.el-checkbox.is-checked').count(), 0, 'choosing Employee clears every flag')
  await dialog.getByText('Allow Giving Discounts on Bills').click()
  await dialog.getByText('Edit USG & X-Ray Templates').click()
  await screenshot(page, 'users-dialog', { folder: 'admin', fullPage: false, toastsGone: true })
  await toastAfter(page, 'User created successfully!', () => dialog.getByRole('button', { name: 'Create User' }).click())
  await row('staff1').waitFor()
  const [stored] = await db.select("SELECT password, permissions, role, email, is_active FROM user WHERE username = 'staff1'")
  const flags = JSON.parse(stored.permissions)
  assert.equal(Object.keys(flags).length, 12)
  assert.deepEqual(Object.keys(flags).filter((flag) => flags[flag]).sort(), ['can_edit_templates', 'can_give_discount'])
  assert.equal(Object.values(flags).filter((on) => on === false).length, 10)
  assert.deepEqual([stored.role, stored.email, stored.is_active], ['employee', 'asha@lab.example', 1])
  assert.match(stored.password, /^pbkdf2-sha256\$/)
  assert.equal(await row('staff1').getByText('asha@lab.example').count(), 1)

  await row('staff1').locator('button[data-test=edit]').click()
  await userDialog().locator('.el-dialog__title', { hasText: 'Edit User Account' }).waitFor()
  const ticked = await userDialog().locator('.el-checkbox.is-checked').allInnerTexts()
  assert.deepEqual(ticked.map((t) => t.trim()).sort(), ['Allow Giving Discounts on Bills', 'Edit USG & X-Ray Templates'])
  await userDialog().getByRole('button', { name: 'Cancel' }).click()
  await userDialog().waitFor({ state: 'hidden' })
})

test('"STAFF1" beside "staff1" is refused and the dialog stays open', async () => {
  const dialog = await openAddDialog()
  await input(dialog, 'Username').fill('STAFF1')
  await input(dialog, 'Password').fill('abcd')
  await toastAfter(page, 'A user with this username already exists.', () => dialog.getByRole('button', { name: 'Create User' }).click())
  assert.equal(await dialog.isVisible(), true)
  assert.equal((await db.select("SELECT count(*) AS n FROM user WHERE lower(username) = 'staff1'"))[0].n, 1)
  await dialog.getByRole('button', { name: 'Cancel' }).click()
  await userDialog().waitFor({ state: 'hidden' })
})

test('a reset checks the confirmation, then sets the new password', async () => {
  const before = (await db.select("SELECT password FROM user WHERE username = 'staff1'"))[0].password
  await row('staff1').locator('button[data-test=reset]').click()
  const dialog = page.locator('.el-dialog:visible', { has: page.locator('.el-dialog__title', { hasText: 'Reset User Password' }) })
  await dialog.getByText('Reset password for user: staff1 (Asha Verma)').waitFor()
  await input(dialog, 'New Password').fill(RESET)
  await input(dialog, 'Confirm New Password').fill(MISTYPED)
  await input(dialog, 'Confirm New Password').blur()
  await field(dialog, 'Confirm New Password').locator('.el-form-item__error', { hasText: 'Passwords do not match' }).waitFor()
  await dialog.getByRole('button', { name: 'Set Password' }).click()
  await field(dialog, 'Confirm New Password').locator('.el-form-item__error', { hasText: 'Passwords do not match' }).waitFor()
  assert.equal((await db.select("SELECT password FROM user WHERE username = 'staff1'"))[0].password, before)
  await input(dialog, 'Confirm New Password').fill(RESET)
  await toastAfter(page, 'Password for staff1 reset successfully!', () => dialog.getByRole('button', { name: 'Set Password' }).click())
  await dialog.waitFor({ state: 'hidden' })
  const [after] = await db.select("SELECT password FROM user WHERE username = 'staff1'")
  assert.notEqual(after.password, before)
  assert.match(after.password, /^pbkdf2-sha256\$/)
})

test('deleting asks first and removes the row', async () => {
  await row('leaver').locator('button[data-test=delete]').click()
  const confirm = page.locator('.el-popconfirm:visible')
  await confirm.getByText('Are you sure you want to delete this user?').waitFor()
  await toastAfter(page, 'User deleted successfully!', () => confirm.getByRole('button', { name: 'Yes, Delete' }).click())
  await row('leaver').waitFor({ state: 'detached' })
  assert.equal((await db.select("SELECT count(*) AS n FROM user WHERE username = 'leaver'"))[0].n, 0)
})

test('the list is drawn whole, with no pager, past 25 users', async () => {
  const [{ n }] = await db.select('SELECT count(*) AS n FROM user')
  for (let i = n; i < 26; i++) await addUser(db, { username: `bulk${i}`, password: 'pass1' })
  await openFromDashboard(page, '/Users')
  await row('bulk25').waitFor()
  const [{ total }] = await db.select('SELECT count(*) AS total FROM user')
  assert.equal(await page.locator('[data-test=users] .el-table__body tr').count(), total)
  assert.equal(await page.locator('[data-test=pager]').count(), 0)
})

test('the new employee signs in with its 4-character password, and no log holds a typed password', async () => {
  await signOut(page)
  await signInTo(page, 'staff1', RESET)
  const passwords = [INITIAL, RESET, MISTYPED]
  const logs = path.join(host.home, 'state', 'com.ostrel.quarvel', 'logs')
  const files = readdirSync(logs).map((name) => path.join(logs, name))
  assert.ok(files.length > 0, 'the program writes a log')
  for (const file of files) {
    const text = readFileSync(file, 'utf8')
    for (const password of passwords) assert.equal(text.includes(password), false, `${file} holds a typed password`)
  }
  for (const password of passwords) assert.equal(consoleLines.some((line) => line.includes(password)), false)
  const stored = await db.select('SELECT password FROM user')
  for (const { password } of stored) assert.match(password, /^pbkdf2-sha256\$/)
})
