// The case a page of one case shows: the store's, kept in the settings so that a reload of
// the page finds it again; after a reload, the stored one.
import { settingsStore } from '../../core/services/settings-store'
import { useStore } from '../../core/store'

export const STORED_CASE_KEY = 'storedCaseID'
export const NO_CASE_TEXT = 'No case ID found. Please select a case first.'

export async function caseInHand(): Promise<number> {
  const store = useStore()
  const inStore = Number(store.getCaseID) || 0
  if (inStore > 0) {
    await settingsStore.set(STORED_CASE_KEY, inStore)
    await settingsStore.save()
    return inStore
  }
  const stored = Number(await settingsStore.get(STORED_CASE_KEY)) || 0
  if (stored > 0) store.setCaseID(stored)
  return stored
}
