// Opening a case from a list or widget: its bill, its modification, or a fresh registration
// (no old patient, no modification, no case in hand, an open New Case form told to clear).
import type { Router } from 'vue-router'
import { useStore } from '../core/store'
import { eventBus } from '../core/services/event-bus'

export function openCaseBill(router: Router, caseId: unknown): void {
  useStore().setCaseID(Number(caseId))
  void router.push('/CaseBill')
}

export function openCaseModification(router: Router, caseId: unknown): void {
  const store = useStore()
  store.setCaseID(Number(caseId))
  store.setModifyCase(true)
  void router.push('/NewCase')
}

export function startNewCase(router: Router): void {
  const store = useStore()
  store.setAddNewCaseOldPatient(false)
  store.setModifyCase(false)
  store.resetCaseData()
  eventBus.emit('reset-new-case')
  void router.push('/NewCase')
}
