// The failure page of the start-up: the Part's advice when nothing else is known, the cause in
// its place when the open named one (closing windows does not mend a read-only folder).
import { describe, expect, it } from 'vitest'
import { databaseFailureCause, showDatabaseFailurePage } from './bootstrap-failure'

const ADVICE = 'Quarvel could not initialize its local database. Close any other Quarvel windows, then try again.'

describe('the database failure page', () => {
  it.each([
    ['a damaged file', new Error('file is not a database'), ADVICE, null],
    ['a locked file', 'database is locked', ADVICE, null],
    [
      'a read-only data folder',
      new Error('The data folder /home/lab/.local/share/com.ostrel.quarvel is read-only: attempt to write a readonly database'),
      'Quarvel could not initialize its local database.',
      'The data folder /home/lab/.local/share/com.ostrel.quarvel is read-only: attempt to write a readonly database',
    ],
    ['a cause with markup', new Error('The data folder /tmp/<b>x</b> is read-only: x'), 'Quarvel could not initialize its local database.', 'The data folder /tmp/<b>x</b> is read-only: x'],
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
