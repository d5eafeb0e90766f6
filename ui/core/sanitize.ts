// The one sanitizer of stored HTML (interpretations, notes, report bodies, templates, footers):
// what a page renders keeps its formatting, tables, inline styles and the form fields of
// report templates, and loses scripts, event handlers, style sheets, every address that
// would load something from elsewhere (the program is offline, and stored text never
// fetches), and every style that would lay it out beyond its own box over the program.
import DOMPurify from 'dompurify'
import { cssTokens, type CssToken } from './css-tokens'

const CONFIG = {
  // A leading form field stays where it is instead of moving into a <head>.
  FORCE_BODY: true,
  // Links that the editor writes open elsewhere.
  ADD_ATTR: ['target'],
  // A stored <style> would restyle the whole program, not just the text it came with; an open
  // <dialog> is laid out over the page by the browser's own style.
  FORBID_TAGS: ['script', 'style', 'iframe', 'object', 'embed', 'frame', 'frameset', 'base', 'meta', 'link', 'dialog'],
  // A popover is shown in the top layer, over everything; SVG's overflow lets a drawing paint
  // beyond its box.
  FORBID_ATTR: ['popover', 'popovertarget', 'popovertargetaction', 'overflow'],
}

// Attributes whose address the browser loads on its own (an <a href> only on a click).
const LOADING_ATTRIBUTES = new Set([
  'src', 'srcset', 'poster', 'background', 'data', 'xlink:href', 'action', 'formaction', 'ping', 'lowsrc', 'dynsrc',
])
const MEDIA_HREF_TAGS = new Set(['image', 'use', 'feimage'])
const SIZE_ATTRIBUTES = new Set(['width', 'height'])
const SVG_NAMESPACE = 'http://www.w3.org/2000/svg'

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

// The addresses of a srcset, split as the browser splits it: each candidate's address runs
// to the first white space (trailing commas end the candidate), then its descriptors run to
// the next comma outside parentheses, so "1x(,/b),//host/x 1x" is one candidate's descriptor
// and then a second candidate.
export function srcsetAddresses(value: string): string[] {
  const addresses: string[] = []
  const space = /[\t\n\f\r ]/
  let at = 0
  while (at < value.length) {
    while (at < value.length && (space.test(value[at]) || value[at] === ',')) at++
    if (at >= value.length) break
    const start = at
    while (at < value.length && !space.test(value[at])) at++
    const address = value.slice(start, at)
    const trimmed = address.replace(/,+$/, '')
    if (trimmed) addresses.push(trimmed)
    if (trimmed !== address) continue
    let inParens = false
    while (at < value.length) {
      const c = value[at++]
      if (inParens) inParens = c !== ')'
      else if (c === '(') inParens = true
      else if (c === ',') break
    }
  }
  return addresses
}

// Every address a CSS text may load: each url( token, the string of each url("…") and the
// strings inside any other function or bracket (image-set(), src() and the like take
// addresses as plain strings); with `allStrings`, every string (a style attribute's font
// name reads as a relative, and so the program's own, address).
function cssAddresses(tokens: CssToken[], allStrings: boolean): string[] {
  const addresses: string[] = []
  let depth = 0
  for (const token of tokens) {
    if (token.kind === 'url') addresses.push(token.value.trim())
    else if (token.kind === 'string' || token.kind === 'bad-string') {
      if (allStrings || depth > 0) addresses.push(token.value)
    } else if (token.kind === 'function' || token.kind === '(' || token.kind === '[') depth++
    else if (token.kind === ')' || token.kind === ']') depth = Math.max(0, depth - 1)
  }
  return addresses
}

const loadsNothingForeign = (addresses: string[]) => addresses.every(isOwnAddress)

