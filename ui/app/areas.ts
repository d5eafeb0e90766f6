// What the areas hand to core at start: core imports no area, so the app root passes in the
// parts of theirs that core's shared modules run.
import { useCaseFormMoney } from '../core/store'
import { allocate, storeSum, wholeAmount } from '../cases/money'

export function handAreasToCore(): void {
  useCaseFormMoney({ allocate, storeSum, wholeAmount })
}
