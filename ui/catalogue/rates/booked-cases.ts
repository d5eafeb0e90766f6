// How many case items are booked under the price rows of a panel or a package: a delete asks
// more carefully when there are any.
import { ElMessage, ElMessageBox } from 'element-plus'
import { dbSelect } from '../../core/db'

const LINKS = {
  panel: 'SELECT rateid FROM rate_panel WHERE panel_id = ?',
  package: 'SELECT rateid FROM rate_package WHERE package_id = ?',
} as const

export async function rateIdsOf(kind: keyof typeof LINKS, id: number | string): Promise<number[]> {
  const rows = await dbSelect<{ rateid: number }>(LINKS[kind], [Number(id)])
  return rows.map((row) => Number(row.rateid))
}

export async function bookedCaseCount(rateIds: number[]): Promise<number> {
  if (rateIds.length === 0) return 0
  const [row] = await dbSelect<{ c: number }>(`SELECT COUNT(*) as c FROM case_lab WHERE rateid IN (${rateIds.map(() => '?').join(', ')})`, rateIds)
  return Number(row?.c ?? 0) || 0
}

// Deletes a panel or a package once the user agrees, asked more carefully when cases are booked
// under its rate; `remove` deletes it given its price rows. True once it is gone.
export async function deleteWithRates(
  kind: keyof typeof LINKS, id: number | string, name: string, title: string, remove: (rateIds: number[]) => Promise<unknown>,
): Promise<boolean> {
  const Kind = kind[0].toUpperCase() + kind.slice(1)
  try {
    const rateIds = await rateIdsOf(kind, id)
    const booked = await bookedCaseCount(rateIds)
    const question = booked === 0
      ? `Are you sure you want to delete ${kind} "${name}"?`
      : `${Kind} "${name}" has ${booked} patient cases booked under its rate. Deleting this ${kind} will remove the ${kind} configuration and rate mappings. Do you wish to proceed?`
    try {
      await ElMessageBox.confirm(question, title, {
        type: 'warning',
        confirmButtonText: 'Delete Permanently',
        confirmButtonClass: 'el-button--danger',
        cancelButtonText: 'Cancel',
      })
    } catch {
      return false
    }
    await remove(rateIds)
    ElMessage.success(`${Kind} "${name}" deleted successfully.`)
    return true
  } catch (error) {
    console.error(`Error deleting ${kind}:`, error)
    ElMessage.error(`Failed to delete ${kind}.`)
    return false
  }
}
