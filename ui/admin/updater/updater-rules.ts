// The updater page's pure rules and settings: error texts, the release endpoint it logs,
// the release date and the progress that counts events.
import { invoke, listen } from '../../core/bridge'

export const UPDATE_HOST: string = __OSTREL_UPDATE_HOST__
export const releaseEndpointTemplate = `https://${UPDATE_HOST}/updates/{{target}}/{{current_version}}`
export const manualDownloadUrl = `https://${UPDATE_HOST}/updates/download/latest`
export const UPDATE_TARGET = 'linux-x86_64'

export type LogType = 'info' | 'success' | 'warning' | 'error'

export interface LogEntry {
  time: string
  message: string
  type: LogType
}

export function describeUpdaterError(error: unknown): string {
  if (error instanceof Error && error.message) return error.message
  try {
    const json = JSON.stringify(error)
    if (json && json !== '{}') return json
  } catch {
    // Not serialisable: its plain text below.
  }
  return error === undefined ? 'Unknown error' : String(error)
}

export function fillReleaseEndpoint(version: string): string {
  return releaseEndpointTemplate.replace('{{target}}', UPDATE_TARGET).replace('{{current_version}}', version || 'unknown')
}

export function releaseDateText(date: string | null | undefined): string {
  if (!date) return 'Recent'
  const parsed = new Date(date)
  return Number.isNaN(parsed.getTime()) ? 'Recent' : parsed.toLocaleDateString('en-IN')
}

export function logTime(now: Date = new Date()): string {
  return now.toLocaleTimeString('en-IN', { hour: '2-digit', minute: '2-digit', second: '2-digit', hour12: true })
}

// Each "Progress" event adds 10, never beyond 95; "Finished" alone reaches 100.
export function nextProgress(progress: number): number {
  return Math.min(progress + 10, 95)
}

export interface UpdateInfo {
  rid: number
  version: string
  date: string | null
  body: string
}

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength: number | null } }
  | { event: 'Progress'; data: { chunkLength: number; contentLength: number | null } }
  | { event: 'Finished'; data: Record<string, never> }

const DOWNLOAD_EVENT = 'updater://download'
// Events and the answer travel apart (server-sent events in the page host): the answer
// says how many were sent, and the page waits for the last of them this long at most.
const LAST_EVENT_WAIT_MS = 10000

export const updater = {
  check: () => invoke<UpdateInfo | null>('plugin:updater|check'),
  async downloadAndInstall(rid: number, onEvent: (event: DownloadEvent) => void): Promise<void> {
    let seen = 0
    let wanted = Infinity
    let allSeen: () => void = () => {}
    const done = new Promise<void>((resolve) => (allSeen = resolve))
    const stop = listen<{ rid: number } & DownloadEvent>(DOWNLOAD_EVENT, (payload) => {
      if (payload.rid !== rid) return
      seen += 1
      onEvent(payload)
      if (seen >= wanted) allSeen()
    })
    try {
      const answer = await invoke<{ events: number }>('plugin:updater|download_and_install', { rid })
      wanted = answer.events
      if (seen < wanted) {
        await Promise.race([done, new Promise((resolve) => setTimeout(resolve, LAST_EVENT_WAIT_MS))])
      }
    } finally {
      stop()
    }
  },
}
