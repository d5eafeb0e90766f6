import { describe, expect, it } from 'vitest'
import { globalMethodSets, sharedMethodNames } from './method-sets'

describe('global method sets', () => {
  it('registers the sixteen sets in order, with no method name in two of them', () => {
    expect(globalMethodSets.map(([name]) => name)).toEqual([
      'commonMixin', 'unitsMixin', 'categoriesMixin', 'testsMixin', 'panelsMixin', 'ratesMixin', 'referrersMixin',
      'packagesMixin', 'patientsMixin', 'casesMixin', 'resultsMixin', 'centreMixin', 'signDoctorMixin', 'usersMixin',
      'templatesMixin', 'usgXraySignatureMixin',
    ])
    expect(sharedMethodNames(globalMethodSets)).toEqual([])
  })

  it('names a method that two sets define', () => {
    const f = () => undefined
    expect(sharedMethodNames([['a', { getCentre: f, x: f }], ['b', { getCentre: f }]])).toEqual(['getCentre (a, b)'])
  })
})
