// How the layer reads a failure: the SQL access service and the shell report plain texts.
const CONNECTION_LEVEL_MARKERS = ['connection', 'closed', 'unable to open', 'database is not open', 'disk i/o error']
// The prefix of what every waiting statement is failed with when no connection can be had.
export const QUEUE_FAILED = 'Queue processing failed: '
export const ANOTHER_WINDOW_SAVING = 'Another window is saving to the database. Please try again in a moment.'

export function failureText(error: unknown): string {
  if (error instanceof Error) return error.message
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message
  }
  return String(error)
}

// A read-only data folder or file stays read-only however often the open is tried again.
export function isReadOnlyFailure(error: unknown): boolean {
  return /readonly|read-only/i.test(failureText(error))
}

// Causes of a failed open or write a user can act on: what happened, in words, and what to do.
// Only a database held by another program is mended by closing other windows.
export interface FailureCause {
  happened: string
  remedy: string
}
export const DISK_FULL = 'The disk is full.'
const CAUSES: ReadonlyArray<{ marks: RegExp } & FailureCause> = [
  { marks: /read-?only/i, happened: 'The data folder is read-only.', remedy: 'Make the folder writable (or start Quarvel on a writable disk), then try again.' },
  { marks: /database or disk is full|disk is full|no space left/i, happened: DISK_FULL, remedy: 'Free some space on the disk, then try again.' },
  {
    marks: /not a database|file is encrypted/i,
    happened: 'The database file is not a database of this program (it is damaged, or was made with another passphrase).',
    remedy: 'Put a backup copy of ostrel.db in its place, then try again.',
  },
  { marks: /database is (locked|busy)/i, happened: 'The database is held by another program.', remedy: 'Close any other Quarvel windows, then try again.' },
]

export function failureCause(error: unknown): FailureCause | null {
  const text = failureText(error)
  const found = CAUSES.find(({ marks }) => marks.test(text))
  return found ? { happened: found.happened, remedy: found.remedy } : null
}

export function isBusyFailure(error: unknown): boolean {
  return /database is (locked|busy)/i.test(failureText(error))
}

export function isConnectionLevelFailure(error: unknown): boolean {
  const text = failureText(error).toLowerCase()
  return CONNECTION_LEVEL_MARKERS.some((marker) => text.includes(marker))
}

// A write refused for another window's lock says so in words; the log keeps the engine's text.
export function refusedInWords<T>(work: Promise<T>): Promise<T> {
  return work.catch((error) => {
    // No connection could be had: every waiting statement says so alike, and the failure page names the cause.
    if (failureText(error).startsWith(QUEUE_FAILED)) throw error
    if (isBusyFailure(error)) throw new Error(ANOTHER_WINDOW_SAVING, { cause: error })
    const cause = failureCause(error)
    // A write the disk or folder refuses says why and what to do; the log keeps the engine's text.
    throw cause ? new Error(`Nothing was saved: ${cause.happened.replace(/^The/, 'the')} ${cause.remedy}`, { cause: error }) : error
  })
}
