// A LIKE pattern from typed text: the text's own "\", "%" and "_" match only themselves.
// Statements use it with ESCAPE '\'.
export function likePattern(text: unknown, { prefix = '', suffix = '' }: { prefix?: string; suffix?: string } = {}): string {
  return `${prefix}${String(text ?? '').replace(/[\\%_]/g, (c) => `\\${c}`)}${suffix}`
}

export const LIKE_ESCAPE = "ESCAPE '\\'"

// A typed name against a person's first or last name: the whole name, case ignored (A to Z),
// blanks around it dropped. Compared in NOCASE order, so the two NOCASE name indexes serve it.
// Spread into a condition builder: the condition, then its two bound values.
export function nameMatch(alias: string, typed: unknown): [condition: string, first: string, last: string] {
  const name = String(typed ?? '').trim()
  return [`(${alias}.first_name = ? COLLATE NOCASE OR ${alias}.last_name = ? COLLATE NOCASE)`, name, name]
}
