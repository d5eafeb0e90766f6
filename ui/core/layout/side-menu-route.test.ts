import { afterEach, describe, expect, it } from 'vitest'
import { createApp, nextTick, type App } from 'vue'
import { createPinia } from 'pinia'
import { createMemoryHistory, createRouter } from 'vue-router'
import ElementPlus from 'element-plus'
import { useStore } from '../store'
import { menuGroups } from './side-menu'
import SideMenu from './SideMenu.vue'

// The menu beside every page follows each change of page: only the entries whose highlight
// changed are drawn again, not every entry and group of the menu.
describe('the side menu on a change of page', () => {
  let app: App | undefined
  afterEach(() => {
    app?.unmount()
    document.body.replaceChildren()
  })

  async function shownOn(path: string) {
    const router = createRouter({ history: createMemoryHistory(), routes: [{ path: '/:page(.*)*', component: { render: () => null } }] })
    await router.push(path)
    const element = document.createElement('div')
    document.body.append(element)
    const redrawn: string[] = []
    // The entries' icons are the font's business, not the menu's.
    app = createApp(SideMenu).use(createPinia()).use(router).use(ElementPlus).component('font-awesome-icon', { render: () => null })
    app.mixin({
      updated(this: { $options: { name?: string }; $props: { index?: string } }) {
        if (this.$options.name === 'ElMenuItem' || this.$options.name === 'ElSubMenu') redrawn.push(this.$props.index ?? '')
      },
    })
    useStore().setCurrentUser({ userid: 1, username: 'quarvel', role: 'admin' })
    app.mount(element)
    await nextTick()
    const highlighted = () => [...element.querySelectorAll('.is-active')].map((entry) => entry.getAttribute('data-group') ?? entry.textContent?.trim())
    return { router, redrawn, highlighted }
  }

  // A closed group opens on a page of its own: its entries are drawn anew as it opens.
  const [group] = menuGroups
  const entries = group.entries.map((entry) => entry.path)

  it.each([
    ['from a trailing entry to the dashboard', '/AboutPage', '/', ['Dashboard'], ['/AboutPage', '/']],
    ['into a closed group', '/', entries[0], [group.key, group.entries[0].label], ['/', group.key, ...entries]],
  ])('%s redraws only the entries whose highlight changed', async (_, from, to, highlighted, redrawnOnes) => {
    const menu = await shownOn(from)
    menu.redrawn.length = 0
    await menu.router.push(to)
    await nextTick()
    await nextTick()
    expect(menu.highlighted()).toEqual(highlighted)
    expect([...new Set(menu.redrawn)].sort()).toEqual([...redrawnOnes].sort())
  })
})
