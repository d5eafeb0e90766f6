// The page's one road to the native side. Every call is `invoke(command, args)`: it
// resolves with the command's value or rejects with the error text (a string, never an
// Error object). Two transports carry it:
//  - the desktop window: the replying message handler "ostrel";
//  - the page host (tests, development): POST /invoke on the page's own origin with the
//    run's token, events over server-sent events.
// The transport is chosen once, at the first call: the window's handler when present.

import { RowReader, rowObjects } from './select-rows.mjs'

export type Args = Record<string, unknown>
export type EventHandler<T = unknown> = (payload: T) => void
export type Unlisten = () => void

// Told the rows of a select read so far, in the statement's order, each time a part of them came
// (only for a long answer, which comes in parts). The array is the one the call resolves with
// once the whole answer is in, so a caller takes what it needs from it at once. A promise it
// answers holds the reading of later parts until it settles: parts come faster than they are
// parsed, and a page that drew its first page lets it be painted first.
export type RowsSoFar = (rows: readonly unknown[]) => void | Promise<unknown>

// The rows of a select's parts, each part's JSON text parsed in order (held while told to).
class PartRows {
  readonly rows: unknown[] = []
  parts = 0
  private held: string[] | null = null
  private holding: Promise<void> | null = null

  constructor(private readonly rowsSoFar?: RowsSoFar) {}

  add(text: string): void {
    this.parts += 1
    this.take(text)
  }

  // Resolves once every part that came is read.
  async settled(): Promise<void> {
    while (this.holding) await this.holding
  }

  private take(text: string): void {
    if (this.held) this.held.push(text)
    else this.read(text)
  }

  private read(text: string): void {
    for (const row of JSON.parse(text) as unknown[]) this.rows.push(row)
    const hold = this.rowsSoFar?.(this.rows)
    if (!hold) return
    const held: string[] = (this.held = [])
    this.holding = Promise.resolve(hold).then(() => {
      this.held = null
      this.holding = null
      for (const later of held) this.take(later)
    })
  }
}

export interface Transport {
  call(command: string, args: Args, rowsSoFar?: RowsSoFar): Promise<unknown>
  // Asks the transport to deliver events of this name to `dispatchEvent`. The window
  // pushes every event through window.__ostrelEvent, so it needs nothing here.
  watch?(event: string): void
}

// The window's handler answers with the value's JSON text, parsed here once.
interface ReplyingHandler {
  postMessage(message: { cmd: string; args: Args; parts?: number }): Promise<string>
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ostrel?: ReplyingHandler } }
    __ostrelEvent?: (event: string, payload: unknown) => void
    __ostrelPart?: (id: number, rows: string) => void
    // Set by the log service's page script when the program's log file cannot be kept.
    __ostrelLogProblem?: string
  }
}

// The text of a failure, whatever form the transport gave it.
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error
  if (error instanceof Error) return error.message
  if (error !== null && typeof error === 'object' && 'message' in error) {
    const message = (error as { message: unknown }).message
    if (typeof message === 'string') return message
  }
  return String(error)
}

const SELECT_COMMAND = 'plugin:sql|select'

// A select's rows as the window sends them: a long list comes ahead in parts (each parsed as
// it comes, while the engine makes the rest), then the reply "<parts sent>:<the last rows>".
export function windowTransport(handler: ReplyingHandler): Transport {
  const reading = new Map<number, PartRows>()
  let lastCall = 0
  window.__ostrelPart = (id, rows) => reading.get(id)?.add(rows)
  async function select(args: Args, rowsSoFar?: RowsSoFar): Promise<unknown> {
    const parts = ++lastCall
    const read = new PartRows(rowsSoFar)
    reading.set(parts, read)
    try {
      const reply = await handler.postMessage({ cmd: SELECT_COMMAND, args, parts })
      const colon = reply.indexOf(':')
      const sent = Number(reply.slice(0, colon))
      const last = JSON.parse(reply.slice(colon + 1)) as unknown[]
      if (read.parts !== sent) throw `The window's answer to ${SELECT_COMMAND} was cut off: ${read.parts} of ${sent} parts came`
      if (sent === 0) return last
      await read.settled()
      for (const row of last) read.rows.push(row)
      return read.rows
    } finally {
      reading.delete(parts)
    }
  }
  return {
    call: async (cmd, args, rowsSoFar) =>
      cmd === SELECT_COMMAND ? select(args, rowsSoFar) : (JSON.parse(await handler.postMessage({ cmd, args })) as unknown),
  }
}

