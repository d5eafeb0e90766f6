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
const LOADING_ATTRIBUTES = new Set(['src', 'srcset', 'poster', 'background', 'data', 'xlink:href', 'action', 'formaction'])
const MEDIA_HREF_TAGS = new Set(['image', 'use', 'feimage'])

// Anything with a scheme other than data:, or protocol-relative; relative addresses stay.
const FOREIGN_ADDRESS = /^\s*(?:\/\/|\\\\|(?!data:)[a-z][a-z0-9+.-]*:)/i
const CSS_URL = /url\(\s*(['"]?)(.*?)\1\s*\)/gi

function loadsFromElsewhere(attribute: string, value: string): boolean {
  if (attribute === 'srcset') return value.split(',').some((candidate) => FOREIGN_ADDRESS.test(candidate.trim()))
  return FOREIGN_ADDRESS.test(value)
}

function withoutForeignUrls(style: string): string {
  return style
    .replace(/@import[^;]*;?/gi, '')
    .replace(CSS_URL, (whole, _quote: string, address: string) => (FOREIGN_ADDRESS.test(address) ? 'none' : whole))
}

const purifier = DOMPurify()
purifier.addHook('uponSanitizeAttribute', (node, data) => {
  const attribute = data.attrName.toLowerCase()
  const tag = node.nodeName.toLowerCase()
  if (attribute === 'style') {
    data.attrValue = withoutForeignUrls(data.attrValue)
  } else if (
    (LOADING_ATTRIBUTES.has(attribute) || (attribute === 'href' && MEDIA_HREF_TAGS.has(tag))) &&
    loadsFromElsewhere(attribute, data.attrValue)
  ) {
    data.keepAttr = false
  }
})

export function sanitizeHtml(html: unknown): string {
  const text = String(html ?? '')
  if (text === '') return ''
  return purifier.sanitize(text, CONFIG) as string
}
