import { describe, expect, it, vi } from 'vitest'
import { formatLogRecord } from './logger'
import { EventBus } from './event-bus'

describe('log record text', () => {
  const error = new Error('boom')
  it.each([
    ['info', { a: 1 }, 'step: {"a":1}'],
    ['info', 0, 'step'],
    ['warn', '', 'step'],
    ['debug', false, 'step'],
    ['info', NaN, 'step'],
    ['info', {}, 'step: {}'],
    ['info', [], 'step: []'],
    ['error', 'text', 'step: "text"'],
    ['error', error, `step: boom\nStack: ${error.stack}`],
  ] as const)('%s with %j', (level, data, expected) => {
    expect(formatLogRecord(level, 'step', data)).toBe(expected)
  })
})

describe('event bus', () => {
  it('calls the handlers registered when the emission starts, in order, with the payload', () => {
    const bus = new EventBus()
    const calls: string[] = []
    const late = () => calls.push('late')
    const second = (payload: unknown) => calls.push(`second ${JSON.stringify(payload)}`)
    bus.on('case-deleted', (payload) => {
      calls.push(`first ${JSON.stringify(payload)}`)
      bus.on('case-deleted', late)
      bus.off('case-deleted', second)
    })
    bus.on('case-deleted', second)
    bus.emit('case-deleted', { case_id: 4 })
    expect(calls).toEqual(['first {"case_id":4}', 'second {"case_id":4}'])
  })

  it('off removes the first registration only, or every handler of the name without a handler', () => {
    const bus = new EventBus()
    const handler = vi.fn()
    bus.on('payment-updated', handler)
    bus.on('payment-updated', handler)
    bus.off('payment-updated', handler)
    bus.emit('payment-updated')
    expect(handler).toHaveBeenCalledTimes(1)
    bus.off('payment-updated')
    bus.emit('payment-updated')
    expect(handler).toHaveBeenCalledTimes(1)
    expect(() => bus.emit('nobody-listens')).not.toThrow()
  })

  it('stops the emission at a failing handler and hands the failure to the emitter', () => {
    const bus = new EventBus()
    const after = vi.fn()
    bus.on('callFun', () => {
      throw new Error('handler failed')
    })
    bus.on('callFun', after)
    expect(() => bus.emit('callFun')).toThrow('handler failed')
    expect(after).not.toHaveBeenCalled()
  })
})
