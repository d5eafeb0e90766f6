// Flag columns hold 1/0 from the catalogue steps and true/false from the pages.
export function isFlagSet(value: unknown): boolean {
  if (value === true || value === 1) return true
  const text = String(value ?? '').trim().toLowerCase()
  return text === '1' || text === 'true'
}
