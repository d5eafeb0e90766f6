// Page host calls on one kept-alive connection beside the same call on a fresh connection,
// alternating; prints one table row.  node bench/pagehost-calls.mjs <build folder> [runs]
import { spawn } from 'node:child_process'
import { mkdtempSync, rmSync } from 'node:fs'
import { Agent, request } from 'node:http'
import { tmpdir } from 'node:os'
import { join } from 'node:path'
import { median, row } from './table.mjs'

const [build = 'build', runs = '21'] = process.argv.slice(2)
const root = mkdtempSync(join(tmpdir(), 'ostrel-bench-'))
const env = { ...process.env, HOME: root, XDG_DATA_HOME: join(root, 'data'), XDG_STATE_HOME: join(root, 'state'), XDG_CACHE_HOME: join(root, 'cache') }
const host = spawn(join(build, 'bin', 'ostrel_pagehost'), [], { env, stdio: ['pipe', 'pipe', 'inherit'] })
const address = await new Promise((resolve, reject) => {
  let out = ''
  host.stdout.on('data', (chunk) => {
    out += chunk
    const found = /PAGEHOST_URL=(\S+)/.exec(out)
    if (found) resolve(new URL(found[1]))
  })
  host.once('exit', (code) => reject(new Error(`page host exited with ${code}`)))
})

const body = JSON.stringify({ cmd: 'greet', args: { name: 'Ann' } })
const keptAlive = new Agent({ keepAlive: true, maxSockets: 1 })
function call(agent) {
  return new Promise((resolve, reject) => {
    const started = performance.now()
    const post = request(new URL('/invoke', address), {
      method: 'POST',
      agent,
      headers: { 'Content-Type': 'application/json', 'Content-Length': Buffer.byteLength(body), Origin: address.origin, 'X-Ostrel-Token': address.searchParams.get('token') },
    }, (response) => {
      response.resume()
      response.on('end', () => (response.statusCode === 200 ? resolve(performance.now() - started) : reject(new Error(`answered ${response.statusCode}`))))
    })
    post.on('error', reject)
    post.end(body)
  })
}

try {
  await call(keptAlive)
  const kept = [], fresh = []
  for (let i = 0; i < Number(runs); i++) {
    kept.push(await call(keptAlive))
    fresh.push(await call(false))
  }
  row('page host call, kept-alive connection / fresh connection', median(kept), median(fresh), 'ms', 'about 1')
} finally {
  keptAlive.destroy()
  host.stdin.end()
  await new Promise((done) => host.once('exit', done))
  rmSync(root, { recursive: true, force: true })
}
