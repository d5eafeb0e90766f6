// The dashboard drawn on a real seed copy: what it shows once read, and what it is made of.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { createApp, type App, type VNode } from 'vue'
import { getActivePinia, type Pinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import ElementPlus from 'element-plus'
import { sql } from '../../core/bridge'
import { dbSelect } from '../../core/db'
import { useStore } from '../../core/store'
import { run, useSeedDatabase } from '../../testing/seed-copy'
import Dashboard from './Dashboard.vue'

useSeedDatabase()

const NOW = new Date(2026, 2, 15, 15, 30).getTime()

// The names of the component instances drawn under a mounted tree.
function instancesUnder(vnode: VNode | null | undefined, names: string[] = []): string[] {
  if (!vnode) return names
  if (vnode.component) {
    const type = vnode.type as { name?: string; __name?: string }
    names.push(type.name ?? type.__name ?? '?')
    return instancesUnder(vnode.component.subTree, names)
  }
  if (Array.isArray(vnode.children)) for (const child of vnode.children) instancesUnder(child as VNode, names)
  return names
}

describe('the dashboard opened', () => {
  let app: App | undefined
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] })
    vi.setSystemTime(NOW)
  })
  afterEach(() => {
    app?.unmount()
    document.body.replaceChildren()
    vi.useRealTimers()
  })

  it('reads its widgets first, then the centre and the figures, and draws its head, badges and buttons as markup', async () => {
    const [{ patient_id }] = await dbSelect("INSERT INTO patient (first_name, last_name) VALUES ('Dash', 'Board') RETURNING patient_id")
    const [{ referrer_id }] = await dbSelect("INSERT INTO referrer (ref_first_name) VALUES ('Dash') RETURNING referrer_id")
    const [{ rateid }] = await dbSelect("INSERT INTO rate (rate_test_name, rate, lab_type) VALUES ('Dash item', 700, 'lab') RETURNING rateid")
    await run(
      ["INSERT INTO case_table (case_id, patient_id, referrer_id, case_date, case_status) VALUES (901, ?, ?, ?, 'due')", [patient_id, referrer_id, NOW]],
      ['INSERT INTO case_lab (case_id, rateid, applied_rate) VALUES (901, ?, 700)', [rateid]],
      "INSERT INTO case_lab_pay (case_id, lab_type, paid, discount) VALUES (901, 'lab', 200, 0)",
      ["INSERT INTO case_pay_history (case_id, pay_date_time, pay_type, amount, mode) VALUES (901, ?, 'income', 200, 'cash')", [NOW]],
    )
    const store = useStore()
    store.setCurrentUser({ userid: 1, username: 'quarvel', role: 'admin' })
    store.setDbReady(true)
    const select = vi.spyOn(sql, 'select')
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:page(.*)*', component: { render: () => null } }] })
    await router.push('/AboutPage')
    const element = document.createElement('div')
    document.body.append(element)
    app = createApp(Dashboard).use(getActivePinia() as Pinia).use(router).use(ElementPlus)
    app.mount(element)

    const $ = (selector: string) => element.querySelector<HTMLElement>(selector)
    await vi.waitFor(() => {
      expect($('[data-test=dashboard]')?.dataset.figuresReady).toBe('true')
      for (const widget of ['payment-due-widget', 'transactions-widget', 'activities']) {
        expect($(`[data-test=${widget}]`)?.getAttribute('aria-busy')).toBe('false')
      }
    })
    const texts = (selector: string) => [...element.querySelectorAll(selector)].map((each) => each.textContent?.trim())
    expect(texts('.list-head .el-tag, [data-test=due-badge], [data-test=transactions-badge]')).toEqual(['Live Operations', '1 Due', '1 Record'])
    expect(texts('.list-head button')).toEqual(['New Case', 'Lab Reports', 'Payments'])
    expect(texts('[data-test=payment-due-widget] button')).toEqual(['Receive', 'Bill'])
    // The widgets' reads leave first, the first of them while the page is still being drawn;
    // the centre and the figures follow, in that order.
    const sent = select.mock.calls.map(([, query]) => String(query)).filter((query) => query !== 'SELECT 1')
    select.mockRestore()
    const at = (words: string) => sent.findIndex((query) => query.includes(words))
    const centre = at('FROM centre')
    expect(sent.slice(centre).map((query) => query.match(/FROM \w+/)?.[0])).toEqual(['FROM centre', 'FROM case_pay_history', 'FROM case_table', 'FROM patient'])
    expect(centre).toBe(sent.length - 4)
    expect(sent[0]).toContain('o.total AS total')
    const drawn = instancesUnder((element as unknown as { _vnode: VNode })._vnode)
    expect(drawn.filter((name) => ['ElButton', 'ElTag'].includes(name))).toEqual([])
  })
})
