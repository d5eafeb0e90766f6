// The failure page of the start-up: the Part's advice when nothing else is known, the cause in
// its place when the open named one (closing windows does not mend a read-only folder).
import { describe, expect, it } from 'vitest'
import { databaseFailureCause, showDatabaseFailurePage } from './bootstrap-failure'
import { ANOTHER_WINDOW_SAVING, refusedInWords } from './db/failures'

const ADVICE = 'Quarvel could not initialize its local database. Close any other Quarvel windows, then try again.'

describe('the database failure page', () => {
  const SHORT = 'Quarvel could not initialize its local database.'
  // Each cause in words with its remedy; only a database held elsewhere advises closing windows.
  it.each([
    ['an unknown failure', new Error('unable to open database file'), ADVICE, null],
    [
      'a damaged or foreign file',
      new Error('file is not a database'),
      SHORT,
      'The database file is not a database of this program (it is damaged, or was made with another passphrase). Put a backup copy of ostrel.db in its place, then try again.',
    ],
    ['a locked file', 'database is locked', SHORT, 'The database is held by another program. Close any other Quarvel windows, then try again.'],
    ['a full disk', new Error('database or disk is full'), SHORT, 'The disk is full. Free some space on the disk, then try again.'],
    [
      'a read-only data folder',
      new Error('The data folder /home/lab/.local/share/com.ostrel.quarvel is read-only: attempt to write a readonly database'),
      SHORT,
      'The data folder /home/lab/.local/share/com.ostrel.quarvel is read-only. Make the folder writable (or start Quarvel on a writable disk), then try again.',
    ],
    [
      'a cause with markup',
      new Error('The data folder /tmp/<b>x</b> is read-only: x'),
      SHORT,
      'The data folder /tmp/<b>x</b> is read-only. Make the folder writable (or start Quarvel on a writable disk), then try again.',
    ],
  ])('%s', (_name, error, advice, cause) => {
    const root = document.createElement('div')
    let reloads = 0
    showDatabaseFailurePage(root, () => reloads++, databaseFailureCause(error))
    const lines = [...root.querySelectorAll('p')].map((p) => p.textContent)
    expect(lines).toEqual(cause ? [advice, cause] : [advice])
    expect(root.querySelector('b')).toBeNull()
    root.querySelector<HTMLButtonElement>('#retry-database-bootstrap')!.click()
    expect(reloads).toBe(1)
  })
})

// A write the disk refuses says the same in words; other failures pass on as they came.
describe('a refused write', () => {
  it.each([
    ['database or disk is full', 'Nothing was saved: the disk is full. Free some space on the disk, then try again.'],
    ['attempt to write a readonly database', 'Nothing was saved: the data folder is read-only. Make the folder writable (or start Quarvel on a writable disk), then try again.'],
    ['database is locked', ANOTHER_WINDOW_SAVING],
    ['UNIQUE constraint failed: user.username', 'UNIQUE constraint failed: user.username'],
  ])('"%s" reads "%s"', async (engine, shown) => {
    await expect(refusedInWords(Promise.reject(new Error(engine)))).rejects.toThrow(shown)
  })
})
