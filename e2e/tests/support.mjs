// Shared by the end-to-end suites: the page host in a temporary home, and Debian's Chromium.
import { spawn } from 'node:child_process'
import { mkdirSync, mkdtempSync, rmSync, existsSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { fileURLToPath } from 'node:url'
import { chromium } from 'playwright-core'

const here = path.dirname(fileURLToPath(import.meta.url))
export const buildDir = path.resolve(here, '..', '..', process.env.OSTREL_BUILD_DIR ?? 'build')
export const artifactDir = path.join(buildDir, 'test-artifacts')

// Starts ostrel_pagehost on a free port with its folders under `home` (data, state, config,
// cache, which must exist). Resolves with { url, origin, home, stop }; stop() leaves the home.
export async function spawnPageHost(home) {
  const program = path.join(buildDir, 'bin', 'ostrel_pagehost')
  if (!existsSync(program)) throw new Error(`${program} is not built`)
  const env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_STATE_HOME: path.join(home, 'state'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
  }
  const child = spawn(program, ['--port', '0'], { env, stdio: ['pipe', 'pipe', 'pipe'] })
  let stderr = ''
  child.stderr.on('data', (chunk) => (stderr += chunk))
  const url = await new Promise((resolve, reject) => {
    let stdout = ''
    const timer = setTimeout(() => reject(new Error(`no PAGEHOST_URL within 20 s\n${stdout}\n${stderr}`)), 20000)
    child.stdout.on('data', (chunk) => {
      stdout += chunk
      const found = /^PAGEHOST_URL=(\S+)$/m.exec(stdout)
      if (found) {
        clearTimeout(timer)
        resolve(found[1])
      }
    })
    child.on('exit', (code) => {
      clearTimeout(timer)
      reject(new Error(`ostrel_pagehost ended with ${code}\n${stderr}`))
    })
  })
  child.stdout.resume()
  const stop = async () => {
    if (child.exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve))
      child.kill('SIGTERM')
      await ended
    }
  }
  return { url, origin: new URL(url).origin, home, stop }
}

// The page host in a fresh temporary home, removed again by stop().
export async function startPageHost() {
  const home = mkdtempSync(path.join(tmpdir(), 'ostrel-e2e-'))
  for (const folder of ['data', 'state', 'config', 'cache']) mkdirSync(path.join(home, folder))
  const host = await spawnPageHost(home)
  const stop = async () => {
    await host.stop()
    rmSync(home, { recursive: true, force: true })
  }
  return { ...host, stop }
}

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  })
}
