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

// The page's log lines, gathered into bursts: one call for the lines of a burst, at once for
// an error and when asked (the page's exit), and again at the next start after a crash.
export function createLogQueue({ send, storage = null, burstMs = LOG_BURST_MS }: LogQueueOptions) {
  let waiting: LogRecord[] = []
  // Lines handed to the service and not yet answered: kept until it answers.
  const inFlight = new Set<LogRecord[]>()
  let timer: ReturnType<typeof setTimeout> | null = null

  function keep(): void {
    if (!storage) return
    try {
      const unanswered = [...inFlight].flat().concat(waiting)
      if (unanswered.length === 0) storage.removeItem(PENDING_LOG_KEY)
      else storage.setItem(PENDING_LOG_KEY, JSON.stringify(unanswered))
    } catch {
      // A full or missing storage only loses the crash copy.
    }
  }

  function flush(): Promise<void> {
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (waiting.length === 0) return Promise.resolve()
    const burst = waiting
    waiting = []
    inFlight.add(burst)
    return send(burst).then(
      () => {
        inFlight.delete(burst)
        keep()
      },
      () => {
        // Logging never fails its caller; a refused burst is not sent again.
        inFlight.delete(burst)
        keep()
      },
    )
  }

  function add(record: LogRecord): void {
    waiting.push(record)
    keep()
    if (record.level >= ServiceLevel.Error) void flush()
    else if (timer === null) timer = setTimeout(() => void flush(), burstMs)
  }

  // The lines an earlier page kept and never saw answered go first.
  function resume(): void {
    let kept: unknown
    try {
      kept = JSON.parse(storage?.getItem(PENDING_LOG_KEY) ?? '[]')
    } catch {
      kept = []
    }
    if (!Array.isArray(kept) || kept.length === 0) return
    waiting = (kept as LogRecord[]).concat(waiting)
    void flush()
  }

  // At the page's exit the burst is handed over at once; its crash copy goes, or the next
  // start would write it twice.
  function leave(): void {
    void flush()
    inFlight.clear()
    keep()
  }

  return { add, flush, resume, leave }
}

const pageStorage = (): Storage | null => {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage
  } catch {
    return null
  }
}

const queue = createLogQueue({ send: (records) => log.writeAll(records), storage: pageStorage() })
queue.resume()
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
