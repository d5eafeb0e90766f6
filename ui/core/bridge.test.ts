import { createServer, type IncomingMessage, type Server } from 'node:http'
import type { AddressInfo } from 'node:net'
import { afterAll, afterEach, beforeAll, describe, expect, it } from 'vitest'
import { AnswerBytes, app, chooseTransport, fs, invoke, listen, pageHostToken, shell, sql, store, useTransport } from './bridge'

// A page host stand-in on a real socket: hands out pages and answers /invoke the way the
// native one does, and records what it received.
interface Received {
  token: string | undefined
  page: string | undefined
  body: { cmd: string; args: Record<string, unknown> }
}
// Pages handed out (POST /page); the token "refused" is refused as a wrong one is.
let pagesOpened = 0
let server: Server
let origin = ''
const received: Received[] = []
// An answer in parts (`pieces` written one by one, with the parts header) or whole.
const answers = new Map<string, { status: number; body: string; pieces?: string[] }>()

function readBody(request: IncomingMessage): Promise<string> {
  return new Promise((resolve) => {
    let text = ''
    request.on('data', (chunk) => (text += chunk))
    request.on('end', () => resolve(text))
  })
}

beforeAll(async () => {
  server = createServer(async (request, response) => {
    if (request.url === '/page' && request.method === 'POST') {
      if (request.headers['x-ostrel-token'] === 'refused') return void response.writeHead(403, 'Forbidden').end('forbidden')
      response.writeHead(200, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify({ page: `secret-${++pagesOpened}` }))
      return
    }
    if (request.url === '/invoke' && request.method === 'POST') {
      const body = JSON.parse(await readBody(request))
      const page = request.headers['x-ostrel-page'] as string | undefined
      received.push({ token: request.headers['x-ostrel-token'] as string | undefined, page, body })
      const answer = answers.get(body.cmd) ?? { status: 200, body: JSON.stringify({ ok: true, value: body.args }) }
      if (answer.pieces && request.headers['x-ostrel-parts']) {
        response.writeHead(answer.status, { 'Content-Type': 'application/x-ndjson', 'X-Ostrel-Parts': 'rows' })
        for (const piece of answer.pieces) response.write(piece)
        response.end()
        return
      }
      response.writeHead(answer.status, { 'Content-Type': 'application/json' })
      response.end(answer.body)
      return
    }
    response.writeHead(404).end()
  })
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve))
  origin = `http://127.0.0.1:${(server.address() as AddressInfo).port}`
})

afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())))

afterEach(() => {
  received.length = 0
  pagesOpened = 0
  answers.clear()
  delete window.webkit
  window.sessionStorage.clear()
  useTransport(null)
})

// happy-dom lets a test move the page to another address without loading it.
function openPage(address: string) {
  ;(window as unknown as { happyDOM: { setURL(url: string): void } }).happyDOM.setURL(address)
}

// The window's replying handler as WebKit gives it to the page: a promise per message of the
// answer's JSON text, rejected with an Error carrying the native error text.
function installWindowHandler(answer: (message: { cmd: string; args: Record<string, unknown> }) => unknown) {
  const posted: { cmd: string; args: Record<string, unknown> }[] = []
  window.webkit = {
    messageHandlers: {
      ostrel: {
        postMessage: async (message) => {
          posted.push(message)
          return JSON.stringify(await answer(message))
        },
      },
    },
  }
  return posted
}

describe('transport choice', () => {
  it('uses the window handler when the window offers one', async () => {
    openPage(`${origin}/?token=never-used`)
    const posted = installWindowHandler(() => '0.3.151')
    expect(await app.version()).toBe('0.3.151')
    expect(posted).toEqual([{ cmd: 'plugin:app|version', args: {} }])
    expect(received).toEqual([])
  })

  it('falls back to the page host and sends the token from the address', async () => {
    openPage(`${origin}/?token=run-token-1`)
    await invoke('greet', { name: 'Ann' })
    expect(received).toEqual([{ token: 'run-token-1', page: 'secret-1', body: { cmd: 'greet', args: { name: 'Ann' } } }])
  })

  it('names its calls by the one page secret the host handed it; a refused page is the host answer', async () => {
    openPage(`${origin}/?token=refused`)
    const transport = chooseTransport()
    expect(await transport.call('greet', {}).catch((e: unknown) => e)).toBe('page host answered 403 Forbidden')
    expect(received).toEqual([])
    window.sessionStorage.clear()
    openPage(`${origin}/?token=t`)
    const second = chooseTransport()
    await Promise.all([second.call('greet', { n: 1 }), second.call('greet', { n: 2 })])
    await second.call('greet', { n: 3 })
    expect(received.map((call) => call.page)).toEqual(['secret-1', 'secret-1', 'secret-1'])
    expect(pagesOpened).toBe(1)
  })

  it('keeps the token for the session when a later address has none', () => {
    openPage(`${origin}/?token=kept-token`)
    expect(pageHostToken()).toBe('kept-token')
    openPage(`${origin}/#/reports`)
    expect(pageHostToken()).toBe('kept-token')
    expect(chooseTransport().watch).toBeTypeOf('function')
  })
})