const tokenKey = 'ostrel.pagehost.token'

// The page host hands its token in the address (?token=...). A hash navigation keeps the
// query, a reload from another address may not: the session keeps the token for both.
export function pageHostToken(): string {
  const fromAddress = new URLSearchParams(window.location.search).get('token')
  if (fromAddress) {
    window.sessionStorage.setItem(tokenKey, fromAddress)
    return fromAddress
  }
  return window.sessionStorage.getItem(tokenKey) ?? ''
}

export interface PageHostAnswer {
  ok: boolean
  value?: unknown
  error?: string
}

// A host that stopped mid-call (killed, or its socket broke) gave no answer at all: a
// status line that came before the break says nothing about the call.
export function noAnswerText(cmd: string, reason: string): string {
  return `No answer from the page host to ${cmd} (the host stopped mid-call): ${reason}`
}

// What the page tells the user once its page host is gone.
export const CONNECTION_LOST = 'The connection to the page host is lost: it no longer answers. Start it again, then reload this page.'

// CONNECTION_LOST for a call's failure that says the host gave no answer; otherwise null.
export function connectionLostText(error: unknown): string | null {
  return errorText(error).startsWith('No answer from the page host') ? CONNECTION_LOST : null
}

const lostListeners = new Set<() => void>()

// Told each time a call finds the page host gone, whatever the caller makes of its failure.
export function onConnectionLost(listener: () => void): Unlisten {
  lostListeners.add(listener)
  return () => lostListeners.delete(listener)
}

function hostGone(cmd: string, reason: string): string {
  for (const listener of [...lostListeners]) listener()
  return noAnswerText(cmd, reason)
}

// The header naming the calling document by the secret the page host handed it (POST /page),
// so what it holds there (its database connection) is its own and goes with it.
export const PAGE_HEADER = 'X-Ostrel-Page'

// The secret of a new page of the host, from its answer to POST /page.
export async function pageSecretOf(status: number, statusText: string, body: () => Promise<string>): Promise<string> {
  if (status !== 200) throw `page host answered ${status} ${statusText}`.trim()
  const page = (JSON.parse(await body()) as { page?: unknown }).page
  if (typeof page !== 'string' || page === '') throw 'page host answered POST /page without a page'
  return page
}

// The header a caller sends when it reads a long select's rows as they come; the host answers
// with it when it sent them so: a line of rows (a JSON array) per part, the answer last.
export const PARTS_HEADER = 'X-Ostrel-Parts'

// A page host answer read as its bytes arrive. Each line of rows is parsed as soon as it is
// complete, so the page reads the first rows while the host still writes the rest; the last
// line is the answer, whose value holds the last rows. A line ends at a newline byte, which
// JSON text only has between values (never inside a string, nor inside a UTF-8 character).
export class AnswerBytes {
  private pending: Uint8Array[] = []
  private parts: PartRows
  private decoder = new TextDecoder()

  constructor(rowsSoFar?: RowsSoFar) {
    this.parts = new PartRows(rowsSoFar)
  }

  add(bytes: Uint8Array): void {
    let from = 0
    for (let end = bytes.indexOf(10); end >= 0; end = bytes.indexOf(10, from)) {
      this.pending.push(bytes.subarray(from, end))
      this.parts.add(this.takeText())
      from = end + 1
    }
    if (from < bytes.length) this.pending.push(bytes.subarray(from))
  }

  // The answer, once every part is read. Throws a SyntaxError when the bytes end before the
  // answer does.
  async answer(): Promise<PageHostAnswer> {
    await this.parts.settled()
    const answer = JSON.parse(this.takeText()) as PageHostAnswer
    const rows = this.parts.rows
    if (answer.ok && rows.length > 0) {
      for (const row of answer.value as unknown[]) rows.push(row)
      answer.value = rows
    }
    return answer
  }

