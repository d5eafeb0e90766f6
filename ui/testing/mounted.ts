// A component drawn into the document with Element Plus for a test, and taken down after each
// test, so that no drawn piece or app outlives the test that drew it.
import { afterEach } from 'vitest'
import { createApp, nextTick, type Component } from 'vue'
import ElementPlus from 'element-plus'

export function useMounted() {
  let element: HTMLElement | null = null
  let app: ReturnType<typeof createApp> | null = null
  afterEach(() => {
    app?.unmount()
    element?.remove()
    app = element = null
  })
  // Resolves with the element drawn into, once the first drawing is done.
  return async function mounted(root: Component): Promise<HTMLElement> {
    element = document.body.appendChild(document.createElement('div'))
    app = createApp(root).use(ElementPlus)
    app.mount(element)
    await nextTick()
    return element
  }
}
