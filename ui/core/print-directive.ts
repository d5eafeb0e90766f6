// v-print: a click prints one part of the page. The value names the part: an element id
// (with or without "#") or the element itself; without a value the bound element prints.
import type { Directive } from 'vue'

function target(el: HTMLElement, value: unknown): HTMLElement | null {
  if (value instanceof HTMLElement) return value
  if (typeof value === 'string' && value) return document.getElementById(value.replace(/^#/, ''))
  if (value && typeof value === 'object' && 'id' in value) return document.getElementById(String((value as { id: unknown }).id))
  return el
}

// Where a printed page may not break: right after a heading (a category, panel or section
// title stays with the first rows it heads). A table's head repeats on every page it runs
// over. The PDF pages of the reports carry the same rules.
export const PRINT_FLOW_RULES = `h1, h2, h3, h4, h5, h6, .category-title, .package-title, .panel-title, .test-title, .group-heading { page-break-after: avoid; break-after: avoid; }
thead { display: table-header-group; }`

// A scroll area is printed as one piece cut at the page edge, and a sticky head floats over the
// rows: in the copy both are laid out as plain boxes.
const OPENED_RULES = `.print-opened { overflow: visible !important; max-height: none !important; height: auto !important; }
.print-unstuck { position: static !important; }`

const SCROLLS = /(auto|scroll)/

// The markup of a copy of the part as printing needs it: scroll areas opened, sticky heads
// let go, and each canvas as a picture of what it shows (a canvas copied as markup is blank).
function printCopy(part: HTMLElement): string {
  const copy = part.cloneNode(true) as HTMLElement
  const originals = [part, ...part.querySelectorAll<HTMLElement>('*')]
  const copies = [copy, ...copy.querySelectorAll<HTMLElement>('*')]
  originals.forEach((original, i) => {
    const element = copies[i]!
    if (original instanceof HTMLCanvasElement) {
      const picture = document.createElement('img')
      try {
        picture.src = original.toDataURL('image/png')
      } catch {
        return
      }
      picture.className = original.className
      picture.setAttribute('style', original.getAttribute('style') ?? '')
      element.replaceWith(picture)
      return
    }
    const style = getComputedStyle(original)
    if (SCROLLS.test(style.overflowX) || SCROLLS.test(style.overflowY)) element.classList.add('print-opened')
    if (style.position === 'sticky') element.classList.add('print-unstuck')
  })
  return copy.outerHTML
}

// The part is copied into a hidden frame with the page's styles, the print rules above and
// `pageStyle` (a style element of the caller's), printed, then removed. `clean` passes the
// copy's HTML through the sanitizer first, for parts that show stored HTML.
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
  const html = printCopy(part)
  const body = clean ? clean(html) : html
  const rules = `<style>${PRINT_FLOW_RULES}\n${OPENED_RULES}</style>`
  doc.write(`<!doctype html><html><head><meta charset="utf-8">${styles}${rules}${pageStyle}</head><body>${body}</body></html>`)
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
