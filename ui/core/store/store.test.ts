import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createPinia, setActivePinia } from 'pinia'
import { useStore } from './index'

beforeEach(() => setActivePinia(createPinia()))

describe('permission questions', () => {
  it('answers no for every flag before anybody signs in', () => {
    const store = useStore()
    expect(store.isAdmin).toBe(false)
    expect(store.hasPermission('can_edit_rates')).toBe(false)
  })

  it.each([
    ['Admin', '', 'can_anything_at_all', true],
    ['ADMIN', '{}', 'can_view_business', true],
    ['employee', '{"can_edit_rates":true}', 'can_edit_rates', true],
    ['employee', '{"can_edit_rates":true}', 'can_view_business', false],
    ['employee', 'not json', 'can_edit_rates', false],
    ['', '{"can_backup_database":true}', 'can_backup_database', true],
  ])('role %j with permissions %j: %s is %s', (role, permissions, flag, expected) => {
    const store = useStore()
    store.setCurrentUser({ userid: 2, username: 'ann', role, permissions })
    expect(store.hasPermission(flag)).toBe(expected)
  })

  it('stores unparsable permissions as an empty object and a missing role as employee', () => {
    const store = useStore()
    store.setCurrentUser({ userid: 3, username: 'bob', permissions: '{oops' })
    expect(store.currentUser.permissions).toEqual({})
    expect(store.currentUser.role).toBe('employee')
    expect(store.isAdmin).toBe(false)
    store.setCurrentUser({ role: '' })
    expect(store.currentUser.role).toBe('')
  })
})

describe('the case in hand', () => {
  it('resetCaseData clears the case and keeps the user and the report switches', () => {
    const store = useStore()
    vi.spyOn(console, 'log').mockImplementation(() => {})
    store.setCurrentUser({ userid: 1, username: 'quarvel', role: 'admin' })
    store.setReportFinal(true)
    store.setShowPrintFooter(true)
    store.setCaseID(12)
    store.resetCaseData()
    expect(store.caseID).toBe(0)
    expect(store.currentUser.username).toBe('quarvel')
    expect(store.reportFinal && store.showPrintFooter).toBe(true)
  })
})

describe('loading overlay', () => {
  beforeEach(() => vi.useFakeTimers())
  afterEach(() => vi.useRealTimers())

  // Each case: statements as [start ms, duration ms]; expected [shown at, hidden at] or null.
  it.each([
    ['one 150 ms statement', [[0, 150]], null],
    ['one 500 ms statement', [[0, 500]], [200, 800]],
    // Issued together, the queue runs them one after the other: the second ends at 360 ms.
    ['two 180 ms statements issued together', [[0, 180], [0, 360]], [200, 660]],
    ['two 180 ms statements 50 ms apart', [[0, 180], [230, 180]], null],
  ] as const)('%s', (_name, statements, expected) => {
    const store = useStore()
    const shownAt: number[] = []
    const hiddenAt: number[] = []
    let previous = false
    for (const [start, duration] of statements) {
      setTimeout(() => store.startLoading(), start)
      setTimeout(() => store.stopLoading(), start + duration)
    }
    for (let ms = 0; ms <= 1500; ms++) {
      if (store.showGlobalSpinner !== previous) (store.showGlobalSpinner ? shownAt : hiddenAt).push(ms)
      previous = store.showGlobalSpinner
      vi.advanceTimersByTime(1)
    }
    expect(expected === null ? shownAt : [shownAt[0], hiddenAt[0]]).toEqual(expected === null ? [] : expected)
  })

  it('stopLoading without startLoading keeps the count at 0', () => {
    const store = useStore()
    store.stopLoading()
    expect(store.loadingCount).toBe(0)
  })
})
