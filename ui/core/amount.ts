// The one reader of money typed into a box (fees, shares, payments): the leading number of the
// text, "12abc" being 12. Commas between digit groups belong to the number, as the pages show
// amounts ("1,250", "1,50,000", "1,250.50"); any other comma ends it ("1,2" is 1). Text without a
// leading number (an emptied box, letters, "Rs. 500") is no amount, so it never reaches a number column.

// Groups of two or three digits, the last of three: Indian and Western grouping alike.
const GROUPED = /^\s*[+-]?\d{1,3}(?:,\d{2,3})*,\d{3}(?!\d)/

export function leadingAmount(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  const text = String(value ?? '')
  const grouped = GROUPED.exec(text)?.[0]
  const plain = grouped === undefined ? text : grouped.replaceAll(',', '') + text.slice(grouped.length)
  const amount = Number.parseFloat(plain.trim())
  return Number.isFinite(amount) ? amount : null
}

// A stored amount that is missing counts as 0; typed text must hold a number.
export function requiredAmount(value: unknown, what: string): number {
  if (value === null || value === undefined) return 0
  const amount = leadingAmount(value)
  if (amount === null) throw new Error(`${what} must be a number`)
  return amount
}

// The whole-number rule of case money: the leading amount cut to its integer part ("1,250.50" is
// 1250, "12.9" is 12). No leading number is NaN, so callers decide what an unreadable box means.
export function leadingWholeAmount(value: unknown): number {
  const amount = leadingAmount(value)
  return amount === null ? Number.NaN : Math.trunc(amount)
}
