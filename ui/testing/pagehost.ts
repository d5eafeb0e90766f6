// Test kit: a real page host (the program's bridge and native services) on a temporary data
// folder, with the page's invoke pointed at it. The SQL behind it is the real SQLCipher.
import { spawn, type ChildProcess } from 'node:child_process'
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs'
import { tmpdir } from 'node:os'
import { join, resolve } from 'node:path'
import { afterAll, beforeAll } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useTransport } from '../core/bridge'
import { runMigrations } from '../core/migrations'
import { createDatabaseLayer, type DatabasePlatform, type LoadingHooks } from '../core/db/layer'
import { closeDb, nativePlatform, warmDatabase } from '../core/db/index'
import { openPage, pageHostCalls } from './calls'
import { LIMIT, scaled } from './limits.mjs'

export { failNextCall, pageHostCalls, statementCalls } from './calls'

// The build folder whose bin/ holds the page host, its settings file and resources/.
export const buildDir = resolve(__dirname, '..', '..', process.env.OSTREL_BUILD_DIR ?? 'build')
export const binDir = join(buildDir, 'bin')
export const pageHostProgram = join(binDir, 'ostrel_pagehost')
export const seedDatabase = join(binDir, 'resources', 'ostrel.db')

export function buildSetting(name: string): string {
  for (const line of readFileSync(join(binDir, 'ostrel.conf'), 'utf8').split('\n')) {
    const eq = line.indexOf('=')
    if (eq > 0 && line.slice(0, eq).trim() === name) return line.slice(eq + 1).trim()
  }
  throw new Error(`${name} is not in ${binDir}/ostrel.conf`)
}

export interface PageHost {
  root: string
  dataDir: string
  dbPath: string
  url: string
  // The page the host's transport calls as (its secret): a transport of the same page reaches its handles.
  page: Promise<string>
  stop(): Promise<void>
  // A crash: SIGKILL, no chance to finish anything (stop() then waits for the exit).
  kill(): void
}

interface HostOptions {
  // A data folder of an earlier host, to open the same database again.
  root?: string
  env?: Record<string, string>
  // Another page host program of bin/ (ostrel_pagehost_testing carries the test switches).
  program?: string
}

export async function startPageHost(options: HostOptions = {}): Promise<PageHost> {
  const program = options.program ? join(binDir, options.program) : pageHostProgram
  if (!existsSync(program)) {
    throw new Error(`${program} is missing: build the targets ostrel_pagehost and seed_database first`)
  }
  const root = options.root ?? mkdtempSync(join(tmpdir(), 'ostrel-db-'))
  for (const folder of ['data', 'state', 'config', 'cache']) mkdirSync(join(root, folder), { recursive: true })
  const child = spawn(program, [], {
    env: {
      ...process.env,
      HOME: root,
      XDG_DATA_HOME: join(root, 'data'),
      XDG_STATE_HOME: join(root, 'state'),
      XDG_CONFIG_HOME: join(root, 'config'),
      XDG_CACHE_HOME: join(root, 'cache'),
      ...options.env,
    },
    stdio: ['pipe', 'pipe', 'pipe'],
  })
  const url = await pageHostUrl(child)
  const page = openPage(url)
  useTransport(pageHostCalls(url, page))
  const dataDir = join(root, 'data', 'com.ostrel.quarvel')
  return {
    root,
    dataDir,
    dbPath: join(dataDir, 'ostrel.db'),
    url,
    page,
    kill: () => void child.kill('SIGKILL'),
    stop: () =>
      new Promise<void>((done) => {
        // A host killed by a signal has no exit code, only its signal.
        if (child.exitCode !== null || child.signalCode !== null) return done()
        child.once('exit', () => done())
        child.stdin?.end()
        setTimeout(() => child.kill('SIGTERM'), 2000).unref()
      }),
  }
}

