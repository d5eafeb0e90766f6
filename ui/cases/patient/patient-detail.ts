// The patient detail page's rules: the patient in hand kept across restarts, and the status
// tag of a case row.
import type { Row } from '../../core/db'
import { amountText, moneyText } from '../../core/lists/list-kit'
import { settingsStore } from '../../core/services/settings-store'
import type { useStore } from '../../core/store'

export const STORED_PATIENT_KEY = 'storedPatientID'

const held = (value: unknown) => value !== null && value !== undefined && value !== '' && Number(value) !== 0

// The store's patient is written to the settings; without one, the kept one comes back.
export async function settlePatientId(store: ReturnType<typeof useStore>): Promise<number> {
  try {
    if (held(store.patientId)) {
      await settingsStore.set(STORED_PATIENT_KEY, store.patientId)
      await settingsStore.save()
    } else {
      const kept = await settingsStore.get(STORED_PATIENT_KEY)
      if (held(kept)) store.setPatientID(Number(kept))
    }
  } catch (error) {
    console.error('Could not settle the patient id:', error)
  }
  return Number(store.patientId) || 0
}

export interface StatusTag {
  text: string
  type: 'primary' | 'success' | 'info'
}

// A cancelled case shows as such: its refunds zeroed the money rows, so its due would read
// as the full price.
export function caseStatusTag(row: Row, symbol: string): StatusTag {
  if (row.case_status === 'cancelled') return { text: 'Cancelled', type: 'info' }
  const due = Number(row.status) || 0
  return due > 0 ? { text: `Due ${moneyText(symbol, due)}`, type: 'primary' } : { text: 'No Due', type: 'success' }
}

export const money = (value: unknown) => (value === null || value === undefined || value === '' ? '' : amountText(value))
