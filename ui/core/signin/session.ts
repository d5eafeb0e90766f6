// The sign-in state file my-store.bin: restored at start-up, written at sign-in, sign-out
// and when the window closes. A session lasts one run of the program: it names the run's
// secret, which only the running program holds, so it survives a reload of the page but not a
// restart (after a crash or a power loss too), and a file written by hand signs nobody in.
import { appWindow, shell, store as storeService, type StoreFile } from '../bridge'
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

// What the file holds, read in one call. Older versions kept the typed password there: it is
// dropped on reading.
export interface SessionState {
  file: StoreFile
  stored: Map<string, unknown>
}

async function readSessionFile(): Promise<SessionState> {
  const file = await openSessionFile()
  const stored = new Map(await file.entries())
  if (stored.delete('password')) await file.delete('password')
  return { file, stored }
}

// The start-up's reading serves the sign-in page drawn right after it; a page shown later
// (after a sign-out) reads the file afresh.
let readAtStart: SessionState | undefined

export async function signInPageState(): Promise<SessionState> {
  const state = readAtStart ?? (await readSessionFile())
  readAtStart = undefined
  return state
}

// The application mounts while the database warms: what reads it waits for the warm-up.
export function databaseReady(): Promise<void> {
  return new Promise((resolve) => whenDatabaseReady(resolve))
}

let markRestored: () => void = () => {}
// Settled once the start-up has decided who (if anyone) is signed in.
export const sessionRestored = new Promise<void>((resolve) => (markRestored = resolve))

// Role and flags always come from the user table, never from the file.
async function signedInUser(stored: Map<string, unknown>): Promise<Record<string, unknown> | null> {
  if (stored.get('isAuthenticated') !== true) return null
  const user = stored.get('currentUser') as Record<string, unknown> | null | undefined
  if (!user || typeof user !== 'object') return null
  if (stored.get('session') !== (await shell.sessionSecret())) return null
  await databaseReady()
  const row = (await getAllUsers()).find((record) => String(record.userid) === String(user.userid))
  return row && Number(row.is_active) !== 0 ? row : null
}

export async function restoreSession(store: SessionStore): Promise<void> {
  try {
    const [state] = await Promise.all([readSessionFile(), appWindow.onCloseRequested(endSession)])
    const user = await signedInUser(state.stored)
    if (user) {
      store.setCurrentUser(user)
      store.setIsAuthenticated(true)
    } else {
      readAtStart = state
      store.setIsAuthenticated(false)
    }
  } catch (error) {
    console.error('Error during mount:', error)
    store.setIsAuthenticated(false)
  } finally {
    markRestored()
  }
}

// Closing the window or signing out ends the session; the remembered user name stays.
export async function endSession(): Promise<void> {
  const file = await openSessionFile()
  await file.set('isAuthenticated', false)
  await file.set('currentUser', null)
  await file.delete('session')
  await file.save()
}

// The signed-in account (when given) and this run's secret, then the flag.
export async function writeSession(file: StoreFile, record: object | null | undefined): Promise<void> {
  if (record) await file.set('currentUser', record)
  await file.set('session', await shell.sessionSecret())
  await file.set('isAuthenticated', true)
}

export async function recordSignIn(record: object | null | undefined): Promise<void> {
  const file = await openSessionFile()
  await writeSession(file, record)
  await file.save()
}
