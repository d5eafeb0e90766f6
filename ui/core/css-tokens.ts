// CSS text as the browser's tokenizer reads it (CSS Syntax, "tokenization"): comments,
// strings and url( read in one pass from the left, so a "/*" inside a string or an unquoted
// url( starts no comment, and escapes decoded ("\75 rl(" is url(). Each token keeps where it
// stands in the text, so a caller can keep the text of what it keeps as it was written.
export type CssTokenKind =
  | 'whitespace' | 'comment' | 'string' | 'bad-string' | 'url' | 'bad-url' | 'function' | 'ident' | 'at-keyword'
  | 'hash' | 'number' | 'percentage' | 'dimension' | 'delim' | '(' | ')' | '[' | ']' | '{' | '}' | ',' | ':' | ';'

export interface CssToken {
  kind: CssTokenKind
  // The decoded name (ident, function, at-keyword, hash), text (string, url), unit
  // (dimension) or character (delim).
  value: string
  // A number, percentage or dimension written with a minus sign.
  negative?: boolean
  start: number
  end: number
}

const isNewline = (c: string | undefined) => c === '\n' || c === '\r' || c === '\f'
const isWhitespace = (c: string | undefined) => c === ' ' || c === '\t' || isNewline(c)
const isDigit = (c: string | undefined) => c !== undefined && c >= '0' && c <= '9'
const isHex = (c: string | undefined) => c !== undefined && /^[0-9a-f]$/i.test(c)
const isNameStart = (c: string | undefined) => c !== undefined && (/^[a-z_]$/i.test(c) || c.charCodeAt(0) >= 0x80 || c === '\0')
const isName = (c: string | undefined) => isNameStart(c) || isDigit(c) || c === '-'
const isNonPrintable = (c: string | undefined) => {
  const code = c?.charCodeAt(0) ?? -1
  return (code >= 0 && code <= 8) || code === 0x0b || (code >= 0x0e && code <= 0x1f) || code === 0x7f
}