// The declarations of a style attribute as the browser splits them: at the semicolons
// outside brackets (strings, comments and url( are whole tokens already).
function declarations(tokens: CssToken[]): CssToken[][] {
  const parts: CssToken[][] = [[]]
  let depth = 0
  for (const token of tokens) {
    if (token.kind === '(' || token.kind === '[' || token.kind === '{' || token.kind === 'function') depth++
    else if (token.kind === ')' || token.kind === ']' || token.kind === '}') depth = Math.max(0, depth - 1)
    if (token.kind === ';' && depth === 0) parts.push([])
    else parts.at(-1)!.push(token)
  }
  return parts
}

const isBlank = (token: CssToken) => token.kind === 'whitespace' || token.kind === 'comment'

const VIEWPORT_UNIT = /^(?:[sld]?v(?:w|h|i|b|min|max)|cq(?:w|h|i|b|min|max))$/i
// Values the sanitizer cannot read: they take their value from elsewhere.
const INDIRECT = new Set(['var', 'env', 'attr', 'inherit', 'unset', 'revert', 'revert-layer'])
const isIndirect = (token: CssToken) => (token.kind === 'function' || token.kind === 'ident') && INDIRECT.has(token.value.toLowerCase())

// What a declaration may hold to lay its content out inside its own box: 'keep' as written,
// 'plain' without !important (an inline !important outweighs the program's own rules), or
// 'drop'. Vendor prefixes (-webkit-transform) read as the property they prefix.
function layoutVerdict(property: string, value: CssToken[], svg: boolean): 'keep' | 'plain' | 'drop' {
  const name = property.replace(/^-(?:webkit|moz|ms|o)-/, '')
  const significant = value.filter((token) => !isBlank(token))
  if (/^(?:z-index|inset(?:-.*)?|top|left|right|bottom|transform(?:-.*)?|translate|rotate|scale|offset(?:-.*)?|box-reflect|box-shadow|outline(?:-.*)?|border-image(?:-outset)?|anchor-name|position-.*)$/.test(name)) {
    return 'drop'
  }
  // Typed text shown as dots is a password field: a report's fields are there to be read.
  if (name === 'text-security') return 'drop'
  if (name === 'position') {
    const [only, ...rest] = significant
    return rest.length === 0 && only?.kind === 'ident' && /^(?:static|relative)$/i.test(only.value) ? 'plain' : 'drop'
  }
  if (/^margin(?:-.*)?$/.test(name)) {
    const negative = significant.some((token) => token.negative || (token.kind === 'delim' && token.value === '-') || isIndirect(token))
    return negative ? 'drop' : 'plain'
  }
  if (/^(?:min-|max-)?(?:width|height|inline-size|block-size|logical-width|logical-height)$/.test(name)) {
    const viewport = significant.some((token) => (token.kind === 'dimension' && VIEWPORT_UNIT.test(token.value)) || isIndirect(token))
    return viewport ? 'drop' : 'plain'
  }
  if (svg && /^overflow(?:-.*)?$/.test(name)) return 'drop'
  return 'keep'
}

// The value's tokens without a closing !important, and where that marker starts.
function withoutImportant(value: CssToken[]): { value: CssToken[]; importantAt: number | null } {
  const significant = value.map((token, i) => [token, i] as const).filter(([token]) => !isBlank(token))
  const [bang, word] = significant.slice(-2)
  if (bang?.[0].kind === 'delim' && bang[0].value === '!' && word?.[0].kind === 'ident' && word[0].value.toLowerCase() === 'important') {
    return { value: value.slice(0, bang[1]), importantAt: bang[0].start }
  }
  return { value, importantAt: null }
}

