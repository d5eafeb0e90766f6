import { describe, expect, it } from 'vitest'
import { getCalculatedHighLow, readLeadingNumber, readWholeNumber } from './flags'

describe('number readings', () => {
  it.each([
    [' 12.5 ', 12.5, 12.5],
    ['.5', 0.5, 0.5],
    ['-3', -3, -3],
    ['1e3', 1000, 1000],
    ['12.5 mg', NaN, 12.5],
    ['1,200', NaN, 1],
    ['abc', NaN, NaN],
    ['', NaN, NaN],
    ['Infinity', NaN, NaN],
    ['0x10', NaN, 0],
  ])('%j: whole %s, leading %s', (text, whole, leading) => {
    expect(readWholeNumber(text)).toBe(whole)
    expect(readLeadingNumber(text)).toBe(leading)
  })
})

describe('flag of a value against a reference text', () => {
  it.each([
    ['64.5 (G2)', '≥ 90', 'L'],
    ['95 (G1)', '≥ 90', ''],
    ['N/A (TG>400)', '< 100', ''],
    ['12.5', '< 2', 'H'],
    ['5', '< 5', ''],
    ['5', '<= 4', 'H'],
    ['9', '>= 10', 'L'],
    ['10', '> 10', ''],
    ['7', '8 - 12', 'L'],
    ['13', '8 - 12', 'H'],
    ['10', '8--12', ''],
    ['140', '70 - 110 mg/dL', 'H'],
    ['1.4', '0.8 - 1.2 ratio', 'H'],
    ['95', 'Normal: 70 - 110', ''],
    ['3', '1 - 2\r\n5 - 9', 'H'],
    ['5', '0 - 0', ''],
    ['5', 'negative', ''],
    ['', '8 - 12', ''],
    ['abc', '8 - 12', ''],
    ['5', '', ''],
    ['35', '< 30 mg/g', 'H'],
  ])('%j against %j → %j', (value, reference, flag) => {
    expect(getCalculatedHighLow({ value, reference })).toBe(flag)
  })
})
