import { describe, expect, it } from 'vitest'
import { ruleMessages } from '../../core/testing/rule-messages'
import { countries } from '../../core/centre/countries'
import { centreRules, currencyLine, currencyOf, readPostalCode } from './centre-form'

const symbolOf = (code: string) => currencyOf(code)?.symbol

describe('the country list', () => {
  it('holds 166 countries with unique codes and names, each with one complete currency', () => {
    expect(countries).toHaveLength(166)
    expect(new Set(countries.map((c) => c.code)).size).toBe(166)
    expect(new Set(countries.map((c) => c.name)).size).toBe(166)
    for (const country of countries) {
      expect(country.code, country.name).toMatch(/^[A-Z]{2}$/)
      expect(country.currencies, country.name).toHaveLength(1)
      const [currency] = country.currencies
      expect(currency.code, country.name).toMatch(/^[A-Z]{3}$/)
      expect(currency.name.length, country.name).toBeGreaterThan(0)
      expect(currency.symbol.length, country.name).toBeGreaterThan(0)
    }
  })

  it('begins with the 46 leading countries, then runs from Afghanistan to Zimbabwe', () => {
    expect(countries.slice(0, 46).map((c) => c.code).join(' ')).toBe(
      'US CN DE IN JP GB FR BR IT CA MX RU AU KR ES ID TR NL SA CH AE AR AT BE CL CO CZ DK EG FI GR HK HU IE IL MY NO NZ PE PH PL PT SE SG TH ZA',
    )
    expect(countries[46].name).toBe('Afghanistan')
    expect(countries[165].name).toBe('Zimbabwe')
  })

  it.each([
    ['DK', 'kr.'],
    ['NO', 'kr'],
    ['SE', 'kr'],
    ['IS', 'kr'],
    ['IN', '₹'],
    ['CH', 'CHF'],
    ['PE', 'S/.'],
    ['BH', '.د.ب'],
  ])('%s has the symbol %j', (code, symbol) => {
    expect(symbolOf(code)).toBe(symbol)
  })

  it('gives every euro country the symbol €', () => {
    const euro = countries.filter((c) => c.currencies[0].code === 'EUR')
    expect(euro.map((c) => c.code).sort().join(' ')).toBe(
      'AT BE CY DE EE ES FI FR GR HR IE IT LT LU LV MT NL PT SI SK SM',
    )
    for (const country of euro) expect(country.currencies[0].symbol, country.name).toBe('€')
  })

  it('shows the currency line of a known country and nothing for an unknown code', () => {
    expect(currencyLine(currencyOf('IN'))).toBe('₹ INR - Indian Rupee')
    expect(currencyLine(currencyOf('DK'))).toBe('kr. DKK - Danish Krone')
    for (const code of ['XX', '', null, 'in', 'India']) expect(currencyOf(code), String(code)).toBeNull()
    expect(currencyLine(null)).toBe('')
  })
})

const postalMessages = (value: unknown) => ruleMessages({ centre_postal_code: centreRules.centre_postal_code }, { centre_postal_code: value }, true)

describe('the postal code', () => {
  it.each([
    ['0110 22', 110, []],
    [' 560001', 560001, []],
    ['12.5a', 12.5, []],
    ['0', 0, []],
    ['abc', 'abc', ['Postal code must be a number']],
    ['Infinity', 'Infinity', ['Postal code must be a number']],
    ['   ', '   ', ['Postal code must be a number']],
    ['', '', ['Please enter postal code']],
  ])('%j is kept as %j and gives %j', async (text, kept, messages) => {
    expect(readPostalCode(text)).toBe(kept)
    expect(await postalMessages(readPostalCode(text))).toEqual(messages)
  })

  it('takes a stored number as it is and anything else as empty', () => {
    expect(readPostalCode(110)).toBe(110)
    expect(readPostalCode(null)).toBeNull()
    expect(readPostalCode(undefined)).toBeNull()
  })
})

describe('the centre checks', () => {
  const name = (value: string) => ruleMessages({ centre_name: centreRules.centre_name }, { centre_name: value }, true)

  it.each([
    [1, ['Length should be 2 to 100 characters']],
    [2, []],
    [100, []],
    [101, ['Length should be 2 to 100 characters']],
  ])('a centre name of %i characters gives %j', async (length, messages) => {
    expect(await name('x'.repeat(length))).toEqual(messages)
  })

  it('counts blanks as entered and an empty field as missing, field by field', async () => {
    expect(await name('  ')).toEqual([])
    const empty = { centre_name: '', centre_address_one: '', centre_city: '', centre_postal_code: null, centre_state: '', centre_country: '' }
    expect(await ruleMessages(centreRules, empty, true)).toEqual([
      'Please enter centre name',
      'Please enter address line 1',
      'Please enter city',
      'Please enter postal code',
      'Please enter state',
      'Please select a country',
    ])
  })
})
