import { describe, expect, it } from 'vitest'
import { leadingAmount, leadingWholeAmount, requiredAmount } from './amount'

describe('the amount typed into a money box', () => {
  it.each([
    ['grouped thousands', '1,250', 1250],
    ['Indian grouping', '1,50,000', 150000],
    ['Western grouping', '1,500,000', 1500000],
    ['grouped with decimals', '1,250.50', 1250.5],
    ['grouped, then letters', '1,499abc', 1499],
    ['grouped and negative', '-1,250', -1250],
    ['plain, blanks around', ' 450 ', 450],
    ['plain decimal', '99.75', 99.75],
    ['a leading point', '.5', 0.5],
    ['the leading number of text', '12abc', 12],
    ['a negative number', '-5', -5],
    ['a comma before a lone digit ends the number', '1,2', 1],
    ['a comma before two digits at the end ends the number', '1,25', 1],
    ['a fourth digit after the group ends it at the comma', '1,2345', 1],
    ['a broken group keeps the groups before it', '1,250,5', 1250],
    ['a comma after a long first group ends the number', '1234,567', 1234],
    ['an empty box', '', null],
    ['blanks only', '   ', null],
    ['letters', 'abc', null],
    ['a currency word first', 'Rs. 500', null],
    ['a comma first', ',250', null],
    ['a number', 125, 125],
    ['not a number', Number.NaN, null],
    ['infinity', Number.POSITIVE_INFINITY, null],
    ['nothing', null, null],
    ['undefined', undefined, null],
  ])('%s: %j reads %j', (_, value, amount) => {
    expect(leadingAmount(value)).toBe(amount)
  })

  it('a required amount refuses text without a number and takes a missing one as 0', () => {
    expect(requiredAmount('1,250', 'The fee')).toBe(1250)
    expect(requiredAmount(null, 'The fee')).toBe(0)
    expect(() => requiredAmount('abc', 'The fee')).toThrow('The fee must be a number')
  })
})

describe('the whole amount of case money typed into a box', () => {
  it.each([
    ['Indian grouping', '1,50,000', 150000],
    ['grouped with paise, cut to rupees', '1,250.50', 1250],
    ['grouped thousands', '1,250', 1250],
    ['a decimal, cut', '12.9', 12],
    ['the leading digits of text', '12x', 12],
    ['a negative amount with letters after it', ' -5x', -5],
    ['a plus sign', '+7', 7],
    ['an exponent is not read', '1e3', 1],
    ['a comma before a lone digit ends the number', '1,2', 1],
    ['a number, cut', -1.5, -1],
    ['a leading point has no digits', '.5', Number.NaN],
    ['an empty box', '', Number.NaN],
    ['letters', 'abc', Number.NaN],
    ['nothing', null, Number.NaN],
    ['infinity', Number.POSITIVE_INFINITY, Number.NaN],
  ])('%s: %j reads %d', (_, value, whole) => {
    expect(leadingWholeAmount(value)).toBe(whole)
  })
})
