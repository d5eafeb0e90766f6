// The sixteen global method sets, in their registration order. Each area owns its set; every
// component can call their methods (a component's own method of the same name wins).
import type { App } from 'vue'
import { commonMixin } from '../core/common/common'
import { centreMixin } from '../core/centre/centre'
import { usersMixin } from '../core/users/users'
import { unitsMixin } from '../catalogue/unitsMixin'
import { categoriesMixin } from '../catalogue/categoriesMixin'
import { testsMixin } from '../catalogue/testsMixin'
import { panelsMixin } from '../catalogue/panelsMixin'
import { ratesMixin } from '../catalogue/ratesMixin'
import { packagesMixin } from '../catalogue/packagesMixin'
import { referrersMixin } from '../patients/referrersMixin'
import { patientsMixin } from '../patients/patientsMixin'
import { casesMixin } from '../cases/casesMixin'
import { resultsMixin } from '../reports/resultsMixin'
import { signDoctorMixin } from '../reports/signDoctorMixin'
import { templatesMixin } from '../templates/templatesMixin'
import { usgXraySignatureMixin } from '../templates/usgXraySignatureMixin'

export type MethodSet = Record<string, (...args: any[]) => unknown>

export const globalMethodSets: Array<[name: string, set: MethodSet]> = [
  ['commonMixin', commonMixin],
  ['unitsMixin', unitsMixin],
  ['categoriesMixin', categoriesMixin],
  ['testsMixin', testsMixin],
  ['panelsMixin', panelsMixin],
  ['ratesMixin', ratesMixin],
  ['referrersMixin', referrersMixin],
  ['packagesMixin', packagesMixin],
  ['patientsMixin', patientsMixin],
  ['casesMixin', casesMixin],
  ['resultsMixin', resultsMixin],
  ['centreMixin', centreMixin],
  ['signDoctorMixin', signDoctorMixin],
  ['usersMixin', usersMixin],
  ['templatesMixin', templatesMixin],
  ['usgXraySignatureMixin', usgXraySignatureMixin],
]

// A method name defined by two sets would make one of them silently unreachable.
export function sharedMethodNames(sets: Array<[string, MethodSet]>): string[] {
  const owner = new Map<string, string>()
  const shared: string[] = []
  for (const [setName, set] of sets) {
    for (const method of Object.keys(set)) {
      const first = owner.get(method)
      if (first) shared.push(`${method} (${first}, ${setName})`)
      else owner.set(method, setName)
    }
  }
  return shared
}

// Global properties, not mixins: a mixin's methods are bound again on every component made
// (152 of them, kit components included), a global property is looked up only when called.
// Either way a component's own name wins.
export function registerMethodSets(app: App): void {
  const shared = sharedMethodNames(globalMethodSets)
  if (shared.length > 0) throw new Error(`Method sets share method names: ${shared.join(', ')}`)
  for (const [, set] of globalMethodSets) Object.assign(app.config.globalProperties, set)
}
