// The patient directory as it draws a search's answer: the sign that the search finished
// (the roads and the benchmark wait on it) moves in the same drawing as the rows and the count,
// never a drawing after them.
import { createApp, nextTick } from 'vue'
import { createMemoryHistory, createRouter } from 'vue-router'
import ElementPlus from 'element-plus'
import { getActivePinia } from 'pinia'
import { describe, expect, it, vi } from 'vitest'
import { addPatient } from '../testing/laboratory'
import { useSeedDatabase } from '../testing/seed-copy'
import { LIMIT } from '../testing/limits.mjs'
import PatientSearch from './PatientSearch.vue'

useSeedDatabase()

interface Drawing {
  ids: string[]
  count: string | null
  searches: number
}

describe('the patient directory draws a search at once', () => {
  it('shows the rows, the count and the finished search together, on opening and after "Filter"', async () => {
    for (const [id, first] of [[901, 'Asha'], [902, 'Bina'], [903, 'Asmita']] as const) await addPatient({ patient_id: id, first_name: first, registered_on: 0 })
    const element = document.createElement('div')
    document.body.appendChild(element)
    const app = createApp(PatientSearch)
    app.use(getActivePinia()!).use(ElementPlus).use(createRouter({ history: createMemoryHistory(), routes: [{ path: '/', component: { template: '<div />' } }] }))
    // What each drawing left on screen, read as the engine hands the page its changes.
    const drawings: Drawing[] = []
    const observer = new MutationObserver(() => {
      const root = element.querySelector<HTMLElement>('.patient-directory')
      if (!root) return
      drawings.push({
        ids: [...root.querySelectorAll('[data-test=patient-table] tbody tr.list-table-row td:first-child')].map((cell) => cell.textContent!.trim()),
        count: root.querySelector('[data-test=patient-count]')?.textContent?.trim() ?? null,
        searches: Number(root.dataset.searches),
      })
    })
    observer.observe(element, { subtree: true, childList: true, attributes: true, characterData: true })
    try {
      app.mount(element)
      const searched = (n: number) => vi.waitFor(() => expect(drawings.at(-1)?.searches).toBe(n), { timeout: LIMIT.step })
      await searched(1)
      const all = ['#903', '#902', '#901']
      expect(drawings.filter((drawing) => drawing.ids.length > 0)).toEqual(expect.arrayContaining([{ ids: all, count: '3 Patients', searches: 1 }]))
      expect(drawings.filter((drawing) => drawing.ids.length > 0 && drawing.searches < 1)).toEqual([])

      const input = element.querySelector<HTMLInputElement>('input[data-test=filter-first]')!
      input.value = 'As'
      input.dispatchEvent(new Event('input'))
      await nextTick()
      drawings.length = 0
      element.querySelector<HTMLElement>('[data-test=filter]')!.click()
      await searched(2)
      const narrowed = drawings.filter((drawing) => drawing.ids.join() === '#903,#901')
      expect(narrowed.length).toBeGreaterThan(0)
      expect(narrowed.filter((drawing) => drawing.searches !== 2 || drawing.count !== '2 Patients')).toEqual([])
    } finally {
      observer.disconnect()
      app.unmount()
      element.remove()
    }
  })
})
