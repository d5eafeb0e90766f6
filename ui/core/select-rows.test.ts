// A select's rows as the native side sends them (names once, rows as lists) read into the row
// objects every caller has always had: each answer beside the objects the same rows made when
// every row came as an object of its own, keys in the same order, values of the same types.
import { describe, expect, it } from 'vitest'
import { RowReader, rowObjects } from './select-rows.mjs'

const cases: Array<[what: string, sent: string, objects: string]> = [
  ['NULL, empty text and zero', '[{"columns":["a","b","c"]},[null,"",0]]', '[{"a":null,"b":"","c":0}]'],
  // Past 2^53 the number reads as the nearest double, as it always did.
  ['integers past 2^53 and the least', '[{"columns":["big","least"]},[9007199254740993,-9223372036854775808]]', '[{"big":9007199254740993,"least":-9223372036854775808}]'],
  ['REAL values, a whole one among them', '[{"columns":["whole","half","big"]},[2.0,0.5,1e+300]]', '[{"whole":2.0,"half":0.5,"big":1e+300}]'],
  ['text with quotes, escapes and letters past ASCII', '[{"columns":["s","u"]},["a\\"b\\\\c\\n\\u0001","Müller ✓ 😀"]]', '[{"s":"a\\"b\\\\c\\n\\u0001","u":"Müller ✓ 😀"}]'],
  ['a blob as its bytes', '[{"columns":["none","two"]},[[],[0,255]]]', '[{"none":[],"two":[0,255]}]'],
  // The engine's "SELECT 1 AS a, 2 AS b, 3 AS a": the last "a" alone, after "b", as before.
  ['a repeated name, sent once for its last column', '[{"columns":["b","a"]},[2,3]]', '[{"b":2,"a":3}]'],
  ['names that look like numbers or are odd', '[{"columns":["1","we\\"ird","","x y"]},[1,2,3,4]]', '[{"1":1,"we\\"ird":2,"":3,"x y":4}]'],
  ['"__proto__" as a column of its own', '[{"columns":["__proto__","n"]},[5,6]]', '[{"__proto__":5,"n":6}]'],
  ['zero rows, with their names', '[{"columns":["a","b"]}]', '[]'],
  ['no statement with columns', '[]', '[]'],
  ['several rows', '[{"columns":["n","s"]},[1,"x"],[2,null],[3,""]]', '[{"n":1,"s":"x"},{"n":2,"s":null},{"n":3,"s":""}]'],
  ['statements of other columns, one without rows', '[{"columns":["a"]},[1],{"columns":["b"]},{"columns":["c","d"]},[3,4]]', '[{"a":1},{"c":3,"d":4}]'],
]

// Keys in their order, values, types and prototypes, all of them.
const shape = (rows: unknown[]) =>
  rows.map((row) => ({ proto: Object.getPrototypeOf(row), entries: Object.entries(Object.getOwnPropertyDescriptors(row)) }))

describe('the rows of a select', () => {
  it.each(cases)('reads %s as the row objects of before', (_what, sent, objects) => {
    const rows = rowObjects(JSON.parse(sent))
    expect(rows).toStrictEqual(JSON.parse(objects))
    expect(shape(rows)).toStrictEqual(shape(JSON.parse(objects)))
  })

  it('reads an answer in parts as it comes, into the one array it answers, whatever the cuts', () => {
    const [, sent, objects] = cases.find(([what]) => what === 'statements of other columns, one without rows')!
    const items = JSON.parse(sent) as unknown[]
    for (let cut = 0; cut <= items.length; cut++) {
      const reader = new RowReader()
      const soFar = items.slice(0, cut)
      reader.take(soFar)
      const told = reader.rows
      soFar.push(...items.slice(cut))
      reader.take(soFar)
      expect(reader.result()).toBe(told)
      expect(told).toStrictEqual(JSON.parse(objects))
    }
  })

  it.each([
    ['a row before its names', [[1, 2]], 'The answer to a select holds an item that is not a row of its columns: [1,2]'],
    ['a row shorter than its names', [{ columns: ['a', 'b'] }, [1]], 'The answer to a select holds an item that is not a row of its columns: [1]'],
    ['a row longer than its names', [{ columns: ['a'] }, [1, 2]], 'The answer to a select holds an item that is not a row of its columns: [1,2]'],
    ['names that are not texts', [{ columns: [1] }, [1]], 'The answer to a select holds an item that is not a row of its columns: {"columns":[1]}'],
    ['a row as an object', [{ a: 1 }], 'The answer to a select holds an item that is not a row of its columns: {"a":1}'],
    ['a value that is no list', { rows: [] }, 'The answer to a select is not a list: {"rows":[]}'],
  ])('refuses %s by its text', (_what, sent, text) => {
    expect(() => rowObjects(sent)).toThrow(text)
  })
})