export function cssTokens(text: string): CssToken[] {
  const tokens: CssToken[] = []
  let at = 0
  const peek = (offset = 0) => (at + offset < text.length ? text[at + offset] : undefined)
  const validEscape = (offset = 0) => peek(offset) === '\\' && peek(offset + 1) !== undefined && !isNewline(peek(offset + 1))
  const startsIdent = (offset = 0) => {
    const c = peek(offset)
    if (c === '-') return isNameStart(peek(offset + 1)) || peek(offset + 1) === '-' || validEscape(offset + 1)
    return isNameStart(c) || validEscape(offset)
  }
  const startsNumber = (offset = 0) => {
    const c = peek(offset)
    if (c === '+' || c === '-') return isDigit(peek(offset + 1)) || (peek(offset + 1) === '.' && isDigit(peek(offset + 2)))
    if (c === '.') return isDigit(peek(offset + 1))
    return isDigit(c)
  }
  // After the backslash.
  const escape = (): string => {
    const c = peek()
    if (c === undefined) return '\ufffd'
    if (isHex(c)) {
      let hex = ''
      while (hex.length < 6 && isHex(peek())) hex += text[at++]
      if (peek() === '\r' && peek(1) === '\n') at += 2
      else if (isWhitespace(peek())) at++
      const code = parseInt(hex, 16)
      return code === 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff) ? '\ufffd' : String.fromCodePoint(code)
    }
    const code = text.codePointAt(at)!
    at += code > 0xffff ? 2 : 1
    return String.fromCodePoint(code)
  }
  const name = (): string => {
    let result = ''
    for (;;) {
      if (isName(peek())) result += text[at++]
      else if (validEscape()) {
        at++
        result += escape()
      } else return result
    }
  }
  const push = (kind: CssTokenKind, start: number, value = '', negative?: boolean) =>
    tokens.push({ kind, value, start, end: at, ...(negative === undefined ? {} : { negative }) })

  const string = (start: number, quote: string) => {
    let value = ''
    for (;;) {
      const c = peek()
      if (c === undefined || c === quote) {
        if (c !== undefined) at++
        return push('string', start, value)
      }
      if (isNewline(c)) return push('bad-string', start, value)
      at++
      if (c !== '\\') value += c
      else if (peek() === undefined) continue
      else if (isNewline(peek())) at += peek() === '\r' && peek(1) === '\n' ? 2 : 1
      else value += escape()
    }
  }
  const badUrlRest = (start: number) => {
    for (;;) {
      const c = peek()
      if (c === undefined) return push('bad-url', start)
      if (c === ')') {
        at++
        return push('bad-url', start)
      }
      if (validEscape()) {
        at++
        escape()
      } else at++
    }
  }
  const url = (start: number) => {
    while (isWhitespace(peek())) at++
    let value = ''
    for (;;) {
      const c = peek()
      if (c === undefined) return push('url', start, value)
      if (c === ')') {
        at++
        return push('url', start, value)
      }
      if (isWhitespace(c)) {
        while (isWhitespace(peek())) at++
        if (peek() === undefined || peek() === ')') continue
        return badUrlRest(start)
      }
      if (c === '"' || c === "'" || c === '(' || isNonPrintable(c)) return badUrlRest(start)
      if (c === '\\') {
        if (!validEscape()) return badUrlRest(start)
        at++
        value += escape()
        continue
      }
      value += c
      at++
    }
  }
  const identLike = (start: number) => {
    const read = name()
    if (read.toLowerCase() === 'url' && peek() === '(') {
      at++
      while (isWhitespace(peek()) && isWhitespace(peek(1))) at++
      const next = isWhitespace(peek()) ? peek(1) : peek()
      if (next === '"' || next === "'") return push('function', start, read)
      return url(start)
    }
    if (peek() === '(') {
      at++
      return push('function', start, read)
    }
    push('ident', start, read)
  }
  const numeric = (start: number) => {
    const negative = peek() === '-'
    if (peek() === '+' || peek() === '-') at++
    while (isDigit(peek())) at++
    if (peek() === '.' && isDigit(peek(1))) {
      at++
      while (isDigit(peek())) at++
    }
    if ((peek() === 'e' || peek() === 'E') && (isDigit(peek(1)) || ((peek(1) === '+' || peek(1) === '-') && isDigit(peek(2))))) {
      at += 2
      while (isDigit(peek())) at++
    }
    if (startsIdent()) return push('dimension', start, name(), negative)
    if (peek() === '%') {
      at++
      return push('percentage', start, '%', negative)
    }
    push('number', start, '', negative)
  }

  while (at < text.length) {
    const start = at
    const c = text[at]
    if (c === '/' && peek(1) === '*') {
      const close = text.indexOf('*/', at + 2)
      at = close < 0 ? text.length : close + 2
      push('comment', start)
    } else if (isWhitespace(c)) {
      while (isWhitespace(peek())) at++
      push('whitespace', start)
    } else if (c === '"' || c === "'") {
      at++
      string(start, c)
    } else if (c === '#' && (isName(peek(1)) || validEscape(1))) {
      at++
      push('hash', start, name())
    } else if ('()[]{},:;'.includes(c)) {
      at++
      push(c as CssTokenKind, start)
    } else if ((c === '+' || c === '-' || c === '.') && startsNumber()) {
      numeric(start)
    } else if (isDigit(c)) {
      numeric(start)
    } else if (c === '-' && startsIdent()) {
      identLike(start)
    } else if (c === '@' && startsIdent(1)) {
      at++
      push('at-keyword', start, name())
    } else if (isNameStart(c) || validEscape()) {
      identLike(start)
    } else {
      const code = text.codePointAt(at)!
      at += code > 0xffff ? 2 : 1
      push('delim', start, String.fromCodePoint(code))
    }
  }
  return tokens
}