  private takeText(): string {
    const pieces = this.pending
    this.pending = []
    if (pieces.length === 1) return this.decoder.decode(pieces[0])
    const joined = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0))
    let at = 0
    for (const piece of pieces) {
      joined.set(piece, at)
      at += piece.length
    }
    return this.decoder.decode(joined)
  }
}

// The call's answer from the host's reply; a body that breaks off throws as a failed fetch does.
async function readAnswer(response: Response, rowsSoFar?: RowsSoFar): Promise<() => Promise<PageHostAnswer>> {
  if (!response.headers.has(PARTS_HEADER) || !response.body) {
    const body = await response.text()
    return async () => JSON.parse(body) as PageHostAnswer
  }
  const bytes = new AnswerBytes(rowsSoFar)
  const reader = response.body.getReader()
  for (let chunk = await reader.read(); !chunk.done; chunk = await reader.read()) bytes.add(chunk.value)
  return () => bytes.answer()
}

export function pageHostTransport(token: string): Transport {
  let events: EventSource | null = null
  const watched = new Set<string>()
  // Asked for at the first call; a refusal is asked again at the next.
  let page: Promise<string> | null = null
  let opened = ''
  const pageSecret = () =>
    (page ??= fetch('/page', { method: 'POST', headers: { 'X-Ostrel-Token': token } })
      .then((response) => pageSecretOf(response.status, response.statusText, () => response.text()))
      .then((secret) => (opened = secret))
      .catch((error: unknown) => {
        page = null
        throw error
      }))
  window.addEventListener('pagehide', () => {
    if (!opened) return
    const headers = { 'X-Ostrel-Token': token, [PAGE_HEADER]: opened }
    void fetch('/closed', { method: 'POST', keepalive: true, headers }).catch(() => {})
  })
  return {
    async call(cmd, args, rowsSoFar) {
      let response: Response
      let answerOf: () => Promise<PageHostAnswer>
      try {
        const secret = await pageSecret()
        response = await fetch('/invoke', {
          method: 'POST',
          headers: { 'Content-Type': 'application/json', [PARTS_HEADER]: 'rows', 'X-Ostrel-Token': token, [PAGE_HEADER]: secret },
          body: JSON.stringify({ cmd, args }),
        })
        answerOf = await readAnswer(response, rowsSoFar)
      } catch (error) {
        // The host's refusal of a page (a wrong token) is its own answer, not the host gone.
        if (typeof error === 'string') throw error
        throw hostGone(cmd, error instanceof Error ? error.message : String(error))
      }
      let answer: PageHostAnswer
      try {
        answer = await answerOf()
      } catch {
        // A refusal of the call itself (no token, too large) comes whole, with its status.
        if (!response.ok) throw `page host answered ${response.status} ${response.statusText}`.trim()
        throw hostGone(cmd, 'the answer was cut off')
      }
      if (answer.ok) return answer.value ?? null
      throw answer.error ?? noAnswerText(cmd, 'the answer carried no error text')
    },
    watch(event) {
      if (watched.has(event)) return
      watched.add(event)
      events ??= new EventSource(`/events?token=${encodeURIComponent(token)}`)
      events.addEventListener(event, (message) => {
        const data = (message as MessageEvent<string>).data
        dispatchEvent(event, data === undefined || data === '' ? null : JSON.parse(data))
      })
    },
  }
}

export function chooseTransport(): Transport {
  const handler = window.webkit?.messageHandlers?.ostrel
  return handler ? windowTransport(handler) : pageHostTransport(pageHostToken())
}

let transport: Transport | null = null

function activeTransport(): Transport {
  transport ??= chooseTransport()
  return transport
}

// Replaces the transport (tests); null chooses again at the next call.
export function useTransport(next: Transport | null): void {
  transport = next
}

export async function invoke<T = unknown>(command: string, args: Args = {}, rowsSoFar?: RowsSoFar): Promise<T> {
  try {
    return (await activeTransport().call(command, args, rowsSoFar)) as T
  } catch (error) {
    throw errorText(error)
  }
}

