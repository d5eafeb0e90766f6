// Opening a case from a list or widget: its bill, its modification, or a fresh registration.
import type { Router } from 'vue-router'
import { useStore } from '../core/store'

export function openCaseBill(router: Router, caseId: unknown): void {
  useStore().setCaseID(Number(caseId))
  void router.push('/CaseBill')
}

// The store's own action sets the whole mode: an existing-patient flag left by an earlier
// "Add Case" would otherwise open a new case for that patient instead.
export function openCaseModification(router: Router, caseId: unknown): void {
  useStore().openCaseModification(Number(caseId))
  void router.push('/NewCase')
}

export function startNewCase(router: Router): void {
  useStore().openNewCase()
  void router.push('/NewCase')
}