function pageHostUrl(child: ChildProcess): Promise<string> {
  return new Promise((resolveUrl, reject) => {
    let output = ''
    let errors = ''
    const timer = setTimeout(() => reject(new Error(`page host did not start within ${LIMIT.hostStart} ms: ${errors}`)), LIMIT.hostStart)
    child.stderr?.on('data', (chunk) => (errors += chunk))
    const read = (chunk: Buffer) => {
      output += chunk
      const found = /PAGEHOST_URL=(\S+)/.exec(output)
      if (found?.[1]) {
        clearTimeout(timer)
        // The lines after it (the program's log, a line for each of the page's) are let go as
        // they come: joined to the text read so far, every call's lines made it longer.
        child.stdout?.off('data', read)
        child.stdout?.resume()
        resolveUrl(found[1])
      }
    }
    child.stdout?.on('data', read)
    child.once('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`page host exited with ${code}: ${errors}`))
    })
  })
}

export function removeHostFolder(host: PageHost): void {
  rmSync(host.root, { recursive: true, force: true })
}

// A test file's page host and migrated seed copy, started before its tests and removed after.
export function usePageHostDatabase(): void {
  let host: PageHost | undefined
  beforeAll(async () => {
    setActivePinia(createPinia())
    host = await startPageHost()
    await warmDatabase()
  })
  afterAll(async () => {
    await closeDb()
    await host?.stop()
    if (host) removeHostFolder(host)
  })
}

// A fresh database layer (its own connection, queue and flags), as a newly loaded page has,
// on the real native services; `calls` counts what it asked of them, `pauses` lists each pause
// it took with the calls made by then.
export function freshLayer(overrides: Partial<DatabasePlatform> = {}) {
  const calls = { load: 0, copyFile: 0 }
  const platform: DatabasePlatform = {
    ...nativePlatform,
    load: (address) => {
      calls.load += 1
      return nativePlatform.load(address)
    },
    copyFile: (from, to) => {
      calls.copyFile += 1
      return nativePlatform.copyFile(from, to)
    },
    ...overrides,
  }
  const hooks: LoadingHooks & { ready: boolean } = {
    ready: false,
    startLoading: () => {},
    stopLoading: () => {},
    setDbReady: (value) => void (hooks.ready = value),
  }
  const programLog: Array<[string, string, unknown]> = []
  const consoleWarnings: string[] = []
  const record = (level: string) => async (message: string, data?: unknown) => void programLog.push([level, message, data])
  const pauses: Array<{ ms: number; copied: number; loaded: number }> = []
  const sleep = (ms: number) => {
    pauses.push({ ms, copied: calls.copyFile, loaded: calls.load })
    return new Promise<void>((resolve) => setTimeout(resolve, ms))
  }
  const layer = createDatabaseLayer({
    platform,
    logger: { trace: record('trace'), debug: record('debug'), info: record('info'), warn: record('warn'), error: record('error') },
    loading: () => hooks,
    runMigrations,
    sleep,
    document: undefined,
    console: { log: () => {}, warn: (...args: unknown[]) => void consoleWarnings.push(args.map(String).join(' ')) },
  })
  return { ...layer, calls, pauses, hooks, programLog, consoleWarnings, platform }
}

export const benchmarking = process.env.OSTREL_BENCHMARK === '1'

// A benchmark's database: a page host on a fresh database that `fill` makes large, only when
// benchmarks are asked for (OSTREL_BENCHMARK=1). With `keep` (a folder) the filled home stays
// there for a later part of the run.
export function useBenchmarkDatabase(fill: () => Promise<void>, timeout = scaled(600_000), keep?: string): void {
  let host: PageHost | undefined
  const pageConsole = console.log
  beforeAll(async () => {
    if (!benchmarking) return
    // The database layer tells every statement on the console, which a window drops unless its
    // inspector is open. Here each line is a write to Vitest's main process, dearer than the
    // page's whole work on a short search: the benchmarks drop them as the window does.
    console.log = () => {}
    setActivePinia(createPinia())
    host = await startPageHost(keep ? { root: keep } : {})
    await warmDatabase()
    await fill()
  }, timeout)
  afterAll(async () => {
    console.log = pageConsole
    if (!host) return
    await closeDb()
    await host.stop()
    if (!keep) removeHostFolder(host)
  })
}