// Events from the native side. Listeners registered here only hear events; a listener
// that the native side must know of (the close request) goes through `event.listen`.
const listeners = new Map<string, Set<EventHandler>>()

export function dispatchEvent(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) handler(payload)
}

window.__ostrelEvent = dispatchEvent

export function listen<T = unknown>(event: string, handler: EventHandler<T>): Unlisten {
  let set = listeners.get(event)
  if (!set) listeners.set(event, (set = new Set()))
  set.add(handler as EventHandler)
  activeTransport().watch?.(event)
  return () => {
    set.delete(handler as EventHandler)
  }
}

// ---------------------------------------------------------------------------------
// Typed wrappers. The argument objects below are what the native services receive.
// Bytes travel as base64 text.

export type Row = Record<string, unknown>
export type SqlValue = string | number | boolean | null
export interface SqlStatement {
  query: string
  values: SqlValue[]
  select?: boolean
}

export const sql = {
  // "sqlite:" + path; answers the handle that later calls name.
  load: (db: string) => invoke<string>('plugin:sql|load', { db }),
  async execute(db: string, query: string, values: SqlValue[] = []) {
    const [rowsAffected, lastInsertId] = await invoke<[number, number]>('plugin:sql|execute', { db, query, values })
    return { rowsAffected, lastInsertId }
  },
  // The rows come as lists of values after their column names (see select-rows.mjs), made into
  // objects here as each part is read.
  async select<T extends Row = Row>(db: string, query: string, values: SqlValue[] = [], rowsSoFar?: RowsSoFar): Promise<T[]> {
    const reader = new RowReader()
    const items = await invoke<unknown[]>(SELECT_COMMAND, { db, query, values }, (soFar) => {
      reader.take(soFar)
      return rowsSoFar?.(reader.rows)
    })
    reader.take(items)
    return reader.result() as T[]
  },
  // Several statements in one call, run in order; each answers as execute or select would.
  // The first failure is the call's failure.
  async batch(db: string, statements: SqlStatement[]): Promise<unknown[]> {
    const answers = await invoke<unknown[]>('plugin:sql|batch', { db, statements })
    return answers.map((answer, i) => (statements[i]?.select ? rowObjects(answer) : answer))
  },
  // A handle closes that connection; without one, every connection of this page.
  close: (db?: string) => invoke<boolean>('plugin:sql|close', db === undefined ? {} : { db }),
}

// One key-value store file in the application-data folder, addressed by its resource id.
export class StoreFile {
  constructor(readonly rid: number) {}
  private call<T>(command: string, args: Args = {}) {
    return invoke<T>(`plugin:store|${command}`, { rid: this.rid, ...args })
  }
  async get<T = unknown>(key: string): Promise<T | undefined> {
    const [value, exists] = await this.call<[T, boolean]>('get', { key })
    return exists ? value : undefined
  }
  set = (key: string, value: unknown) => this.call<null>('set', { key, value })
  delete = (key: string) => this.call<boolean>('delete', { key })
  has = (key: string) => this.call<boolean>('has', { key })
  clear = () => this.call<null>('clear')
  reset = () => this.call<null>('reset')
  keys = () => this.call<string[]>('keys')
  values = () => this.call<unknown[]>('values')
  entries = <T = unknown>() => this.call<[string, T][]>('entries')
  length = () => this.call<number>('length')
  reload = () => this.call<null>('reload')
  save = () => this.call<null>('save')
}

export const store = {
  // Opens (or creates) the file; with autoSave every change is written soon after.
  async load(path: string, options: { autoSave?: boolean } = {}) {
    return new StoreFile(await invoke<number>('plugin:store|load', { path, autoSave: options.autoSave ?? true }))
  },
  async get(path: string) {
    const rid = await invoke<number | null>('plugin:store|get_store', { path })
    return rid === null ? null : new StoreFile(rid)
  },
}

export interface DirEntry {
  name: string
  isDirectory: boolean
  isFile: boolean
  isSymlink: boolean
}

export interface FileInfo {
  size: number
  isFile: boolean
  isDirectory: boolean
  isSymlink: boolean
  mtime: number | null // milliseconds since the epoch
}

