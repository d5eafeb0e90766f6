// Two pages (two windows, each with its own connection and queue) creating the same user name
// at the same moment: one account is made, the other page is told the name is taken.
import { afterAll, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { closeDb, dbSelect, warmDatabase } from '../db'
import { pageHostCalls, removeHostFolder, startPageHost, type PageHost } from '../../testing/pagehost'

async function anotherPage(url: string) {
  vi.resetModules()
  const bridge = await import('../bridge')
  bridge.useTransport(pageHostCalls(url))
  const db = await import('../db')
  await db.warmDatabase()
  return { users: await import('./users') }
}

let host: PageHost | undefined
afterAll(async () => {
  await closeDb().catch(() => {})
  await host?.stop()
  if (host) removeHostFolder(host)
})

it('two pages creating one name at once make one account, whatever the letter case', async () => {
  setActivePinia(createPinia())
  host = await startPageHost()
  await warmDatabase()
  const pages = [await anotherPage(host.url), await anotherPage(host.url)]
  const names = Array.from({ length: 10 }, (_, n) => `ravi${n}`)
  const answers = await Promise.all(names.flatMap((name) => [
    pages[0].users.createUser({ username: name, password: 'pass1' }),
    pages[1].users.createUser({ username: name.toUpperCase(), password: 'pass2' }),
  ]))
  for (const [n, name] of names.entries()) {
    const pair = answers.slice(2 * n, 2 * n + 2)
    expect(pair.filter((answer) => answer.success), name).toHaveLength(1)
    expect(pair.find((answer) => !answer.success), name).toEqual({ success: false, message: 'A user with this username already exists.' })
  }
  const stored = await dbSelect("SELECT lower(username) AS name, COUNT(*) AS n FROM user WHERE lower(username) LIKE 'ravi%' GROUP BY 1")
  expect(stored.map((row) => [row.name, row.n])).toEqual(names.map((name) => [name, 1]))
}, 120_000)
