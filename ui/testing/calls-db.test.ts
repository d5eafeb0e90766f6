// The kit's calls on kept-alive connections against a real page host: a connection the host let
// go while the caller could not hear it (its thread held past the host's idle limit) costs the
// call nothing, and a host that is gone still fails the call as gone.
import { describe, expect, it } from 'vitest'
import { connectionLostText } from '../core/bridge'
import { pageHostCalls, removeHostFolder, startPageHost, type PageHost } from './pagehost'

// The host lets an idle connection go after 5 s; the caller hears of it only once its thread runs.
const PAST_THE_HOSTS_IDLE_LIMIT_MS = 5_500

function holdTheThread(ms: number): void {
  const until = Date.now() + ms
  while (Date.now() < until) {
    // The caller's thread is busy: the host's closing of the connection waits unread.
  }
}

// A host of its own for each case: the second one stops it.
async function withHost(work: (host: PageHost) => Promise<void>): Promise<void> {
  const host = await startPageHost()
  try {
    await work(host)
  } finally {
    await host.stop()
    removeHostFolder(host)
  }
}

describe('the kit calls on kept-alive connections', () => {
  it('sends a call again on a fresh connection when the kept one was let go unheard', () =>
    withHost(async (host) => {
      const calls = pageHostCalls(host.url)
      expect(await calls.call('greet', { name: 'Ann' })).toBe("Hello, Ann! You've been greeted from C++!")
      holdTheThread(PAST_THE_HOSTS_IDLE_LIMIT_MS)
      expect(await calls.call('greet', { name: 'Bob' })).toBe("Hello, Bob! You've been greeted from C++!")
    }), 30_000)

  it('fails a call as the host gone once the host has stopped', async () => {
    let calls: ReturnType<typeof pageHostCalls> | undefined
    await withHost(async (host) => {
      calls = pageHostCalls(host.url)
      expect(await calls.call('greet', { name: 'Ann' })).toBe("Hello, Ann! You've been greeted from C++!")
    })
    const failure = await calls!.call('greet', { name: 'Ann' }).then(
      () => 'answered',
      (error: unknown) => error,
    )
    expect(connectionLostText(failure)).not.toBeNull()
  })
})
