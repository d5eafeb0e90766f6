// Another page on a running page host, as another window is: fresh copies of the page's
// modules (its own connection, queue and transport), its calls sent as a page of its own.
// `more` loads further modules of that page (given as a loader, so its paths are the caller's).
// The host hands the page its own secret at its first call.
import { vi } from 'vitest'
import { pageHostCalls } from './calls'

export async function anotherPage<T = undefined>(url: string, more?: () => Promise<T>) {
  vi.resetModules()
  const bridge = await import('../core/bridge')
  bridge.useTransport(pageHostCalls(url))
  const db = await import('../core/db/index')
  await db.warmDatabase()
  return { db, laboratory: await import('./laboratory'), more: (await more?.()) as T }
}
