// The sign-in state file my-store.bin: restored at start-up, written at sign-in, sign-out
// and when the window closes.
import { appWindow, store as storeService, type StoreFile } from '../bridge'
import { SESSION_FILE } from '../services/settings-store'
import { getAllUsers } from '../users/users'
import { whenDatabaseReady } from '../lists/when-ready'

type SessionStore = {
  setCurrentUser(record: Record<string, unknown>): void
  setIsAuthenticated(value: boolean): void
}

export function openSessionFile(): Promise<StoreFile> {
  return storeService.load(SESSION_FILE, { autoSave: true })
}

// Older versions kept the typed password in the file.
export async function dropStoredPassword(file: StoreFile): Promise<void> {
  if (await file.has('password')) await file.delete('password')
}

// The application mounts while the database warms: what reads it waits for the warm-up.
export function databaseReady(): Promise<void> {
  return new Promise((resolve) => whenDatabaseReady(resolve))
}

let markRestored: () => void = () => {}
// Settled once the start-up has decided who (if anyone) is signed in.
export const sessionRestored = new Promise<void>((resolve) => (markRestored = resolve))

// Role and flags always come from the user table, never from the file.
async function signedInUser(file: StoreFile): Promise<Record<string, unknown> | null> {
  if ((await file.get('isAuthenticated')) !== true) return null
  const stored = await file.get<Record<string, unknown> | null>('currentUser')
  if (!stored || typeof stored !== 'object') return null
  await databaseReady()
  const row = (await getAllUsers()).find((user) => String(user.userid) === String(stored.userid))
  return row && Number(row.is_active) !== 0 ? row : null
}

export async function restoreSession(store: SessionStore): Promise<void> {
  try {
    const file = await openSessionFile()
    await dropStoredPassword(file)
    const user = await signedInUser(file)
    if (user) {
      store.setCurrentUser(user)
      store.setIsAuthenticated(true)
    } else {
      store.setIsAuthenticated(false)
    }
    await appWindow.onCloseRequested(endSession)
  } catch (error) {
    console.error('Error during mount:', error)
    store.setIsAuthenticated(false)
  } finally {
    markRestored()
  }
}

// Closing the window ends the session; the remembered user name stays.
export async function endSession(): Promise<void> {
  const file = await openSessionFile()
  await file.set('isAuthenticated', false)
  await file.set('currentUser', null)
  await file.save()
}

export async function recordSignIn(record: object | null | undefined): Promise<void> {
  const file = await openSessionFile()
  if (record) await file.set('currentUser', record)
  await file.set('isAuthenticated', true)
  await file.save()
}
