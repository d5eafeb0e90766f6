// The rows of a select through the real page host and SQLCipher, read by the page's layer: the
// row objects every caller reads (keys in the engine's order, numbers as numbers, NULL as null,
// blobs as their bytes), alone, in a transaction's batch and in parts of a long answer.
import { describe, expect, it } from 'vitest'
import { dbSelect, dbTransaction } from './index'
import { usePageHostDatabase } from '../../testing/pagehost'

usePageHostDatabase()

const cases: Array<[what: string, query: string, rows: object[]]> = [
  ['NULL, empty text, zero', "SELECT NULL AS a, '' AS b, 0 AS c", [{ a: null, b: '', c: 0 }]],
  // As ever, past 2^53 the nearest double: the answer's digits read as a number.
  ['integers past 2^53, the least and the greatest', 'SELECT 9007199254740993 AS big, -9223372036854775808 AS least, 9223372036854775807 AS most',
    [{ big: 9007199254740992, least: -9223372036854775808, most: 9223372036854775807 }]],
  ['REAL values, whole and not', 'SELECT 2.0 AS whole, 0.1 + 0.2 AS sum, -0.5 AS half, 9e999 AS inf', [{ whole: 2, sum: 0.1 + 0.2, half: -0.5, inf: null }]],
  ['text with quotes and letters past ASCII', `SELECT 'say "hi" \\ it''s' AS s, 'Müller ✓ 😀' AS u, char(10, 9, 1) AS c`,
    [{ s: `say "hi" \\ it's`, u: 'Müller ✓ 😀', c: '\n\t\u0001' }]],
  ['blobs as their bytes', "SELECT x'' AS none, x'00ff10' AS three", [{ none: [], three: [0, 255, 16] }]],
  ['a repeated name: its last column, in that place', 'SELECT 1 AS a, 2 AS b, 3 AS a', [{ b: 2, a: 3 }]],
  ['odd names', 'SELECT 1, 2 AS "we""ird", 3 AS "__proto__"', [{ 1: 1, 'we"ird': 2, ['__proto__']: 3 }]],
  ['zero rows', 'SELECT 1 AS a WHERE 0', []],
  ['rows of several statements', 'SELECT 1 AS a; SELECT 2 AS b WHERE 0; SELECT 3 AS c UNION ALL SELECT NULL', [{ a: 1 }, { c: 3 }, { c: null }]],
]

// Own keys in their order, with their values: what a caller reading Object.keys or spreading a row sees.
const entries = (rows: object[]) => rows.map((row) => [Object.getPrototypeOf(row), Object.entries(Object.getOwnPropertyDescriptors(row))])
const expectedRows = (rows: object[]) =>
  rows.map((row) => Object.defineProperties({}, Object.getOwnPropertyDescriptors(JSON.parse(JSON.stringify(row)) as object)))

describe('the rows a select hands the page', () => {
  it.each(cases)('%s, as dbSelect reads them', async (_what, query, rows) => {
    const read = await dbSelect(query)
    expect(read).toStrictEqual(expectedRows(rows))
    expect(entries(read)).toStrictEqual(entries(expectedRows(rows)))
  })

  it('reads the same rows in a transaction, whose statements go in one batch', async () => {
    const read = await dbTransaction(async (tx) => Promise.all(cases.map(([, query]) => tx.select(query))))
    read.forEach((rows, i) => expect(entries(rows), cases[i]![0]).toStrictEqual(entries(expectedRows(cases[i]![2]))))
  })

  it('hands a long answer in parts, the rows so far told as objects, the whole the same array', async () => {
    const told: number[] = []
    let seen: object[] | null = null
    const rows = await dbSelect(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) SELECT i, 'café ' || i AS s, NULL AS z FROM n",
      [],
      (soFar) => {
        told.push(soFar.length)
        seen = soFar as object[]
        expect(soFar[soFar.length - 1]).toStrictEqual({ i: soFar.length, s: `café ${soFar.length}`, z: null })
      },
    )
    expect(told.length).toBeGreaterThan(1)
    expect(rows).toBe(seen)
    expect(rows).toHaveLength(30000)
    expect(rows[29999]).toStrictEqual({ i: 30000, s: 'café 30000', z: null })
  })
})
