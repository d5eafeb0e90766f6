import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest'
import { defineComponent, h, nextTick } from 'vue'
import { createPinia, setActivePinia } from 'pinia'
import { useMounted } from '../testing/mounted'
import { useLabCaseList } from './lab-case-list'
import LabCaseTable from './LabCaseTable.vue'

const mounted = useMounted()
const frames = () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve))))

// 25 cases to a page, newest first; every fifth finalised, every seventh cancelled.
const cases = (count: number) =>
  Array.from({ length: count }, (_, i) => ({
    case_id: count - i,
    case_date: 1_760_000_000_000,
    case_status: (count - i) % 7 === 0 ? 'cancelled' : 'no due',
    report_date: (count - i) % 5 === 0 ? 1_760_000_100_000 : null,
    first_name: 'Asha',
    last_name: 'Rao',
    years: 30,
    sex: 'Female',
    ref_first_name: 'Meera',
    lab_rate_names: 'CBC, LFT',
  }))

describe('the lab cases card', () => {
  beforeEach(() => setActivePinia(createPinia()))
  afterEach(() => vi.restoreAllMocks())

  // The card's table starts 300 px down a window 710 px tall: a search's rows down to the
  // window's bottom first (ten rows of 41 px), the rest of its page a frame later. Drawing the
  // whole page first cost a search on a long period more than its statement did.
  it("draws a new search's rows in the window first, then the whole page", async () => {
    vi.spyOn(window, 'innerHeight', 'get').mockReturnValue(710)
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ top: 300 } as DOMRect)
    const list = useLabCaseList()
    const element = await mounted(defineComponent(() => () => h(LabCaseTable, { list, title: 'Search Results', emptyText: 'None' })))
    const drawn = () => [...element.querySelectorAll('tbody .reg')].map((cell) => cell.textContent)
    list.setRows(cases(40))
    await frames()
    await nextTick()
    list.setRows(cases(60))
    await nextTick()
    expect(drawn()).toEqual(cases(60).slice(0, 10).map((row) => `#${row.case_id}`))
    await frames()
    await nextTick()
    expect(drawn()).toEqual(cases(60).slice(0, 25).map((row) => `#${row.case_id}`))
    // The row's status and its actions, in plain markup.
    const row = (id: number) => [...element.querySelectorAll('tbody tr')].find((tr) => tr.querySelector('.reg')?.textContent === `#${id}`)!
    expect([60, 56, 55].map((id) => row(id).querySelector('[data-test=status]')!.textContent!.trim())).toEqual(['Completed', 'Cancelled', 'Completed'])
    expect(row(56).querySelector('[data-test=enter]')).toBeNull()
    expect(row(59).querySelector('[data-test=enter]')!.textContent!.trim()).toBe('Enter')
    expect([...row(59).querySelectorAll('.el-tag')].map((tag) => tag.textContent)).toEqual(['CBC', 'LFT'])
  })
})
