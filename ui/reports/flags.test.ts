import { describe, expect, it } from 'vitest'
import { getCalculatedHighLow, getHighLow, isAbnormalFlag, readLeadingNumber, readWholeNumber, referenceText, type ReferenceRecord } from './flags'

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
    ['12,000', '4000 - 11000', 'H'],
    ['1,00,000', '1,50,000 - 4,50,000', 'L'],
    ['2,00,000', '1,50,000 - 4,50,000', ''],
    ['4,60,000', '< 4,50,000', 'H'],
  ])('%j against %j → %j', (value, reference, flag) => {
    expect(getCalculatedHighLow({ value, reference })).toBe(flag)
  })
})

describe('flag of a parameter row', () => {
  const range = (lower: unknown, upper: unknown, in_words = ''): ReferenceRecord => ({ lower_value: lower, upper_value: upper, in_words })
  const noRange = range(0, 0)
  it.each<[string, unknown, ReferenceRecord | undefined, string, string]>([
    ['below 4-11', '3.9', range(4, 11), '4 - 11', 'L'],
    ['on the lower bound', '4', range(4, 11), '4 - 11', ''],
    ['on the upper bound', '11', range(4, 11), '4 - 11', ''],
    ['above 4-11', '11.01', range(4, 11), '4 - 11', 'H'],
    ['blanks around a number', ' 12 ', range(4, 11), '4 - 11', 'H'],
    ['only an upper bound: high', '250', range('', 200), '', 'H'],
    ['only an upper bound never low', '-5', range(null, 200), '', ''],
    ['lower 0 with upper 5 flags -1', '-1', range(0, 5), '0 - 5', 'L'],
    ['lower 5 with upper 0 flags 7', '7', range(5, 0), '5 - 0', 'H'],
    ['one bound 0 and the other missing: the text decides', '7', range(0, null, '< 5'), '< 5', 'H'],
    ['bounds win over words', '150', range(100, 200, '< 120'), '< 120', ''],
    ['words < 200 mg/dL: 250', '250', range(0, 0, '< 200 mg/dL'), '< 200 mg/dL', 'H'],
    ['words < 200 mg/dL: 200', '200', range(0, 0, '< 200 mg/dL'), '< 200 mg/dL', ''],
    ['words on two lines', '25', range(0, 0, '10-20\nadult range'), '10-20\nadult range', 'H'],
    ['words ≥ 60', '45', range(0, 0, '≥ 60'), '≥ 60', 'L'],
    ['words ≤ stay unread', '45', range(0, 0, '≤ 30'), '≤ 30', ''],
    ['words without an operator', '500', range(0, 0, 'Desirable : < 200'), 'Desirable : < 200', ''],
    ['a negative first number in the text', '9', range(0, 0, '-5 - 5'), '-5 - 5', ''],
    ['Positive (+)', 'Positive (+)', noRange, '', 'H'],
    ['positive+ is no word', 'positive+', noRange, '', ''],
    ['Trace', 'Trace', noRange, '', 'H'],
    ['Nil', 'Nil', noRange, '', ''],
    ['1+ seen', '1+ seen', noRange, '', 'H'],
    ['Non reactive', 'Non reactive', noRange, '', ''],
    ['equal to the reference ignoring case', 'negative', range(0, 0, 'Negative'), 'Negative', ''],
    ['an abnormal word equal to the reference', 'positive', range(0, 0, 'Positive'), 'Positive', ''],
    ['a count in Western digit groups', '12,000', range(4000, 11000), '4000 - 11000', 'H'],
    ['a count in Indian digit groups', '1,20,000', range(150000, 450000), '150000 - 450000', 'L'],
    ['digit groups with decimals', '11,000.5', range(4000, 11000), '4000 - 11000', 'H'],
    ['digit groups inside the range', '1,50,000', range(150000, 450000), '150000 - 450000', ''],
    ['digit groups against words', '12,000', range(0, 0, '4000 - 11000'), '4000 - 11000', 'H'],
    ['a comma that groups no digits is no number', '1,2000', range(4000, 11000), '4000 - 11000', ''],
    ['digit groups with a word after them are no number', '12,000 cells', range(4000, 11000), '4000 - 11000', ''],
    ['no range: numbers get no flag', '999', undefined, '', ''],
    ['no range: Positive still flags', 'Positive', undefined, '', 'H'],
    ['an empty value', '', range(4, 11), '4 - 11', ''],
    ['an absent value', undefined, range(4, 11), '4 - 11', ''],
  ])('%s', (_name, value, record, text, flag) => {
    expect(getHighLow(value, record, text)).toBe(flag)
    expect(isAbnormalFlag(flag)).toBe(flag !== '')
  })

  it.each<[ReferenceRecord | '', string]>([
    [range(4.0, 11), '4 - 11'],
    [range(5, 0), '5 - 0'],
    [range(0, 0), ''],
    [range('', 200), ''],
    [range(null, 200), ''],
    [range(0.5, 1.25), '0.5 - 1.25'],
    [range(4, 11, '  '), '4 - 11'],
    [range(0, 0, 'Negative'), 'Negative'],
    ['', ''],
  ])('reference text of %j is %j', (record, text) => {
    expect(referenceText(record)).toBe(text)
  })
})
