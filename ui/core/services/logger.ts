import { log, LogLevel as ServiceLevel } from '../bridge'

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

async function write(level: LogLevel, message: string, data?: unknown): Promise<void> {
  try {
    await log.write(LEVEL_NUMBER[level], formatLogRecord(level, message, data))
  } catch {
    // Logging never fails its caller.
  }
}

export const logger = {
  trace: (message: string, data?: unknown) => write('trace', message, data),
  debug: (message: string, data?: unknown) => write('debug', message, data),
  info: (message: string, data?: unknown) => write('info', message, data),
  warn: (message: string, data?: unknown) => write('warn', message, data),
  error: (message: string, data?: unknown) => write('error', message, data),
}
export type Logger = typeof logger
