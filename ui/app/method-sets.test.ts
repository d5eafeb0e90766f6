import { describe, expect, it } from 'vitest'
import { createApp, defineComponent, h } from 'vue'
import { getCentre } from '../core/centre/centre'
import { globalMethodSets, registerMethodSets, sharedMethodNames } from './method-sets'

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

  it("lets every component call a set's method, its own method of that name first", () => {
    const seen: string[] = []
    for (const own of [false, true]) {
      const app = createApp(
        defineComponent({
          methods: own ? { getCentre: () => 'own' } : {},
          render() {
            const method = (this as unknown as { getCentre: () => string }).getCentre
            seen.push((method as unknown) === getCentre ? 'set' : method())
            return h('i')
          },
        }),
      )
      registerMethodSets(app)
      app.mount(document.createElement('div'))
      app.unmount()
    }
    expect(seen).toEqual(['set', 'own'])
  })
})
