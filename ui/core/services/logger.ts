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
// sends what a crash of this one held back: each turn's new lines as a piece of their own under
// this key and the number of its first line ("ostrel.log.pending.12"), so a turn writes only
// its own lines however many are held, and an answered burst's pieces go.
export const PENDING_LOG_KEY = 'ostrel.log.pending'
const PIECE = `${PENDING_LOG_KEY}.`
// A burst (a search: its queue, statement and result lines) leaves in one call.
export const LOG_BURST_MS = 150

interface LogQueueOptions {
  send: (records: LogRecord[]) => Promise<unknown>
  storage?: Storage | null
  burstMs?: number
}

// The crash copy's keys, oldest first: a whole copy under the key itself (as an earlier
// version kept it), then the pieces in the order of their lines.
function copyKeys(storage: Storage): string[] {
  const pieces: string[] = []
  for (let i = 0; i < storage.length; i++) {
    const key = storage.key(i)
    if (key?.startsWith(PIECE) && /^\d+$/.test(key.slice(PIECE.length))) pieces.push(key)
  }
  pieces.sort((a, b) => Number(a.slice(PIECE.length)) - Number(b.slice(PIECE.length)))
  return storage.getItem(PENDING_LOG_KEY) === null ? pieces : [PENDING_LOG_KEY, ...pieces]
}

// The lines a page kept and never saw answered, in their order; a piece that cannot be read is lost.
export function keptLines(storage: Storage | null): LogRecord[] {
  const lines: LogRecord[] = []
  try {
    for (const key of storage ? copyKeys(storage) : []) {
      try {
        const kept: unknown = JSON.parse(storage?.getItem(key) ?? '[]')
        if (Array.isArray(kept)) lines.push(...(kept as LogRecord[]))
      } catch {
        // The other pieces still count.
      }
    }
  } catch {
    // No storage to read.
  }
  return lines
}

// The page's log lines, gathered into bursts: one call for the lines of a burst, at once for
// an error and when asked (the page's exit), and again at the next start after a crash.
// A burst leaves only once the one before it is answered: calls may overtake each other, lines
// may not.
export function createLogQueue({ send, storage = null, burstMs = LOG_BURST_MS }: LogQueueOptions) {
  // The lines an earlier page kept and never saw answered go first, at once.
  let waiting: LogRecord[] = keptLines(storage)
  // Every line not yet answered, oldest first (the bursts handed over, then the waiting lines),
  // numbered from `heldFrom`; the crash copy holds them in pieces.
  const held: LogRecord[] = [...waiting]
  let heldFrom = 0
  let copiedTo = 0
  const pieces: Array<{ start: number; end: number }> = []
  let tail: Promise<void> = Promise.resolve()
  let timer: ReturnType<typeof setTimeout> | null = null

  // A full or missing storage only loses the crash copy.
  function store(write: (storage: Storage) => void): void {
    if (!storage) return
    try {
      write(storage)
    } catch {
      // Logging goes on without it.
    }
  }

  // The lines held since the last piece, as a piece of their own.
  function copyNew(): void {
    const start = Math.max(copiedTo, heldFrom)
    const end = heldFrom + held.length
    if (!storage || start >= end) return
    copiedTo = end
    pieces.push({ start, end })
    store((s) => s.setItem(PIECE + start, JSON.stringify(held.slice(start - heldFrom))))
  }

  // The oldest lines are answered (or handed over): they leave the copy, a piece that holds
  // later ones too keeps only those.
  function forget(count: number): void {
    held.splice(0, count)
    heldFrom += count
    store((s) => {
      while (pieces.length > 0 && pieces[0]!.end <= heldFrom) s.removeItem(PIECE + pieces.shift()!.start)
      const first = pieces[0]
      if (first && first.start < heldFrom) s.setItem(PIECE + first.start, JSON.stringify(held.slice(0, first.end - heldFrom)))
    })
  }

  function flush(): Promise<void> {
    if (timer !== null) clearTimeout(timer)
    timer = null
    if (waiting.length === 0) return tail
    const burst = waiting
    waiting = []
    // Logging never fails its caller; a refused burst is not sent again. Bursts are answered
    // in the order they left, so the answered lines are the oldest held.
    const answered = () => forget(burst.length)
    tail = tail.then(() => send(burst)).then(answered, answered)
    return tail
  }

  // The crash copy is written once a turn, after the turn's last line: a statement's lines
  // come several to a turn.
  let keeping = false
  function keepAtTurnEnd(): void {
    if (keeping) return
    keeping = true
    queueMicrotask(() => {
      keeping = false
      copyNew()
    })
  }

  function add(record: LogRecord): void {
    waiting.push(record)
    held.push(record)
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
    if (held.length === waiting.length && waiting.length > 0) {
      const burst = waiting
      waiting = []
      send(burst).catch(() => undefined)
      forget(burst.length)
    } else {
      copyNew()
    }
  }

  // The copy an earlier page left is this page's now: one piece of its lines, in their order.
  store((s) => {
    for (const key of copyKeys(s)) s.removeItem(key)
  })
  copyNew()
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
