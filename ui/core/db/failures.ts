// How the layer reads a failure: the SQL access service and the shell report plain texts.
const CONNECTION_LEVEL_MARKERS = ['connection', 'closed', 'unable to open', 'database is not open', 'disk i/o error']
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
    throw isBusyFailure(error) ? new Error(ANOTHER_WINDOW_SAVING, { cause: error }) : error
  })
}
