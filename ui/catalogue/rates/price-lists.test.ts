import { describe, expect, it } from 'vitest'
import { parseRateIds, sortLabRates } from './price-lists'

describe('the lab list order', () => {
  const row = (rateid: number, rate_test_name: string) => ({ rateid, rate_test_name })

  it.each([
    [
      'ids and names of the catalogue items lead; equal keys keep ascending rate id',
      [row(10, 'ESR'), row(11, 'CBC (Basic)'), row(340, 'CBC (New)'), row(341, 'Lipid Profile (New)'), row(342, 'Total Lipid'), row(345, 'Liver Function Test (New)')],
      [11, 340, 341, 345, 342, 10],
    ],
    ['a name wins over an id', [row(341, 'Lipid Profile (New)'), row(345, 'CBC (New)')], [345, 341]],
    ['names are trimmed and compared in lower case', [row(1, 'Zinc'), row(2, '  TOTAL LIPIDS '), row(3, 'urine R/E (basic)')], [3, 2, 1]],
    ['"total lipid" must begin the name', [row(1, 'Serum total lipid'), row(2, 'KFT (new)')], [2, 1]],
  ])('%s', (_, rows, order) => {
    expect(sortLabRates(rows).map((r) => r.rateid)).toEqual(order)
  })
})

describe('reading rate ids', () => {
  it.each([
    ['7, word, ,0', [7]],
    [' 3 ,4,-2, 5.5', [3, 4, 5.5]],
    ['', []],
  ])('rate ids of %j', (text, found) => {
    expect(parseRateIds(text)).toEqual(found)
  })
})