describe('invoke error shape', () => {
  const failures: [string, () => unknown, string][] = [
    ['an Error from the window handler', () => Promise.reject(new Error('Command plugin:fs|seek not allowed by ACL')), 'Command plugin:fs|seek not allowed by ACL'],
    ['a plain text from the window handler', () => Promise.reject('forbidden path: /etc/passwd'), 'forbidden path: /etc/passwd'],
    ['an error-like object', () => Promise.reject({ message: 'Command nope not found' }), 'Command nope not found'],
  ]
  it.each(failures)('rejects with the text for %s', async (_name, answer, text) => {
    openPage(`${origin}/`)
    installWindowHandler(answer)
    const error = await invoke('anything').catch((e: unknown) => e)
    expect(error).toBe(text)
  })

  it('rejects with the page host error text', async () => {
    openPage(`${origin}/?token=t`)
    answers.set('get_secure_config', {
      status: 200,
      body: JSON.stringify({ ok: false, error: 'invalid args `key` for command `get_secure_config`: command get_secure_config missing required key key' }),
    })
    await expect(invoke('get_secure_config')).rejects.toBe(
      'invalid args `key` for command `get_secure_config`: command get_secure_config missing required key key',
    )
  })

  it('rejects with a text when the page host refuses without an answer body', async () => {
    openPage(`${origin}/?token=t`)
    answers.set('greet', { status: 403, body: 'forbidden' })
    const error = await invoke('greet', { name: 'x' }).catch((e: unknown) => e)
    expect(typeof error).toBe('string')
    expect(error).toContain('403')
  })

  it('names an answer cut off by a host that died as no answer, never as "200 OK"', async () => {
    openPage(`${origin}/?token=t`)
    answers.set('greet', { status: 200, body: '{"ok":true,"val' })
    expect(await invoke('greet', {}).catch((e: unknown) => e)).toBe(
      'No answer from the page host to greet (the host stopped mid-call): the answer was cut off',
    )
  })
})

describe('answers in parts', () => {
  // Two lines of rows (the column names first), then the answer with the last rows; two-byte
  // letters to be cut in half.
  const streamed = '[{"columns":["n","t"]},[1,"café"],[2,""]]\n[[3,"\\n"]]\n{"ok":true,"value":[[4,"über"]]}'
  const items = [{ columns: ['n', 't'] }, [1, 'café'], [2, ''], [3, '\n'], [4, 'über']]
  const rows = [{ n: 1, t: 'café' }, { n: 2, t: '' }, { n: 3, t: '\n' }, { n: 4, t: 'über' }]
  const bytes = new TextEncoder().encode(streamed)

  it.each([1, 2, 3, 7, 16, bytes.length])('joins the rows of every part, read %i bytes at a time, telling the rows so far', async (size) => {
    const sofar: unknown[][] = []
    const answer = new AnswerBytes((read) => void sofar.push([...read]))
    for (let at = 0; at < bytes.length; at += size) answer.add(bytes.subarray(at, at + size))
    expect(await answer.answer()).toEqual({ ok: true, value: items })
    expect(sofar).toEqual([items.slice(0, 3), items.slice(0, 4)])
  })

  it('reads no later part while the rows so far hold it, then every one in order', async () => {
    let release!: () => void
    const sofar: number[] = []
    const answer = new AnswerBytes((read) => {
      sofar.push(read.length)
      if (read.length === 3) return new Promise<void>((done) => (release = done))
    })
    answer.add(bytes)
    const answered = answer.answer()
    await Promise.resolve()
    expect(sofar).toEqual([3])
    release()
    expect(await answered).toEqual({ ok: true, value: items })
    expect(sofar).toEqual([3, 4])
  })

  it('answers a failure that came after some parts, without their rows', async () => {
    const answer = new AnswerBytes()
    answer.add(new TextEncoder().encode('[{"n":1}]\n{"ok":false,"error":"integer overflow"}'))
    expect(await answer.answer()).toEqual({ ok: false, error: 'integer overflow' })
  })

  it('hands the page the joined rows through the page host, and names a cut-off as no answer', async () => {
    openPage(`${origin}/?token=t`)
    const pieces = [streamed.slice(0, 5), streamed.slice(5, 40), streamed.slice(40)]
    answers.set('plugin:sql|select', { status: 200, body: '', pieces })
    const counts: number[] = []
    expect(await sql.select('sqlite:/x.db#1', 'SELECT n, t FROM t', [], (read) => { counts.push(read.length) })).toEqual(rows)
    expect(counts).toEqual([2, 3])
    answers.set('plugin:sql|select', { status: 200, body: '', pieces: [streamed.slice(0, 50)] })
    expect(await sql.select('sqlite:/x.db#1', 'SELECT n, t FROM t').catch((e: unknown) => e)).toBe(
      'No answer from the page host to plugin:sql|select (the host stopped mid-call): the answer was cut off',
    )
  })

  // The window: each part to window.__ostrelPart with the call's number, then the reply
  // "<parts sent>:<last rows>"; a part of another call is not this call's.
  it.each([
    ['two parts, then the last rows', ['[{"columns":["n","t"]},[1,"café"],[2,""]]', '[[3,"\\n"]]'], 2, '[[4,"über"]]', rows, [2, 3]],
    ['a short answer, whole', [], 0, JSON.stringify(items), rows, []],
    ['a part that never came', ['[{"columns":["n"]},[1]]'], 2, '[]', "The window's answer to plugin:sql|select was cut off: 1 of 2 parts came", [1]],
  ])('hands the page the rows through the window: %s', async (_case, parts, sent, last, expected, counts) => {
    const posted: unknown[] = []
    window.webkit = {
      messageHandlers: {
        ostrel: {
          postMessage: async (message) => {
            posted.push(message)
            window.__ostrelPart?.(Number(message.parts) + 1, '[{"columns":["n"]},[99]]')
            for (const part of parts) window.__ostrelPart?.(Number(message.parts), part)
            return `${sent}:${last}`
          },
        },
      },
    }
    const told: number[] = []
    expect(await sql.select('sqlite:/x.db#1', 'SELECT n, t FROM t', [], (read) => { told.push(read.length) }).catch((e: unknown) => e)).toEqual(expected)
    expect(told).toEqual(counts)
    expect(posted).toEqual([{ cmd: 'plugin:sql|select', args: { db: 'sqlite:/x.db#1', query: 'SELECT n, t FROM t', values: [] }, parts: expect.any(Number) }])
  })
})

