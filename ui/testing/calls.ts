// The page's calls sent from node to a page host, as its own page sends them. Kept apart from
// the Vitest kit so that the browser roads reach the generator through it too.
import { Agent, request } from 'node:http'
import { AnswerBytes, noAnswerText, PAGE_HEADER, PARTS_HEADER, pageSecretOf, type PageHostAnswer, type RowsSoFar, type Transport } from '../core/bridge'

// The page's calls as the page host's own page sends them: from its origin, with the run's token.
// A failure the next matching call meets instead of reaching the host: the one read that
// fails in the middle of a writer, with the database itself sound.
const faults: Array<{ matches: (cmd: string, args: Record<string, unknown>) => boolean; error: string }> = []
export function failNextCall(matches: (cmd: string, args: Record<string, unknown>) => boolean, error: string): void {
  faults.push({ matches, error })
}

// The statements a call carries, each as the execute or select call it stands for: a batch
// holds several (a transaction's statements), any other call is itself.
export function statementCalls(cmd: string, args: Record<string, unknown>): Array<[string, Record<string, unknown>]> {
  if (cmd !== 'plugin:sql|batch') return [[cmd, args]]
  const statements = args.statements as Array<{ query: string; values: unknown[]; select?: boolean }>
  return statements.map((s) => [s.select ? 'plugin:sql|select' : 'plugin:sql|execute', { db: args.db, query: s.query, values: s.values }])
}

// A new page of the host at `url`: the secret its calls carry, as the host handed it.
export function openPage(url: string): Promise<string> {
  const address = new URL(url)
  return new Promise((resolvePage, rejectPage) => {
    const post = request(
      new URL('/page', address),
      { method: 'POST', agent: false, headers: { 'X-Ostrel-Token': address.searchParams.get('token') ?? '', 'Content-Length': 0 } },
      (response) => {
        const chunks: Buffer[] = []
        response.on('data', (chunk: Buffer) => chunks.push(chunk))
        response.on('end', () =>
          pageSecretOf(response.statusCode ?? 0, response.statusMessage ?? '', async () => Buffer.concat(chunks).toString('utf8')).then(
            resolvePage,
            rejectPage,
          ),
        )
        response.on('error', (error) => rejectPage(noAnswerText('POST /page', error.message)))
      },
    )
    post.on('error', (error) => rejectPage(noAnswerText('POST /page', error.message)))
    post.end()
  })
}

// The calls of one page: `page` (from openPage) to call as a page opened before, else a new
// page of its own, opened at the first call. They go on kept-alive connections, as the page's
// own calls in a browser do: a fresh connection per call costs its set-up and a thread of the
// host each time, which the window's bridge never pays. A few stay open between calls (the host
// lets one go after 5 s idle, which the agent hears from its Keep-Alive answer).
export function pageHostCalls(url: string, page?: Promise<string>): Transport {
  const address = new URL(url)
  const token = address.searchParams.get('token') ?? ''
  const pageSecret = () => (page ??= openPage(url))
  const kept = new Agent({ keepAlive: true, maxFreeSockets: 4 })
  return {
    call: async (cmd, args, rowsSoFar) => {
      const fault = faults.findIndex((f) => statementCalls(cmd, args).some(([one, its]) => f.matches(one, its)))
      if (fault >= 0) throw faults.splice(fault, 1)[0].error
      const secret = await pageSecret()
      const body = JSON.stringify({ cmd, args })
      const headers = {
        'Content-Type': 'application/json',
        'Content-Length': Buffer.byteLength(body),
        Origin: address.origin,
        'X-Ostrel-Token': token,
        [PAGE_HEADER]: secret,
        [PARTS_HEADER]: 'rows',
      }
      return invokeOnce(new URL('/invoke', address), headers, body, kept, cmd, rowsSoFar).catch((error: unknown) => {
        // A kept connection the host let go just as the call left on it: the host never read
        // the call (it answers every call it reads), so it goes again on a fresh connection.
        if (!(error instanceof NeverRead)) throw error
        return invokeOnce(new URL('/invoke', address), headers, body, false, cmd, rowsSoFar)
      })
    },
  }
}

// A call that left on a kept connection which broke before any answer came back.
class NeverRead extends Error {}

function invokeOnce(
  target: URL,
  headers: Record<string, string | number>,
  body: string,
  agent: Agent | false,
  cmd: string,
  rowsSoFar: RowsSoFar | undefined,
): Promise<unknown> {
  return new Promise((resolveCall, rejectCall) => {
    let answered = false
    const post = request(target, { method: 'POST', agent, headers }, (response) => {
      answered = true
      // Bytes joined once at the end: a large answer added up as text costs seconds. Rows
      // sent in parts are read part by part as they come.
      const chunks: Buffer[] = []
      const parts = response.headers[PARTS_HEADER.toLowerCase()] ? new AnswerBytes(rowsSoFar) : null
      let broken: unknown = null
      response.on('data', (chunk: Buffer) => {
        if (!parts) return void chunks.push(chunk)
        try {
          parts.add(chunk)
        } catch (error) {
          broken ??= error
        }
      })
      response.on('end', async () => {
        try {
          if (broken) throw broken
          const answer = parts ? await parts.answer() : (JSON.parse(Buffer.concat(chunks).toString('utf8')) as PageHostAnswer)
          if (answer.ok) resolveCall(answer.value ?? null)
          else rejectCall(answer.error ?? noAnswerText(cmd, 'the answer carried no error text'))
        } catch {
          const status = response.statusCode ?? 0
          rejectCall(status >= 200 && status < 300 ? noAnswerText(cmd, 'the answer was cut off') : `page host answered ${status}`)
        }
      })
      response.on('error', (error) => rejectCall(noAnswerText(cmd, error.message)))
    })
    post.on('error', (error: NodeJS.ErrnoException) => {
      const dropped = error.code === 'ECONNRESET' || error.code === 'EPIPE'
      rejectCall(post.reusedSocket && dropped && !answered ? new NeverRead(error.message) : noAnswerText(cmd, error.message))
    })
    post.end(body)
  })
}
