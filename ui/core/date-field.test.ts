// The date and date-range fields as the pages mount them (Element Plus in the document): a typed text is
// taken only when the strict reader takes it.
import { afterEach, describe, expect, it, vi } from 'vitest'
import { createApp, defineComponent, h, nextTick, ref } from 'vue'
import ElementPlus from 'element-plus'
import DateField from './DateField.vue'
import ListDateRange from './lists/ListDateRange.vue'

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
      modelValue: value.value, 'onUpdate:modelValue': (next: unknown) => (value.value = next as number | null), onChange: (next: unknown) => changes.push(next), type: 'date', valueFormat: 'x', clearable,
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

describe('a date range field', () => {
  const day = (date: number, month = 3) => new Date(2026, month - 1, date).getTime()
  const STORED_RANGE: [number, number] = [day(5), day(20)]

  function rangeField(stored: [number, number] | [string, string] | null = STORED_RANGE, settings: Record<string, unknown> = {}) {
    const value = ref(stored)
    const picks: unknown[] = []
    const element = mount(() => h(ListDateRange, {
      modelValue: value.value, 'onUpdate:modelValue': (next: typeof stored) => (value.value = next), onPicked: () => picks.push(value.value), ...settings,
    }))
    const [start, end] = Array.from(element.querySelectorAll('input'))
    // The calendar is drawn in the document's body, and hidden once it has faded out.
    const open = () => (document.querySelector<HTMLElement>('.el-picker__popper')?.style.display ?? 'none') !== 'none'
    // Focusing an end opens the calendar, as a click does.
    async function openAt(input: HTMLInputElement) {
      input.focus()
      await vi.waitFor(() => expect(open()).toBe(true))
    }
    return { value, picks, element, start, end, open, openAt }
  }

  it.each([
    ['start', '12', 'Enter the date as DD/MM/YYYY', '05/03/2026'],
    ['start', '31/02/2026', 'There is no such date: 31/02/2026', '05/03/2026'],
    ['end', '01/04/26', 'Enter the year with four digits', '20/03/2026'],
    ['end', '', 'Enter the date as DD/MM/YYYY', '20/03/2026'],
  ])('keeps the range when the %s is typed as %j, and says why', async (which, text, why, shown) => {
    const field = rangeField()
    const input = which === 'start' ? field.start : field.end
    await typeAndLeave(input, text)
    expect([field.value.value, message(field.element), input.value, field.picks]).toEqual([STORED_RANGE, why, shown, []])
    await typeAndEnter(input, text)
    expect([field.value.value, message(field.element), field.picks]).toEqual([STORED_RANGE, why, []])
  })

  it.each([
    ['start', '1/3/2026', [day(1), day(20)]],
    ['end', '31/03/2026', [day(5), day(31)]],
    ['end', '05/03/2026', [day(5), day(5)]],
  ])('takes a whole %s %j when left with Tab, reported once as the calendar shuts', async (which, text, taken) => {
    const field = rangeField()
    await typeAndLeave(field.start, '12')
    field.start.blur()
    const input = which === 'start' ? field.start : field.end
    await field.openAt(input)
    await typeAndLeave(input, text)
    await new Promise((done) => setTimeout(done))
    expect([field.value.value, message(field.element), field.picks]).toEqual([taken, '', [taken]])
  })

  it('takes a typed end on Enter and shuts the calendar', async () => {
    const field = rangeField()
    await typeAndLeave(field.start, '05/03/2026')
    await field.openAt(field.end)
    await typeAndEnter(field.end, '31/03/2026')
    await vi.waitFor(() => expect(field.open()).toBe(false))
    expect([field.value.value, field.picks]).toEqual([[day(5), day(31)], [[day(5), day(31)]]])
  })

  it('reports a range the picker clears', async () => {
    const field = rangeField()
    field.element.querySelector('.el-range-editor')!.dispatchEvent(new MouseEvent('mouseenter'))
    await nextTick()
    field.element.querySelector<HTMLElement>('.el-range__close-icon')!.click()
    await vi.waitFor(() => expect(field.picks).toEqual([null]))
  })

  it('holds a typed start until the end that follows it is typed', async () => {
    const field = rangeField([day(5), day(20)])
    field.start.focus()
    field.start.value = '1/4/2026'
    field.start.dispatchEvent(new Event('input', { bubbles: true }))
    field.start.dispatchEvent(new Event('change', { bubbles: true }))
    await nextTick()
    expect([field.value.value, field.start.value]).toEqual([[day(5), day(20)], '01/04/2026'])
    await typeAndEnter(field.end, '10/04/2026')
    expect(field.value.value).toEqual([day(1, 4), day(10, 4)])
  })

  it('a range held as days takes typed days as days, never a day that cannot be picked', async () => {
    const field = rangeField(['2026-03-05', '2026-03-20'], { valueFormat: 'YYYY-MM-DD', disabledDate: (at: Date) => at.getTime() > day(25) })
    await typeAndLeave(field.end, '26/03/2026')
    expect([field.value.value, message(field.element)]).toEqual([['2026-03-05', '2026-03-20'], 'This day cannot be picked: 26/03/2026'])
    await typeAndEnter(field.start, '2/3/2026')
    expect(field.value.value).toEqual(['2026-03-02', '2026-03-20'])
  })
})
