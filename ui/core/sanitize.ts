// The one sanitizer of stored HTML (interpretations, notes, report bodies, templates, footers):
// what a page renders keeps its formatting, tables, inline styles and the form fields of
// report templates, and loses scripts, event handlers, style sheets and every address that
// would load something from elsewhere: the program is offline, and stored text never fetches.
import DOMPurify from 'dompurify'

const CONFIG = {
  // A leading form field stays where it is instead of moving into a <head>.
  FORCE_BODY: true,
  // Links that the editor writes open elsewhere.
  ADD_ATTR: ['target'],
  // A stored <style> would restyle the whole program, not just the text it came with.
  FORBID_TAGS: ['script', 'style', 'iframe', 'object', 'embed', 'frame', 'frameset', 'base', 'meta', 'link'],
}

// Attributes whose address the browser loads on its own (an <a href> only on a click).
const LOADING_ATTRIBUTES = new Set([
  'src', 'srcset', 'poster', 'background', 'data', 'xlink:href', 'action', 'formaction', 'ping', 'lowsrc', 'dynsrc',
])
const MEDIA_HREF_TAGS = new Set(['image', 'use', 'feimage'])

// An address the page may load: the program's own (scheme and host of the page), data: or
// blob:. The browser's own parser reads it, as it will when it loads it: "/\host", tabs
// and line breaks inside the scheme, and the like mean what they mean to the browser.
export function isOwnAddress(address: string): boolean {
  let base: URL
  let url: URL
  try {
    base = new URL(document.baseURI)
    url = new URL(address, base)
  } catch {
    return false
  }
  if (url.protocol === 'data:' || url.protocol === 'blob:') return true
  return url.protocol === base.protocol && url.host === base.host
}

// The addresses of a srcset: each candidate's address runs to the first white space, and
// a comma ends a candidate (the commas inside a data: address belong to it).
function srcsetAddresses(value: string): string[] {
  const addresses: string[] = []
  let at = 0
  while (at < value.length) {
    while (at < value.length && /[\s,]/.test(value[at])) at++
    const start = at
    while (at < value.length && !/\s/.test(value[at])) at++
    let address = value.slice(start, at)
    const ended = address.endsWith(',')
    address = address.replace(/,+$/, '')
    if (address) addresses.push(address)
    if (!ended) {
      while (at < value.length && value[at] !== ',') at++
    }
  }
  return addresses
}

// CSS text as its parser reads names and strings: escapes ("\75 rl(", "\(") decoded and
// comments gone, so an escaped function name is the function it spells.
function cssDecoded(text: string): string {
  return text
    .replace(/\/\*[\s\S]*?(\*\/|$)/g, ' ')
    .replace(/\\(?:([0-9a-f]{1,6})[ \t\n\r\f]?|(\r\n|[\s\S]))/gi, (_whole, hex: string | undefined, other: string | undefined) => {
      if (hex) {
        const code = parseInt(hex, 16)
        return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? '\ufffd' : String.fromCodePoint(code)
      }
      return /^[\r\n\f]/.test(other ?? '') ? '' : (other ?? '')
    })
}

// Every address a CSS value may load: the body of each url( (an unclosed one runs to the
// end) and every quoted string (image-set(), -webkit-image-set(), src() and the like take
// addresses as plain strings; an ordinary string such as a font name reads as a relative,
// and so the program's own, address).
function cssAddresses(text: string, withStrings: boolean): string[] {
  const css = cssDecoded(text)
  const addresses: string[] = []
  const urls = /url\(\s*(?:"((?:[^"\\]|\\.)*)(?:"|$)|'((?:[^'\\]|\\.)*)(?:'|$)|([^)]*))/gi
  for (const found of css.matchAll(urls)) addresses.push((found[1] ?? found[2] ?? found[3] ?? '').trim())
  if (withStrings) {
    for (const found of css.matchAll(/"((?:[^"\\]|\\.)*)(?:"|$)|'((?:[^'\\]|\\.)*)(?:'|$)/g)) addresses.push(found[1] ?? found[2] ?? '')
  }
  return addresses
}

const loadsNothingForeign = (addresses: string[]) => addresses.every(isOwnAddress)

// The declarations of a style attribute, split at the semicolons outside strings,
// brackets and escapes.
function declarations(style: string): string[] {
  const parts: string[] = []
  let depth = 0
  let quote = ''
  let start = 0
  for (let at = 0; at < style.length; at++) {
    const c = style[at]
    if (c === '\\') at++
    else if (quote) quote = c === quote ? '' : quote
    else if (c === '"' || c === "'") quote = c
    else if (c === '(') depth++
    else if (c === ')') depth = Math.max(0, depth - 1)
    else if (c === ';' && depth === 0) {
      parts.push(style.slice(start, at))
      start = at + 1
    }
  }
  parts.push(style.slice(start))
  return parts
}

// A style attribute without the declarations that would load from elsewhere (and without
// @import, which means nothing in an attribute); unchanged when nothing loads.
function withoutForeignUrls(style: string): string {
  const parts = declarations(style)
  const kept = parts.filter((part) => !/@import/i.test(cssDecoded(part)) && loadsNothingForeign(cssAddresses(part, true)))
  return kept.length === parts.length ? style : kept.join(';')
}

function loadsFromElsewhere(attribute: string, value: string): boolean {
  return !loadsNothingForeign(attribute === 'srcset' ? srcsetAddresses(value) : [value])
}

const purifier = DOMPurify()
purifier.addHook('uponSanitizeAttribute', (node, data) => {
  const attribute = data.attrName.toLowerCase()
  const tag = node.nodeName.toLowerCase()
  if (attribute === 'style') {
    data.attrValue = withoutForeignUrls(data.attrValue)
  } else if (LOADING_ATTRIBUTES.has(attribute) || (attribute === 'href' && MEDIA_HREF_TAGS.has(tag))) {
    if (loadsFromElsewhere(attribute, data.attrValue)) data.keepAttr = false
  } else if (!loadsNothingForeign(cssAddresses(data.attrValue, false))) {
    // Presentation attributes of SVG (fill, filter, mask …) are CSS values too.
    data.keepAttr = false
  }
})

export function sanitizeHtml(html: unknown): string {
  const text = String(html ?? '')
  if (text === '') return ''
  return purifier.sanitize(text, CONFIG) as string
}
