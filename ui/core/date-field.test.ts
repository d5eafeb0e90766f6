// The date fields as the pages mount them (Element Plus in the document): a typed text is
// taken only when the strict reader takes it.
import { afterEach, describe, expect, it } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref } from 'vue'
import ElementPlus from 'element-plus'
import DateField from './DateField.vue'

const STORED = new Date(2026, 2, 5).getTime()
const unmounts: Array<() => void> = []
afterEach(() => unmounts.splice(0).forEach((unmount) => unmount()))

function mount(render: () => ReturnType<typeof h>) {
  const element = document.createElement('div')
  document.body.appendChild(element)
  const app = createApp(defineComponent({ render })).use(ElementPlus)
  app.mount(element)
  unmounts.push(() => {
    app.unmount()
    element.remove()
  })
  return element
}

// Types the text into an input and leaves it as the user does: a click opens the calendar,
// then Tab, the change, the blur.
async function typeAndLeave(input: HTMLInputElement, text: string) {
  input.dispatchEvent(new MouseEvent('mousedown', { bubbles: true }))
  input.focus()
  input.value = text
  input.dispatchEvent(new Event('input', { bubbles: true }))
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Tab', bubbles: true }))
  input.dispatchEvent(new Event('change', { bubbles: true }))
  input.dispatchEvent(new FocusEvent('blur'))
  input.dispatchEvent(new FocusEvent('focusout', { bubbles: true }))
  await new Promise((done) => setTimeout(done))
  await nextTick()
}

async function typeAndEnter(input: HTMLInputElement, text: string) {
  input.focus()
  input.value = text
  input.dispatchEvent(new Event('input', { bubbles: true }))
  await nextTick()
  input.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', code: 'Enter', bubbles: true }))
  await new Promise((done) => setTimeout(done))
  await nextTick()
}

const message = (element: Element) => element.querySelector('[data-test="date-message"]')?.textContent ?? ''

describe('a single date field', () => {
  function field(clearable = false) {
    const value = ref<number | null>(STORED)
    const changes: unknown[] = []
    const element = mount(() => h(DateField, {
      modelValue: value.value, 'onUpdate:modelValue': (next: number | null) => (value.value = next), onChange: (next: unknown) => changes.push(next), type: 'date', valueFormat: 'x', clearable,
    }))
    return { value, changes, element, input: element.querySelector('input')! }
  }

  it.each([
    ['12', 'Enter the date as DD/MM/YYYY'],
    ['31/02/2026', 'There is no such date: 31/02/2026'],
    ['29/02/2025', 'There is no such date: 29/02/2025'],
    ['01/02/26', 'Enter the year with four digits'],
    ['', 'Enter the date as DD/MM/YYYY'],
  ])('keeps the stored day when %j is typed, and says why', async (text, why) => {
    const { value, element, input } = field()
    await typeAndLeave(input, text)
    expect([value.value, message(element), input.value]).toEqual([STORED, why, '05/03/2026'])
  })

  it('refuses a text committed with Enter too', async () => {
    const { value, element, input } = field()
    await typeAndEnter(input, '12')
    expect([value.value, message(element)]).toEqual([STORED, 'Enter the date as DD/MM/YYYY'])
  })

  it.each([
    ['29/02/2024', new Date(2024, 1, 29).getTime()],
    ['1/2/2026', new Date(2026, 1, 1).getTime()],
  ])('takes %j and clears the message', async (text, taken) => {
    const { value, changes, element, input } = field()
    await typeAndLeave(input, '12')
    await typeAndLeave(input, text)
    await new Promise((done) => setTimeout(done))
    expect([value.value, message(element), changes], 'one change').toEqual([taken, '', [taken]])
  })

  it('a clearable field is emptied by an empty text', async () => {
    const { value, element, input } = field(true)
    await typeAndLeave(input, '')
    expect([value.value, message(element)]).toEqual([null, ''])
  })
})
