// v-print: a click prints one part of the page. The value names the part: an element id
// (with or without "#") or the element itself; without a value the bound element prints.
import type { Directive } from 'vue'

function target(el: HTMLElement, value: unknown): HTMLElement | null {
  if (value instanceof HTMLElement) return value
  if (typeof value === 'string' && value) return document.getElementById(value.replace(/^#/, ''))
  if (value && typeof value === 'object' && 'id' in value) return document.getElementById(String((value as { id: unknown }).id))
  return el
}

// The part is copied into a hidden frame with the page's styles, printed, then removed.
export function printElement(part: HTMLElement): void {
  const frame = document.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;'
  document.body.appendChild(frame)
  const doc = frame.contentDocument
  const view = frame.contentWindow
  if (!doc || !view) return void frame.remove()
  const styles = [...document.querySelectorAll('style, link[rel="stylesheet"]')].map((node) => node.outerHTML).join('')
  doc.open()
  doc.write(`<!doctype html><html><head><meta charset="utf-8">${styles}</head><body>${part.outerHTML}</body></html>`)
  doc.close()
  const print = () => {
    view.focus()
    view.print()
    setTimeout(() => frame.remove(), 1000)
  }
  if (doc.readyState === 'complete') setTimeout(print, 100)
  else view.addEventListener('load', print, { once: true })
}

type PrintElement = HTMLElement & { __printValue?: unknown; __printHandler?: () => void }

export const printDirective: Directive<PrintElement, unknown> = {
  mounted(el, binding) {
    el.__printValue = binding.value
    el.__printHandler = () => {
      const part = target(el, el.__printValue)
      if (part) printElement(part)
    }
    el.addEventListener('click', el.__printHandler)
  },
  updated(el, binding) {
    el.__printValue = binding.value
  },
  unmounted(el) {
    if (el.__printHandler) el.removeEventListener('click', el.__printHandler)
  },
}