export function bytesToBase64(bytes: Uint8Array): string {
  let text = ''
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000))
  return btoa(text)
}

export function base64ToBytes(base64: string): Uint8Array {
  const text = atob(base64)
  const bytes = new Uint8Array(text.length)
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i)
  return bytes
}

export const fs = {
  exists: (path: string) => invoke<boolean>('plugin:fs|exists', { path }),
  mkdir: (path: string, options: { recursive?: boolean } = {}) =>
    invoke<null>('plugin:fs|mkdir', { path, recursive: options.recursive ?? false }),
  copyFile: (fromPath: string, toPath: string) => invoke<null>('plugin:fs|copy_file', { fromPath, toPath }),
  remove: (path: string, options: { recursive?: boolean } = {}) =>
    invoke<null>('plugin:fs|remove', { path, recursive: options.recursive ?? false }),
  readDir: (path: string) => invoke<DirEntry[]>('plugin:fs|read_dir', { path }),
  stat: (path: string) => invoke<FileInfo>('plugin:fs|stat', { path }),
  async readFile(path: string) {
    return base64ToBytes(await invoke<string>('plugin:fs|read_file', { path }))
  },
  readTextFile: (path: string) => invoke<string>('plugin:fs|read_text_file', { path }),
  writeFile: (path: string, data: Uint8Array) =>
    invoke<null>('plugin:fs|write_file', { path, data: bytesToBase64(data) }),
  writeTextFile: (path: string, data: string) => invoke<null>('plugin:fs|write_text_file', { path, data }),
}

// The base folders the page resolves.
export type BaseDirectory = 'appData' | 'appLocalData' | 'appLog' | 'resource' | 'document' | 'desktop' | 'download' | 'temp'

export const path = {
  // The folder itself, or `sub` resolved below it.
  resolveDirectory: (directory: BaseDirectory, sub?: string) =>
    invoke<string>('plugin:path|resolve_directory', sub === undefined ? { directory } : { directory, path: sub }),
  appDataDir: () => path.resolveDirectory('appData'),
  resourceDir: () => path.resolveDirectory('resource'),
  downloadDir: () => path.resolveDirectory('download'),
  documentDir: () => path.resolveDirectory('document'),
  desktopDir: () => path.resolveDirectory('desktop'),
  tempDir: () => path.resolveDirectory('temp'),
  join: (...paths: string[]) => invoke<string>('plugin:path|join', { paths }),
  resolve: (...paths: string[]) => invoke<string>('plugin:path|resolve', { paths }),
  normalize: (p: string) => invoke<string>('plugin:path|normalize', { path: p }),
  dirname: (p: string) => invoke<string>('plugin:path|dirname', { path: p }),
  basename: (p: string, ext?: string) =>
    invoke<string>('plugin:path|basename', ext === undefined ? { path: p } : { path: p, ext }),
  extname: (p: string) => invoke<string>('plugin:path|extname', { path: p }),
  isAbsolute: (p: string) => invoke<boolean>('plugin:path|is_absolute', { path: p }),
}

export interface DialogFilter {
  name: string
  extensions: string[]
}

export type MessageKind = 'info' | 'warning' | 'error'

export interface MessageOptions {
  title?: string
  kind?: MessageKind
  okLabel?: string
  cancelLabel?: string
}

export interface FileDialogOptions {
  title?: string
  defaultPath?: string
  filters?: DialogFilter[]
}

export const dialog = {
  message: (message: string, options: MessageOptions = {}) =>
    invoke<null>('plugin:dialog|message', { message, ...options }),
  ask: (message: string, options: MessageOptions = {}) => invoke<boolean>('plugin:dialog|ask', { message, ...options }),
  confirm: (message: string, options: MessageOptions = {}) =>
    invoke<boolean>('plugin:dialog|confirm', { message, ...options }),
  // The picked path, or null when the user cancelled.
  open: (options: FileDialogOptions & { directory?: boolean } = {}) =>
    invoke<string | null>('plugin:dialog|open', { ...options, multiple: false }),
  save: (options: FileDialogOptions = {}) => invoke<string | null>('plugin:dialog|save', { ...options }),
}

