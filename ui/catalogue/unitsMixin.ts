// The units method set: the unit list and finding a unit by its name, adding it when missing.
import { dbExecute, dbSelect } from '../core/db'
import type { UnitTableRow } from '../core/db/tables'

export type Unit = UnitTableRow

export async function getUnitsTableData(): Promise<Unit[]> {
  try {
    return await dbSelect<Unit>('SELECT * FROM units ORDER BY unitname')
  } catch (error) {
    console.error('Error accessing database:', error)
    return []
  }
}

const UNIT_BY_NAME = 'SELECT * FROM units WHERE LOWER(TRIM(unitname)) = LOWER(?)'

// Names match trimmed and without regard to (ASCII) letter case, as the engine's LOWER folds.
export async function createOrGetUnit(name?: unknown): Promise<Unit | null> {
  const trimmed = String(name ?? '').trim()
  if (trimmed === '') return null
  try {
    const [found] = await dbSelect<Unit>(`${UNIT_BY_NAME} LIMIT 1`, [trimmed])
    if (found) return found
    await dbExecute('INSERT INTO units (unitname) VALUES (?)', [trimmed])
    const [created] = await dbSelect<Unit>(`${UNIT_BY_NAME} ORDER BY unitid DESC LIMIT 1`, [trimmed])
    return created ?? null
  } catch (error) {
    console.error('Error creating unit:', error)
    return null
  }
}

export const unitsMixin = { getUnitsTableData, createOrGetUnit }
