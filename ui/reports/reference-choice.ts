// Which reference range of a parameter applies to the case's patient. The database states for
// each range whether the patient's age lies within its bounds and how its gender fits the
// patient's sex; the choice itself is here.

/** A `numeric_range` row with the two facts the choice reads. */
export interface RangeCandidate {
  numeric_range_id: number
  paramid: unknown
  /** 1 when the age lies within both bounds, 0 when outside, null when a bound is missing. */
  fits_age: number | null
  /** 0 the patient's own sex, 1 "Any", 2 any other gender. */
  gender_rank: number
  [column: string]: unknown
}

// A range that fits the age with the own sex or "Any" comes first; failing all of those, every
// range of the parameter competes. Within either, own sex before "Any" before others, then the
// lower id.
function rank(range: RangeCandidate): [number, number, number] {
  const fits = range.fits_age === 1 && range.gender_rank < 2
  return [fits ? 0 : 1, range.gender_rank, Number(range.numeric_range_id)]
}

function before(a: RangeCandidate, b: RangeCandidate): boolean {
  const [x, y] = [rank(a), rank(b)]
  for (let i = 0; i < x.length; i++) if (x[i] !== y[i]) return x[i] < y[i]
  return false
}

/** The chosen range of each parameter among the candidates, by parameter id as text. */
export function chooseRanges<T extends RangeCandidate>(candidates: readonly T[]): Map<string, T> {
  const chosen = new Map<string, T>()
  for (const range of candidates) {
    const paramid = String(range.paramid)
    const best = chosen.get(paramid)
    if (!best || before(range, best)) chosen.set(paramid, range)
  }
  return chosen
}
