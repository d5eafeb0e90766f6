// Whether a statement walks a table whole. The engine names a table in its plan by the alias the
// statement gives it, so the names looked for are the tables and every alias they go by there.
import { dbSelect } from '../core/db/index'

export const CASE_AND_PAYMENT_TABLES = ['case_table', 'case_pay_history'] as const
// Those and the tables that grow with them: a case's items and its money rows.
export const CASE_MONEY_TABLES = ['case_table', 'case_lab', 'case_lab_pay', 'case_pay_history'] as const

const KEYWORDS = new Set(['on', 'where', 'inner', 'left', 'join', 'cross', 'group', 'order', 'limit', 'union', 'natural', 'using', 'indexed', 'not'])

// The names the tables go by in the statement: their own and each alias ("case_table c",
// "case_pay_history AS cph").
export function tableNames(query: string, tables: readonly string[]): Set<string> {
  const names = new Set(tables)
  for (const table of tables) {
    for (const [, alias] of query.matchAll(new RegExp(`\\b${table}\\s+(?:AS\\s+)?(\\w+)`, 'gi'))) {
      if (!KEYWORDS.has(alias!.toLowerCase())) names.add(alias!)
    }
  }
  return names
}

// The engine's plan of the statement, a step a line.
export async function planOf(query: string, params: unknown[] = []): Promise<string[]> {
  return (await dbSelect(`EXPLAIN QUERY PLAN ${query}`, params)).map((row) => String(row.detail))
}

// The plan's steps that walk one of the tables whole (a SCAN, with or without a covering index).
export async function fullWalks(query: string, params: unknown[] = [], tables: readonly string[] = CASE_AND_PAYMENT_TABLES): Promise<string[]> {
  const names = tableNames(query, tables)
  const plan = await planOf(query, params)
  return plan.filter((detail) => {
    const scanned = /^SCAN (?:TABLE )?(\w+)/.exec(detail)?.[1]
    return scanned !== undefined && names.has(scanned)
  })
}
