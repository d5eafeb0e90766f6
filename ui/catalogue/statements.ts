// The catalogue's writers take where their statements go: the serial queue, or an open
// transaction when several writers must succeed or fail together.
import { dbExecute, dbSelect, dbTransaction, type Transaction } from '../core/db'

export type Statements = Transaction

export const queueStatements: Statements = { execute: dbExecute, select: dbSelect }

// The next display position: the highest stored one plus 1, or 1 when there is none (or 0).
export async function nextOrder(db: Statements, table: 'tests' | 'categories'): Promise<number> {
  const [row] = await db.select(`SELECT MAX(orderid) as maxorderid FROM ${table}`)
  const highest = Number(row?.maxorderid ?? 0)
  return Number.isFinite(highest) && highest > 0 ? highest + 1 : 1
}

// Each row's 1-based position after `offset`, one update per row, written all or none.
export function writePositions(table: 'tests' | 'categories', ids: number[], offset = 0): Promise<void> {
  const key = table === 'tests' ? 'testid' : 'catid'
  return dbTransaction(async (tx) => {
    for (const [i, id] of ids.entries()) {
      await tx.execute(`UPDATE ${table} SET orderid = ? WHERE ${key} = ?`, [offset + i + 1, id])
    }
  })
}