describe('argument passing', () => {
  it('sends each wrapper call under its full name with its named arguments', async () => {
    openPage(`${origin}/?token=t`)
    const posted = installWindowHandler(({ cmd, args }) => {
      if (cmd === 'plugin:sql|execute') return [1, 42]
      if (cmd === 'plugin:store|load') return 7
      if (cmd === 'plugin:store|get') return args.key === 'isAuthenticated' ? [true, true] : [null, false]
      if (cmd === 'plugin:fs|read_file') return 'AAEC/w=='
      return null
    })
    expect(await sql.execute('sqlite:/data/ostrel.db', 'UPDATE t SET a = ? WHERE b = ?', [10, 'x'])).toEqual({
      rowsAffected: 1,
      lastInsertId: 42,
    })
    const file = await store.load('my-store.bin')
    expect(await file.get('isAuthenticated')).toBe(true)
    expect(await file.get('missing')).toBeUndefined()
    expect(Array.from(await fs.readFile('/data/bgimage/bg_letterpad.png'))).toEqual([0, 1, 2, 255])
    await fs.writeFile('/data/images/billLogo.jpg', new Uint8Array([0, 1, 2, 255]))
    await shell.getDbKey()
    expect(posted).toEqual([
      { cmd: 'plugin:sql|execute', args: { db: 'sqlite:/data/ostrel.db', query: 'UPDATE t SET a = ? WHERE b = ?', values: [10, 'x'] } },
      { cmd: 'plugin:store|load', args: { path: 'my-store.bin', autoSave: true } },
      { cmd: 'plugin:store|get', args: { rid: 7, key: 'isAuthenticated' } },
      { cmd: 'plugin:store|get', args: { rid: 7, key: 'missing' } },
      { cmd: 'plugin:fs|read_file', args: { path: '/data/bgimage/bg_letterpad.png' } },
      { cmd: 'plugin:fs|write_file', args: { path: '/data/images/billLogo.jpg', data: 'AAEC/w==' } },
      { cmd: 'get_db_key', args: {} },
    ])
  })

  it('carries argument values through the page host unchanged', async () => {
    openPage(`${origin}/?token=t`)
    const args = { content: '<p>₹ 1,200 — “Ann”</p>', header: '', footer: '', fileName: 'a b.pdf', bgImage: '', headerHeight: 28.5, footerHeight: 0 }
    expect(await shell.createPdf(args)).toEqual(args)
    expect(received[0]?.body).toEqual({ cmd: 'createpdf', args })
  })
})

describe('events', () => {
  it('delivers events the window pushes to the listeners of that name until they unlisten', () => {
    openPage(`${origin}/`)
    installWindowHandler(() => null)
    const heard: unknown[] = []
    const stop = listen('log://log', (payload) => heard.push(payload))
    listen('other', () => heard.push('wrong'))
    window.__ostrelEvent?.('log://log', { message: 'a', level: 3 })
    stop()
    window.__ostrelEvent?.('log://log', { message: 'b', level: 3 })
    expect(heard).toEqual([{ message: 'a', level: 3 }])
  })
})
