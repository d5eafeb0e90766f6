// The case list's one statement against the per-case reads: on generated cases of every kind
// (due, settled, cancelled), each listed case carries the total, paid, discount and status that
// the per-case reads give.
import { describe, expect, it, vi } from 'vitest'
import { sql } from '../core/bridge'
import { dbExecute } from '../core/db'
import { fillLaboratory } from '../testing/laboratory'
import { useSeedDatabase } from '../testing/seed-copy'
import { presetRange } from '../core/lists/list-kit'
import { amountPaidPerCase, checkDuePaymentForCase, discountPerCase, searchCases, totalAmountToBePaidPerCase } from './casesMixin'
import { scaled } from '../testing/limits.mjs'

useSeedDatabase()

describe('the case list statement', () => {
  it('gives every case of the period the sums and status of the per-case reads, in one statement', async () => {
    await fillLaboratory({ patients: 120, cases: 400, seed: 7 })
    await dbExecute("UPDATE case_table SET case_status = 'cancelled' WHERE case_id % 11 = 0")
    const [fromdate, todate] = presetRange('90days')
    const select = vi.spyOn(sql, 'select')
    const rows = await searchCases({ fromdate, todate })
    // Besides the list statement the layer sends only its connection check.
    expect(select.mock.calls.map(([, query]) => query).filter((query) => query !== 'SELECT 1')).toHaveLength(1)
    select.mockRestore()
    expect(rows.length).toBeGreaterThan(60)
    for (const row of rows) {
      const id = Number(row.case_id)
      const expected = {
        total: await totalAmountToBePaidPerCase(id),
        paid: await amountPaidPerCase(id),
        discount: await discountPerCase(id),
        status: row.case_status === 'cancelled' ? 'cancelled' : await checkDuePaymentForCase(id),
      }
      expect({ total: row.total, paid: row.paid, discount: row.discount, status: row.status }, `case ${id}`).toEqual(expected)
    }
    const kinds = new Set(rows.map((row) => (row.status === 'cancelled' ? 'cancelled' : Number(row.status) > 0 ? 'due' : 'no due')))
    expect([...kinds].sort()).toEqual(['cancelled', 'due', 'no due'])
  }, scaled(120_000))
})
