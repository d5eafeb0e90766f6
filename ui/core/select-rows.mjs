// A select's answer as the native side sends it: each statement's column names once, as
// {columns: [...]}, then its rows as lists of values in that order (a repeated name only once,
// for its last column). Read here into one object per row, keyed by those names, as the rest
// of the page reads rows. Plain JavaScript, so the browser roads read rows through it too.

// A name that an assignment would not make a key of its own: "__proto__" sets the prototype.
const defined = (row, name, value) => Object.defineProperty(row, name, { value, writable: true, enumerable: true, configurable: true })

export class RowReader {
  // Every row read so far, in the answer's order; the same array throughout.
  rows = []
  #names = null
  #plain = true
  #read = 0
  #failure = null

  // Reads the items past those read before: a long answer comes in parts, each read as it comes.
  take(items) {
    if (this.#failure) return
    if (!Array.isArray(items)) return void (this.#failure = `The answer to a select is not a list: ${JSON.stringify(items)}`)
    for (; this.#read < items.length; this.#read++) {
      const item = items[this.#read]
      if (!Array.isArray(item)) {
        const names = item?.columns
        if (!Array.isArray(names) || names.some((name) => typeof name !== 'string')) return void this.#fail(item)
        this.#names = names
        this.#plain = !names.includes('__proto__')
        continue
      }
      const names = this.#names
      if (names === null || item.length !== names.length) return void this.#fail(item)
      const row = {}
      if (this.#plain) {
        for (let i = 0; i < names.length; i++) row[names[i]] = item[i]
      } else {
        for (let i = 0; i < names.length; i++) defined(row, names[i], item[i])
      }
      this.rows.push(row)
    }
  }

  // The rows, once the whole answer is read; an answer of another shape is refused by its text.
  result() {
    if (this.#failure) throw this.#failure
    return this.rows
  }

  #fail(item) {
    this.#failure = `The answer to a select holds an item that is not a row of its columns: ${JSON.stringify(item)}`
  }
}

// The row objects of a whole answer.
export function rowObjects(items) {
  const reader = new RowReader()
  reader.take(items)
  return reader.result()
}
