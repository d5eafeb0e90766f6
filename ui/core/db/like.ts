// A LIKE pattern from typed text: the text's own "\", "%" and "_" match only themselves.
// Statements use it with ESCAPE '\'.
export function likePattern(text: unknown, { prefix = '', suffix = '' }: { prefix?: string; suffix?: string } = {}): string {
  return `${prefix}${String(text ?? '').replace(/[\\%_]/g, (c) => `\\${c}`)}${suffix}`
}

export const LIKE_ESCAPE = "ESCAPE '\\'"
