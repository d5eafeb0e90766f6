// Money typed into a fee or share box: the leading number of the text ("12abc" is 12). Text
// without one (an emptied box, letters) is no amount, so it is never stored in a number column.
export function leadingAmount(value: unknown): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null
  const amount = Number.parseFloat(String(value ?? '').trim())
  return Number.isFinite(amount) ? amount : null
}

// A stored amount that is missing counts as 0; typed text must hold a number.
export function requiredAmount(value: unknown, what: string): number {
  if (value === null || value === undefined) return 0
  const amount = leadingAmount(value)
  if (amount === null) throw new Error(`${what} must be a number`)
  return amount
}
