import { log, LogLevel as ServiceLevel, type LogRecord } from '../bridge'

// The shell's log service drops records below Info.
const LEVEL_NUMBER = {
  trace: ServiceLevel.Trace,
  debug: ServiceLevel.Debug,
  info: ServiceLevel.Info,
  warn: ServiceLevel.Warn,
  error: ServiceLevel.Error,
} as const
export type LogLevel = keyof typeof LEVEL_NUMBER

// "Given" follows the page's truthiness: none, false, 0, NaN and "" leave the message alone.
function isGiven(data: unknown): boolean {
  return Boolean(data)
}

export function formatLogRecord(level: LogLevel, message: string, data?: unknown): string {
  if (!isGiven(data)) return message
  if (level === 'error' && data instanceof Error) {
    return `${message}: ${data.message}\nStack: ${data.stack ?? ''}`
  }
  return `${message}: ${JSON.stringify(data)}`
}

// Lines not yet taken by the log service are kept here too, so the next start of the page
// sends what a crash of this one held back.
export const PENDING_LOG_KEY = 'ostrel.log.pending'
// A burst (a search: its queue, statement and result lines) leaves in one call.
export const LOG_BURST_MS = 150

interface LogQueueOptions {
  send: (records: LogRecord[]) => Promise<unknown>
  storage?: Storage | null
  burstMs?: number
}

function keptLines(storage: Storage | null): LogRecord[] {
  try {
    const kept: unknown = JSON.parse(storage?.getItem(PENDING_LOG_KEY) ?? '[]')
    return Array.isArray(kept) ? (kept as LogRecord[]) : []
  } catch {
    return []
  }
}

// The page's log lines, gathered into bursts: one call for the lines of a burst, at once for
// an error and when asked (the page's exit), and again at the next start after a crash.
// A burst leaves only once the one before it is answered: calls may overtake each other, lines
// may not.
export function createLogQueue({ send, storage = null, burstMs = LOG_BURST_MS }: LogQueueOptions) {
  // The lines an earlier page kept and never saw answered go first, at once.
  let waiting: LogRecord[] = keptLines(storage)
  // Bursts handed over and not yet answered, oldest first: kept until the service answers.
  const unanswered: LogRecord[][] = []
  let tail: Promise<void> = Promise.resolve()
  let timer: ReturnType<typeof setTimeout> | null = null

  function keep(): void {
    if (!storage) return
    try {
      const lines = unanswered.flat().concat(waiting)
      if (lines.length === 0) storage.removeItem(PENDING_LOG_KEY)
      else storage.setItem(PENDING_LOG_KEY, JSON.stringify(lines))
    } catch {
      // A full or missing storage only loses the crash copy.
    }
  }

  function flush(): Promise<void> {
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (waiting.length === 0) return tail
    const burst = waiting
    waiting = []
    unanswered.push(burst)
    // Logging never fails its caller; a refused burst is not sent again.
    const answered = () => {
      unanswered.splice(unanswered.indexOf(burst), 1)
      keep()
    }
    tail = tail.then(() => send(burst)).then(answered, answered)
    return tail
  }

  // The crash copy is written once a turn, after the turn's last line: a statement's lines
  // come several to a turn, and each copy writes every line still held.
  let keeping = false
  function keepAtTurnEnd(): void {
    if (keeping) return
    keeping = true
    queueMicrotask(() => {
      keeping = false
      keep()
    })
  }

  function add(record: LogRecord): void {
    waiting.push(record)
    keepAtTurnEnd()
    if (record.level >= ServiceLevel.Error) void flush()
    else if (timer === null) timer = setTimeout(() => void flush(), burstMs)
  }

  // At the page's exit what waits is handed over at once and its crash copy goes (or the next
  // start would write it twice). Behind a burst not yet answered it cannot leave in order: it
  // stays for the next start.
  function leave(): void {
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (unanswered.length === 0 && waiting.length > 0) {
      const burst = waiting
      waiting = []
      send(burst).catch(() => undefined)
    }
    keep()
  }

  if (waiting.length > 0) void flush()
  return { add, flush, leave }
}

const pageStorage = (): Storage | null => {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

const queue = createLogQueue({ send: (records) => log.writeAll(records), storage: pageStorage() })
if (typeof window !== 'undefined') {
  // Leaving the page sends what is held at once.
  for (const exit of ['pagehide', 'beforeunload']) window.addEventListener(exit, () => queue.leave())
}

export const flushLog = () => queue.flush()

function write(level: LogLevel, message: string, data?: unknown): Promise<void> {
  try {
    queue.add({ level: LEVEL_NUMBER[level], message: formatLogRecord(level, message, data) })
  } catch {
    // Logging never fails its caller.
  }
  return Promise.resolve()
}

export const logger = {
  trace: (message: string, data?: unknown) => write('trace', message, data),
  debug: (message: string, data?: unknown) => write('debug', message, data),
  info: (message: string, data?: unknown) => write('info', message, data),
  warn: (message: string, data?: unknown) => write('warn', message, data),
  error: (message: string, data?: unknown) => write('error', message, data),
}
export type Logger = typeof logger
