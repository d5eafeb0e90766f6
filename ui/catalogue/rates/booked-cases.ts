// How many case items are booked under the price rows of a panel or a package: a delete asks
// more carefully when there are any.
import { dbSelect } from '../../core/db'

const LINKS = {
  panel: 'SELECT rateid FROM rate_panel WHERE panel_id = ?',
  package: 'SELECT rateid FROM rate_package WHERE package_id = ?',
} as const

export async function rateIdsOf(kind: keyof typeof LINKS, id: number | string): Promise<number[]> {
  const rows = await dbSelect(LINKS[kind], [Number(id)])
  return rows.map((row) => Number(row.rateid))
}

export async function bookedCaseCount(rateIds: number[]): Promise<number> {
  if (rateIds.length === 0) return 0
  const [row] = await dbSelect(`SELECT COUNT(*) as c FROM case_lab WHERE rateid IN (${rateIds.map(() => '?').join(', ')})`, rateIds)
  return Number(row?.c ?? 0) || 0
}
