// A unit chosen from the list is its id; a typed name is found in the list or created.
import { createOrGetUnit, type Unit } from '../../unitsMixin'

export type UnitValue = number | string | null | undefined

export interface UnitChoice {
  unitid: UnitValue
  // The unit that had to be created (or found) in the database and was not in the list.
  added: Unit | null
}

export async function resolveUnitChoice(value: UnitValue, units: Unit[]): Promise<UnitChoice> {
  if (typeof value === 'number' || value === null || value === undefined) return { unitid: value ?? '', added: null }
  const typed = value.trim()
  if (typed === '') return { unitid: '', added: null }
  const known = units.find(
    (unit) => String(unit.unitid) === typed || String(unit.unitname ?? '').trim().toLowerCase() === typed.toLowerCase(),
  )
  if (known) return { unitid: known.unitid, added: null }
  const unit = (await createOrGetUnit(typed)) as Unit | null
  // Not resolved: the chooser keeps the typed text.
  if (!unit) return { unitid: value, added: null }
  const listed = units.some((entry) => Number(entry.unitid) === Number(unit.unitid))
  return { unitid: unit.unitid, added: listed ? null : unit }
}