// One declaration's text as kept (null when dropped): nothing that loads from elsewhere, no
// @import or other rule, and only what lays its content out inside its own box.
function keptDeclaration(style: string, part: CssToken[], svg: boolean): string | null {
  const text = part.length > 0 ? style.slice(part[0].start, part.at(-1)!.end) : ''
  const nameAt = part.findIndex((token) => !isBlank(token))
  if (nameAt < 0) return text
  const colonAt = part.findIndex((token, i) => i > nameAt && !isBlank(token))
  const name = part[nameAt]
  // What is not a declaration means nothing in a style attribute, a rule included.
  if (name.kind !== 'ident' || part[colonAt]?.kind !== ':' || part.some((token) => token.kind === '{' || token.kind === 'at-keyword')) return null
  if (!loadsNothingForeign(cssAddresses(part, true))) return null
  const { value, importantAt } = withoutImportant(part.slice(colonAt + 1))
  const verdict = layoutVerdict(name.value.toLowerCase(), value, svg)
  if (verdict === 'drop') return null
  return verdict === 'plain' && importantAt !== null ? style.slice(part[0].start, importantAt).trimEnd() : text
}

// A style attribute without the declarations that would load from elsewhere or lay the
// element out over the program; unchanged when everything stays.
export function cleanStyle(style: string, svg = false): string {
  const parts = declarations(cssTokens(style))
  const kept: string[] = []
  let changed = false
  for (const part of parts) {
    const written = part.length > 0 ? style.slice(part[0].start, part.at(-1)!.end) : ''
    const declaration = keptDeclaration(style, part, svg)
    if (declaration !== written) changed = true
    if (declaration !== null) kept.push(declaration)
  }
  return changed ? kept.join(';') : style
}

// An SVG element's width and height attributes are CSS sizes too, checked as the style's are:
// a size in viewport units (300vw) would be as large as the window whatever box holds it.
export function drawingSizeKept(attribute: string, value: string): boolean {
  return !SIZE_ATTRIBUTES.has(attribute) || layoutVerdict(attribute, cssTokens(value), true) !== 'drop'
}

function loadsFromElsewhere(attribute: string, value: string): boolean {
  return !loadsNothingForeign(attribute === 'srcset' ? srcsetAddresses(value) : [value])
}

// The component kit's and the editor's own class names: with one, stored markup takes the look
// of the program's dialogs, prompts, toasts and overlays.
const KIT_CLASS = /^(?:el-|jodit)/i

export function withoutKitClasses(classes: string): string {
  return classes.split(/[\t\n\f\r ]+/).filter((name) => name !== '' && !KIT_CLASS.test(name)).join(' ')
}

function makePurifier(stored: boolean) {
  const purifier = DOMPurify()
  purifier.addHook('uponSanitizeAttribute', (node, data) => {
    const attribute = data.attrName.toLowerCase()
    const tag = node.nodeName.toLowerCase()
    const svg = (node as Element).namespaceURI === SVG_NAMESPACE
    if (attribute === 'style') {
      data.attrValue = cleanStyle(data.attrValue, svg)
    } else if (attribute === 'class' && stored) {
      data.attrValue = withoutKitClasses(data.attrValue)
      if (data.attrValue === '') data.keepAttr = false
    } else if (svg && !drawingSizeKept(attribute, data.attrValue)) {
      data.keepAttr = false
    } else if (LOADING_ATTRIBUTES.has(attribute) || (attribute === 'href' && MEDIA_HREF_TAGS.has(tag))) {
      if (loadsFromElsewhere(attribute, data.attrValue)) data.keepAttr = false
    } else if (!loadsNothingForeign(cssAddresses(cssTokens(data.attrValue), false))) {
      // Presentation attributes of SVG (fill, filter, mask, cursor …) are CSS values too.
      data.keepAttr = false
    }
  })
  return (html: unknown): string => {
    const text = String(html ?? '')
    if (text === '') return ''
    return purifier.sanitize(text, CONFIG) as string
  }
}

// Stored and edited markup (interpretations, templates, reports, the bill footer, the editors).
export const sanitizeHtml = makePurifier(true)

// A copy the page makes of what it drew itself (a report's print copy): its components keep the
// kit's classes and so their look; the stored markup inside it was cleaned when it was drawn.
export const sanitizePageCopy = makePurifier(false)
