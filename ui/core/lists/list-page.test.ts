// A period list page's frame: the empty state with its way back only once a search has finished
// with no row, the rows otherwise; Refresh and the way back handed to the page.
import { describe, expect, it } from 'vitest'
import { h, type Component } from 'vue'
import { useMounted } from '../../testing/mounted'
import ListPage from './ListPage.vue'

describe('the list page frame', () => {
  const mounted = useMounted()

  const base = {
    title: 'Cases', lede: 'All cases', badge: '2 Cases', badgeTest: 'case-count', searches: 1, filterTitle: 'Filters', figures: [{ label: 'Total', value: 2 }],
    emptyMessage: 'No cases.', resetButton: { label: 'Reset', test: 'reset-filters' },
  }

  async function drawn(props: Record<string, unknown>) {
    const heard: string[] = []
    const element = await mounted(() =>
      h(ListPage as Component, { ...base, ...props, class: 'cases-page', 'data-test': 'cases-page', onRefresh: () => heard.push('refresh'), onReset: () => heard.push('reset') }, {
        filters: () => h('input', { 'data-test': 'filter' }),
        toolbar: () => h('h3', 'Worklist'),
        default: () => h('table', { 'data-test': 'rows' }),
      }),
    )
    const root = element.firstElementChild as HTMLElement
    return {
      heard,
      root,
      shows: {
        rows: element.querySelector('[data-test=rows]') !== null,
        empty: element.querySelector('[data-test=empty-state]')?.textContent?.includes('No cases.') ?? false,
        reset: element.querySelector('[data-test=reset-filters]') !== null,
      },
    }
  }

  it.each([
    ['rows found', { empty: false, loading: false }, { rows: true, empty: false, reset: false }],
    ['no row left by a finished search', { empty: true, loading: false }, { rows: false, empty: true, reset: true }],
    // Rows still being read are no empty list.
    ['no row yet while searching', { empty: true, loading: true }, { rows: true, empty: false, reset: false }],
  ])('with %s', async (_, props, shows) => {
    expect((await drawn(props)).shows).toEqual(shows)
  })

  it('stands as the page: its class, name and signs on the root, the head, filters and figures in order', async () => {
    const { root } = await drawn({ empty: false, loading: true })
    expect([root.className, root.dataset.test, root.getAttribute('aria-busy'), root.dataset.searches]).toEqual(['list-page cases-page', 'cases-page', 'true', '1'])
    expect(root.querySelector('[data-test=case-count]')?.textContent).toBe('2 Cases')
    expect([...root.querySelectorAll('h2, h3, [data-figure]')].map((node) => node.textContent?.trim())).toEqual(['Cases2 Cases', 'Filters', 'Total2', 'Worklist'])
    expect(root.querySelector('.list-card [data-test=filter]')).not.toBeNull()
  })

  it('hands Refresh and the way back to the page', async () => {
    const { heard, root } = await drawn({ empty: true, loading: false })
    root.querySelector<HTMLButtonElement>('[data-test=refresh]')!.click()
    root.querySelector<HTMLButtonElement>('[data-test=reset-filters]')!.click()
    expect(heard).toEqual(['refresh', 'reset'])
  })
})