export const opener = {
  openUrl: (url: string) => invoke<null>('plugin:opener|open_url', { url }),
  revealItemInDir: (p: string) => invoke<null>('plugin:opener|reveal_item_in_dir', { path: p }),
}

export const processControl = {
  exit: (code = 0) => invoke<null>('plugin:process|exit', { code }),
  restart: () => invoke<null>('plugin:process|restart'),
}

export const app = {
  version: () => invoke<string>('plugin:app|version'),
  name: () => invoke<string>('plugin:app|name'),
  identifier: () => invoke<string>('plugin:app|identifier'),
  bundleType: () => invoke<string>('plugin:app|bundle_type'),
  platform: () => invoke<string>('plugin:app|platform'),
}

// Events that the native side sends only to a page that said it listens.
export const event = {
  async listen<T = unknown>(name: string, handler: EventHandler<T>): Promise<() => Promise<void>> {
    const local = listen(name, handler)
    const id = nextHandlerId++
    await invoke<null>('plugin:event|listen', { event: name, handler: id })
    return async () => {
      local()
      await invoke<null>('plugin:event|unlisten', { event: name, handler: id })
    }
  },
  emit: (name: string, payload: unknown = null) => invoke<null>('plugin:event|emit', { event: name, payload }),
  emitTo: (target: string, name: string, payload: unknown = null) =>
    invoke<null>('plugin:event|emit_to', { target, event: name, payload }),
}

let nextHandlerId = 1

export const closeRequestedEvent = 'window://close-requested'

export const appWindow = {
  label: 'main',
  destroy: () => invoke<null>('plugin:window|destroy', { label: appWindow.label }),
  title: () => invoke<string>('plugin:window|title', { label: appWindow.label }),
  isMaximized: () => invoke<boolean>('plugin:window|is_maximized', { label: appWindow.label }),
  toggleMaximize: () => invoke<null>('plugin:window|internal_toggle_maximize', { label: appWindow.label }),
  // The handler runs when the user asks to close the window; the window closes only when
  // the page then calls destroy (onCloseRequested does that after the handler).
  onCloseRequested(handler: () => Promise<void> | void) {
    return event.listen(closeRequestedEvent, async () => {
      try {
        await handler()
      } catch {
        // A failing handler must not keep the window open.
      }
      await appWindow.destroy()
    })
  },
}

// Levels as the log service numbers them.
export enum LogLevel {
  Trace = 1,
  Debug = 2,
  Info = 3,
  Warn = 4,
  Error = 5,
}

export interface LogRecord {
  level: LogLevel
  message: string
  location?: string
}

export const log = {
  write: (level: LogLevel, message: string, location?: string) =>
    invoke<null>('plugin:log|log', location === undefined ? { level, message } : { level, message, location }),
  // A burst of records in one call, written in their order.
  writeAll: (records: LogRecord[]) => invoke<null>('plugin:log|log', { records }),
}

// The shell's own commands.
export interface CreatePdfRequest {
  content: string
  header: string
  footer: string
  fileName: string
  bgImage: string // empty, or a data URL of the letterhead image
  headerHeight: number // mm, 0 to 100
  footerHeight: number
}

export interface CreateTemplatePdfRequest {
  content: string
  header: string
  footer: string
  fileName: string
}

export const shell = {
  greet: (name: string) => invoke<string>('greet', { name }),
  getDbKey: () => invoke<string>('get_db_key'),
  // This run's random secret, held only by the running program: a sign-in session names it.
  sessionSecret: () => invoke<string>('session_secret'),
  createPdf: (request: CreatePdfRequest) => invoke<string>('createpdf', { ...request }),
  createPdfTemplate: (request: CreateTemplatePdfRequest) => invoke<string>('createpdftemplate', { ...request }),
  getSecureConfig: (key: string) => invoke<string>('get_secure_config', { key }),
  setSecureConfig: (key: string, value: string) => invoke<null>('set_secure_config', { key, value }),
  // The file work of a backup and a restore of the live database (the page holds its queue).
  backupDatabase: (destination: string) => invoke<null>('backup_database', { destination }),
  restoreDatabase: (source: string) => invoke<null>('restore_database', { source }),
}
