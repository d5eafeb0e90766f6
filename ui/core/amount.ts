// The one reader of money typed into a box (fees, shares, payments), with its two rules side by
// side: `leadingAmount`, the decimal rule of catalogue prices, and `leadingWholeAmount`, the
// whole-number rule of case money. Both read the leading number of the text ("12abc" is 12).
// Commas between digit groups belong to the number, as the pages show amounts ("1,250",
// "1,50,000", "1,250.50"); any other comma ends it ("1,2" is 1). Text without a leading number
// (an emptied box, letters, "Rs. 500") is no amount, so it never reaches a number column.

// Groups of two or three digits, the last of three: Indian and Western grouping alike.
const GROUPED = /^\s*[+-]?\d{1,3}(?:,\d{2,3})*,\d{3}(?!\d)/
const WHOLE = /^\s*[+-]?\d+/

// The text with the commas of a leading grouped number taken out (result counts read it too).
export function ungrouped(text: string): string {
  const grouped = GROUPED.exec(text)?.[0]
  return grouped === undefined ? text : grouped.replaceAll(',', '') + text.slice(grouped.length)
}

export function leadingAmount(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  const amount = Number.parseFloat(ungrouped(String(value ?? '')).trim())
  return Number.isFinite(amount) ? amount : null
}

// A stored amount that is missing counts as 0; typed text must hold a number.
export function requiredAmount(value: unknown, what: string): number {
  if (value === null || value === undefined) return 0
  const amount = leadingAmount(value)
  if (amount === null) throw new Error(`${what} must be a number`)
  return amount
}

// The whole-number rule of case money: an optional sign and the leading digits ("1,250.50" is
// 1250, "12.9" is 12, "1e3" is 1). No leading digits is NaN, so callers decide what an
// unreadable box means.
export function leadingWholeAmount(value: unknown): number {
  if (typeof value === 'number') return Number.isFinite(value) ? Math.trunc(value) : Number.NaN
  const found = WHOLE.exec(ungrouped(String(value ?? '')))
  return found ? Number(found[0]) : Number.NaN
}

// Money in paise: a sum of decimal amounts carries the float's noise (9.8 + 9.8 + 0.0 may be
// 19.599999999999994), so an amount a page computes and shows is rounded to two decimals
// (-0 made 0); stored values are never rounded. What is no number is 0.
export function roundMoney(value: number): number {
  return Number.isFinite(value) ? Math.round(value * 100) / 100 + 0 : 0
}
