import { describe, expect, it } from 'vitest'
import { chooseRanges, type RangeCandidate } from './reference-choice'

// [id, paramid, fits the age (1, 0 or null for a missing bound), gender rank]
type Candidate = [id: number, paramid: number, fits: number | null, gender: number]
const candidates = (list: Candidate[]): RangeCandidate[] =>
  list.map(([numeric_range_id, paramid, fits_age, gender_rank]) => ({ numeric_range_id, paramid, fits_age, gender_rank }))
const chosenIds = (list: Candidate[]) => Object.fromEntries([...chooseRanges(candidates(list))].map(([paramid, range]) => [paramid, range.numeric_range_id]))

describe('choosing the reference range', () => {
  it.each<[string, Candidate[], Record<string, number>]>([
    ['the own sex before a lower-id Any of the same band', [[1, 7, 1, 1], [2, 7, 1, 0]], { 7: 2 }],
    ['of two fitting ranges of one rank the lower id', [[5, 7, 1, 0], [3, 7, 1, 0]], { 7: 3 }],
    ['a fitting Any before an own-sex range outside the age', [[1, 7, 0, 0], [2, 7, 1, 1]], { 7: 2 }],
    ['a fitting range of another gender does not count as fitting', [[1, 7, 1, 2], [2, 7, 0, 1]], { 7: 2 }],
    ['nothing fits: the own sex, then Any, then others, whatever the age', [[1, 7, 0, 2], [2, 7, 0, 1], [3, 7, 0, 0]], { 7: 3 }],
    ['nothing fits and only other genders: the lowest id', [[4, 7, 1, 2], [2, 7, 0, 2]], { 7: 2 }],
    ['a missing bound never fits, so a range outside the age wins by rank', [[1, 7, null, 0], [2, 7, 1, 0]], { 7: 2 }],
    ['a missing bound is still a fallback', [[1, 7, null, 1], [2, 7, 0, 2]], { 7: 1 }],
    ['each parameter is chosen on its own', [[1, 7, 0, 0], [2, 8, 1, 1], [3, 7, 1, 1], [4, 8, 1, 0]], { 7: 3, 8: 4 }],
  ])('%s', (_name, list, expected) => {
    expect(chosenIds(list)).toEqual(expected)
  })

  it('a parameter without candidates is absent', () => {
    expect(chooseRanges([])).toEqual(new Map())
  })
})
