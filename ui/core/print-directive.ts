// v-print: a click prints one part of the page. The value names the part: an element id
// (with or without "#") or the element itself; without a value the bound element prints.
import type { Directive } from 'vue'

function target(el: HTMLElement, value: unknown): HTMLElement | null {
  if (value instanceof HTMLElement) return value
  if (typeof value === 'string' && value) return document.getElementById(value.replace(/^#/, ''))
  if (value && typeof value === 'object' && 'id' in value) return document.getElementById(String((value as { id: unknown }).id))
  return el
}

// A canvas copied as markup is blank: each one goes over as a picture of what it shows.
function withCanvasPictures(part: HTMLElement): string {
  const canvases = [...part.querySelectorAll('canvas')]
  if (canvases.length === 0) return part.outerHTML
  const copy = part.cloneNode(true) as HTMLElement
  copy.querySelectorAll('canvas').forEach((canvas, i) => {
    const picture = document.createElement('img')
    try {
      picture.src = canvases[i]!.toDataURL('image/png')
    } catch {
      return
    }
    picture.className = canvas.className
    picture.setAttribute('style', canvas.getAttribute('style') ?? '')
    canvas.replaceWith(picture)
  })
  return copy.outerHTML
}

// The part is copied into a hidden frame with the page's styles (and `pageStyle`, a style
// element of the caller's), printed, then removed. `clean` passes the copy's HTML through
// the sanitizer first, for parts that show stored HTML.
export function printElement(part: HTMLElement, pageStyle = '', clean?: (html: string) => string): void {
  const frame = document.createElement('iframe')
  frame.setAttribute('aria-hidden', 'true')
  frame.style.cssText = 'position:fixed;right:0;bottom:0;width:0;height:0;border:0;'
  document.body.appendChild(frame)
  const doc = frame.contentDocument
  const view = frame.contentWindow
  if (!doc || !view) return void frame.remove()
  const styles = [...document.querySelectorAll('style, link[rel="stylesheet"]')].map((node) => node.outerHTML).join('')
  doc.open()
  const html = withCanvasPictures(part)
  const body = clean ? clean(html) : html
  doc.write(`<!doctype html><html><head><meta charset="utf-8">${styles}${pageStyle}</head><body>${body}</body></html>`)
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
