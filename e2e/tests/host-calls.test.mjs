// The roads' calls to the page host outlast a test process held busy past the host's keep-alive
// (as on a loaded machine): a call the host never read goes again on a fresh connection, and a
// write is made once.
import assert from 'node:assert/strict'
import { copyFileSync, mkdirSync } from 'node:fs'
import path from 'node:path'
import { after, before, test } from 'node:test'
import { binDir, dataDir, newHome, openDatabase, startHost } from './support.mjs'

// Longer than the host's 5 s keep-alive: by then it has let the idle connection go.
const BUSY_MS = 6000
const holdBusy = () => {
  for (const end = Date.now() + BUSY_MS; Date.now() < end; );
}

let host
let db
before(async () => {
  const home = newHome()
  mkdirSync(dataDir(home))
  copyFileSync(path.join(binDir, 'resources', 'ostrel.db'), path.join(dataDir(home), 'ostrel.db'))
  host = await startHost(home)
  db = await openDatabase(host)
  await db.execute('CREATE TABLE call_made (n INTEGER)')
})

after(async () => {
  await db?.close()
  await host?.stop()
  host?.remove()
})

test('a call after the test process was busy past the keep-alive is answered, and a write made once', async () => {
  for (const n of [1, 2]) {
    await db.select('SELECT 1')
    holdBusy()
    await db.execute('INSERT INTO call_made (n) VALUES (?)', [n])
  }
  assert.deepEqual(await db.select('SELECT n FROM call_made ORDER BY rowid'), [{ n: 1 }, { n: 2 }])
})
