// Keys of the web view's local storage, with the readers' defaults.
export const STORAGE_KEYS = {
  centreCurrencySymbol: 'centreCurrencySymbol',
  lastBackup: 'lastBackup',
  activeLabId: 'active_lab_id',
} as const

export const DEFAULT_CURRENCY_SYMBOL = '₹'

function read(key: string): string | null {
  try {
    return globalThis.localStorage?.getItem(key) ?? null
  } catch {
    return null
  }
}

// The price-list scope: a decimal lab id, 1 when the key is missing, empty or not a number.
export function activeLabId(): number {
  const text = (read(STORAGE_KEYS.activeLabId) ?? '').trim()
  const id = /^\d+$/.test(text) ? Number(text) : NaN
  return Number.isFinite(id) && id > 0 ? id : 1
}

export function currencySymbol(): string {
  return read(STORAGE_KEYS.centreCurrencySymbol) || DEFAULT_CURRENCY_SYMBOL
}

// Written by the centre form and the dashboard; money pages read it when they open.
export function setCurrencySymbol(symbol: string): void {
  try {
    globalThis.localStorage?.setItem(STORAGE_KEYS.centreCurrencySymbol, symbol)
  } catch (error) {
    console.error('Error saving the currency symbol:', error)
  }
}
