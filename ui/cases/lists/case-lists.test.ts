import { describe, expect, it } from 'vitest'
import {
  caseCounts, filterCases, filterOutsourceCases, investigations, outsourceCounts, outsourceDue, patientDetails, referrerLabel,
  registrationFilter, statusBadge, totalCollections,
} from './case-lists'

const rows = [
  { case_id: 104, status: 0, first_name: 'Ravi', last_name: 'Kumar', ref_first_name: 'Asha', paid: 500 },
  { case_id: 1040, status: 300, first_name: 'Meena', last_name: 'Sharma', ref_first_name: 'Bimal', paid: '200.5' },
  { case_id: 2104, status: 'cancelled', first_name: 'Omar', last_name: null, ref_first_name: null, paid: 0 },
  { case_id: 7, status: -50, first_name: 'Lata', last_name: 'Iyer', ref_first_name: 'Chitra', paid: 'x' },
  { case_id: 8, status: 'no due', first_name: 'Anil', last_name: 'Bose', ref_first_name: '', paid: null },
]

describe('the case list', () => {
  it('counts every row badged "No Due" (a negative due too) under that pill, and sums what was paid', () => {
    expect(caseCounts(rows)).toEqual({ all: 5, nodue: 3, due: 1, cancelled: 1 })
    expect(totalCollections(rows)).toBe(700.5)
    expect(rows.map(statusBadge)).toEqual(['nodue', 'due', 'cancelled', 'nodue', 'nodue'])
    const counts = caseCounts(rows)
    expect(counts.nodue + counts.due + counts.cancelled, 'the pills add up to "All"').toBe(counts.all)
  })

  it.each([
    ['all', '104', [104, 1040, 2104]],
    ['all', 'SHAR', [1040]],
    ['all', 'CHIT', [7]],
    ['all', 'ravi kumar', [104]],
    ['due', '', [1040]],
    ['nodue', '', [104, 7, 8]],
    ['cancelled', '', [2104]],
    ['all', '   ', [104, 1040, 2104, 7, 8]],
  ] as const)('status %s with quick search "%s"', (status, search, ids) => {
    expect(filterCases(rows, status, search).map((row) => row.case_id)).toEqual(ids)
  })

  it.each([
    ['1042', 1042],
    [' 17 ', 17],
    ['abc', null],
    ['12a', null],
    ['', null],
  ])('registration "%s" filters by %s', (typed, id) => expect(registrationFilter(typed)).toBe(id))

  it('labels referrers and patient details', () => {
    expect(referrerLabel({ referrer_id: 3, ref_title: '', ref_first_name: 'Asha', ref_last_name: 'Rao', degree: 'MD' })).toBe('ID-3: Dr. Asha Rao (MD)')
    expect(referrerLabel({ referrer_id: 4, ref_title: 'Prof.', ref_first_name: 'Bimal', ref_last_name: null, degree: '' })).toBe('ID-4: Prof. Bimal')
    expect(patientDetails({ years: 35, sex: 'Male' })).toBe('35 Y • Male')
    expect(patientDetails({ years: 0, sex: 'Female' })).toBe('Female')
    expect(patientDetails({ years: null, sex: '' })).toBe('')
  })
})

describe('the outsourced list', () => {
  const outsourced = [
    { case_id: 1, total_rate: 500, total_paid: 200, total_discount: 50, first_name: 'Ravi', ref_first_name: 'Asha', rate_names: 'Thyroid, Vitamin D' },
    { case_id: 2, total_rate: 300, total_paid: 250, total_discount: 100, first_name: 'Meena', ref_first_name: null, rate_names: 'Biopsy' },
    { case_id: 3, total_rate: '120.5', total_paid: null, total_discount: null, first_name: 'Omar', ref_first_name: 'Bimal', rate_names: 'HbA1c' },
  ]
  it('takes the due as total less paid and discount, never below 0', () => {
    expect(outsourced.map(outsourceDue)).toEqual([250, 0, 120.5])
    expect(outsourceCounts(outsourced)).toEqual({ all: 3, nodue: 1, due: 2 })
    expect(filterOutsourceCases(outsourced, 'due', 'vitamin').map((row) => row.case_id)).toEqual([1])
    expect(filterOutsourceCases(outsourced, 'nodue', '').map((row) => row.case_id)).toEqual([2])
  })

  it.each([
    ['Thyroid, Vitamin D', ['Thyroid', 'Vitamin D']],
    ['Culture, Sensitivity, Biopsy', ['Culture', 'Sensitivity', 'Biopsy']],
    [' , Biopsy,,', ['Biopsy']],
    [null, []],
  ])('"%s" splits into pills', (names, pills) => expect(investigations(names)).toEqual(pills))
})
