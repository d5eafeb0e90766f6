// What the centre form checks and derives: the field rules, the postal code as a number, the
// currency of a country and its display line.
import type { FormItemRule } from 'element-plus'
import { countries, type Currency } from '../../core/centre/countries'

export const REFUSED = 'Please fill in all required fields correctly'
export const SUBMITTED = 'Form submitted successfully'

export interface CentreFormModel {
  centre_name: string
  centre_address_one: string
  centre_address_two: string
  centre_city: string
  centre_postal_code: number | string | null
  centre_state: string
  centre_country: string
  [column: string]: unknown
}

export function emptyCentreForm(): CentreFormModel {
  return {
    centre_name: '',
    centre_address_one: '',
    centre_address_two: '',
    centre_city: '',
    centre_postal_code: null,
    centre_state: '',
    centre_country: '',
  }
}

// The fields that carry checks; Reset empties these and keeps the rest.
export const CHECKED_FIELDS = [
  'centre_name',
  'centre_address_one',
  'centre_city',
  'centre_postal_code',
  'centre_state',
  'centre_country',
] as const

const onBlur = 'blur' as const
const required = (message: string, trigger: 'blur' | 'change' = onBlur): FormItemRule => ({ required: true, message, trigger })

// Nothing is trimmed: a text of blanks counts as entered.
export const centreRules: Record<(typeof CHECKED_FIELDS)[number], FormItemRule[]> = {
  centre_name: [
    required('Please enter centre name'),
    { min: 2, max: 100, message: 'Length should be 2 to 100 characters', trigger: onBlur },
  ],
  centre_address_one: [required('Please enter address line 1')],
  centre_city: [required('Please enter city')],
  // A plain required rule would type-check the value as text and refuse every number.
  centre_postal_code: [
    {
      required: true,
      validator: (_rule, value, callback) =>
        value === null || value === undefined || value === '' ? callback(new Error('Please enter postal code')) : callback(),
      trigger: onBlur,
    },
    { type: 'number', message: 'Postal code must be a number', trigger: onBlur },
  ],
  centre_state: [required('Please enter state')],
  // A stored code outside the list carries no currency: it is no choice either.
  centre_country: [
    {
      required: true,
      validator: (_rule, value, callback) =>
        currencyOf(value) ? callback() : callback(new Error('Please select a country')),
      trigger: 'change',
    },
  ],
}

// The postal code is kept as the decimal number its text begins with (leading blanks skipped);
// a text that starts with no number stays as typed, for the number check to refuse.
export function readPostalCode(text: unknown): number | string | null {
  if (typeof text !== 'string') return typeof text === 'number' ? text : null
  const number = Number.parseFloat(text)
  return Number.isFinite(number) ? number : text
}

export function currencyOf(countryCode: unknown): Currency | null {
  const country = countries.find((entry) => entry.code === countryCode)
  return country && country.currencies.length > 0 ? country.currencies[0] : null
}

export function currencyLine(currency: Currency | null): string {
  return currency ? `${currency.symbol} ${currency.code} - ${currency.name}` : ''
}
