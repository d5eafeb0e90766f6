// The categories method set: names, usage counts, adding, renaming, deleting and ordering.
import { dbExecute, dbSelect, dbTransaction } from '../core/db'
import type { CategoryTableRow } from '../core/db/tables'
import { nextOrder, queueStatements, writePositions } from './statements'

export type CategoryRow = CategoryTableRow & { test_count: number; panel_count: number }

export interface CategoryUsage {
  testCount: number
  panelCount: number
}

export async function getCategoryNameById(catid: number | string): Promise<Array<{ catname: string }>> {
  try {
    return await dbSelect<{ catname: string }>('SELECT catname FROM categories WHERE catid = ?', [Number(catid)])
  } catch (error) {
    console.error(`Error fetching category name for ID ${catid} :`, error)
    return []
  }
}

const WITH_STATS = `SELECT c.catid, c.orderid, c.catname,
  (SELECT COUNT(*) FROM tests t WHERE t.catid = c.catid) AS test_count,
  (SELECT COUNT(*) FROM panel p WHERE p.catid = c.catid) AS panel_count
  FROM categories c ORDER BY c.orderid ASC, c.catid ASC`

export async function getAllCategoriesWithStats(): Promise<CategoryRow[]> {
  try {
    return await dbSelect<CategoryRow>(WITH_STATS)
  } catch (error) {
    console.error('Error fetching categories with stats:', error)
  }
  try {
    const rows = await dbSelect<CategoryTableRow>('SELECT * FROM categories ORDER BY orderid ASC')
    return rows.map((row) => ({ ...row, test_count: 0, panel_count: 0 }))
  } catch (error) {
    console.error('Fallback fetch categories failed:', error)
    return []
  }
}

export async function updateCategoriesOrderId(rows: Array<Pick<CategoryRow, 'catid'>>): Promise<void> {
  try {
    await writePositions('categories', rows.map((row) => Number(row.catid)))
  } catch (error) {
    console.error('Error updating categories order:', error)
    throw error
  }
}

export async function updateCategory(row: Pick<CategoryRow, 'catid'>, name: string): Promise<void> {
  try {
    await dbExecute('UPDATE categories SET catname = ? WHERE catid = ?', [String(name ?? '').trim(), Number(row.catid)])
  } catch (error) {
    console.error('Error updating category:', error)
    throw error
  }
}

export async function addNewCategory(name: string): Promise<void> {
  try {
    const order = await nextOrder(queueStatements, 'categories')
    await dbExecute('INSERT INTO categories(orderid, catname) VALUES (?, ?)', [order, String(name ?? '').trim()])
  } catch (error) {
    console.error('Error adding new category:', error)
    throw error
  }
}

export class CategoryInUseError extends Error {
  constructor(readonly usage: CategoryUsage) {
    super('the category is in use')
  }
}

// The users are counted again inside the delete's own transaction, so a category that a
// test or panel took since the page loaded (or whose counts could not be read) stays.
export async function deleteCategory(catid: number | string): Promise<void> {
  try {
    await dbTransaction(async (tx) => {
      const usage = await usageCounts((sql) => tx.select(sql, [Number(catid)]))
      if (usage.testCount > 0 || usage.panelCount > 0) throw new CategoryInUseError(usage)
      await tx.execute('DELETE FROM categories WHERE catid = ?', [Number(catid)])
    })
  } catch (error) {
    console.error(`Error deleting category ${catid} :`, error)
    throw error
  }
}

async function usageCounts(select: (sql: string) => Promise<Array<{ c: number }>>): Promise<CategoryUsage> {
  const [tests] = await select('SELECT COUNT(*) as c FROM tests WHERE catid = ?')
  const [panels] = await select('SELECT COUNT(*) as c FROM panel WHERE catid = ?')
  return { testCount: Number(tests?.c ?? 0) || 0, panelCount: Number(panels?.c ?? 0) || 0 }
}

export async function getCategoryUsageCounts(catid: number | string): Promise<CategoryUsage> {
  try {
    return await usageCounts((sql) => dbSelect<{ c: number }>(sql, [Number(catid)]))
  } catch (error) {
    console.error(`Error getting category usage for ID ${catid} :`, error)
    return { testCount: 0, panelCount: 0 }
  }
}

export const categoriesMixin = {
  getCategoryNameById,
  getAllCategoriesWithStats,
  updateCategoriesOrderId,
  updateCategory,
  addNewCategory,
  deleteCategory,
  getCategoryUsageCounts,
}
