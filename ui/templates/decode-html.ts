// The one character-reference decoding of template HTML (the library's stored content and the
// report's stored copy): every reference in text becomes its character, so markup typed as text
// in the editor becomes markup. Inside attribute values `&` and the quote stay escaped, and a
// textarea's text keeps `&` and `<` escaped, so that a typed value reads back as typed and can
// neither end its attribute nor close its textarea.

const decoder = () => document.createElement('textarea')

// A textarea parses its content as text: only character references are resolved.
function decodeReferences(text: string, box: HTMLTextAreaElement): string {
  if (!text.includes('&')) return text
  box.innerHTML = text.replace(/</g, '&lt;')
  return box.value
}

const ATTRIBUTE_VALUE = /=(\s*)("([^"]*)"|'([^']*)')/g

function decodeTag(tag: string, box: HTMLTextAreaElement): string {
  return tag.replace(ATTRIBUTE_VALUE, (_whole, space: string, _quoted, double?: string, single?: string) => {
    const quote = double !== undefined ? '"' : "'"
    const decoded = decodeReferences(double ?? single ?? '', box).replace(/&/g, '&amp;')
    const escaped = quote === '"' ? decoded.replace(/"/g, '&quot;') : decoded.replace(/'/g, '&#39;')
    return `=${space}${quote}${escaped}${quote}`
  })
}

// The end of the tag that starts at `start` ('<'), quotes respected; -1 when it never ends.
function tagEnd(html: string, start: number): number {
  let quote = ''
  for (let i = start + 1; i < html.length; i++) {
    const c = html[i]
    if (quote) {
      if (c === quote) quote = ''
    } else if (c === '"' || c === "'") {
      quote = c
    } else if (c === '>') {
      return i
    }
  }
  return -1
}

export function decodeHtml(html: unknown): string {
  const source = String(html ?? '').replace(/\r\n?/g, '\n')
  const box = decoder()
  let out = ''
  let text = ''
  const flushText = () => {
    out += decodeReferences(text, box)
    text = ''
  }
  let i = 0
  while (i < source.length) {
    const c = source[i]
    if (c !== '<') {
      text += c
      i++
      continue
    }
    if (source.startsWith('<!--', i)) {
      const end = source.indexOf('-->', i + 4)
      const stop = end < 0 ? source.length : end + 3
      flushText()
      out += source.slice(i, stop)
      i = stop
      continue
    }
    if (!/[A-Za-z/!?]/.test(source[i + 1] ?? '')) {
      text += c
      i++
      continue
    }
    const end = tagEnd(source, i)
    if (end < 0) {
      text += source.slice(i)
      break
    }
    flushText()
    const tag = source.slice(i, end + 1)
    out += decodeTag(tag, box)
    i = end + 1
    if (/^<textarea[\s>/]/i.test(tag) && !/\/>$/.test(tag)) {
      const close = source.slice(i).search(/<\/textarea[\s>/]/i)
      const stop = close < 0 ? source.length : i + close
      out += decodeReferences(source.slice(i, stop), box).replace(/&/g, '&amp;').replace(/</g, '&lt;')
      i = stop
    }
  }
  flushText()
  return out
}
