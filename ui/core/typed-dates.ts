// Element Plus reads a typed date leniently: "12" becomes 1 December 2001, 31/02/2026 rolls
// into March and 1/2/2026 is read month first. The date fields hear their own inputs' events
// first (capture phase) and read a typed text strictly: a refused text keeps the stored value
// and the message says why; a whole one is written in full (01/02/2026) and taken by the field.
// The picker's own reading of a typed text is dropped either way.
import { ref } from 'vue'
import dayjs from 'dayjs'
import { dateText, readTypedDate, DAY_FORMAT, DAY_TIME_FORMAT, type TypedFormat } from './dates'

export const typedFormatOf = (format: string | undefined): TypedFormat => (format === DAY_TIME_FORMAT ? DAY_TIME_FORMAT : DAY_FORMAT)

// A day as the picker's value format gives it: 'x' milliseconds, a dayjs format as text, else a Date.
export function pickerValue(at: Date, valueFormat?: string): number | string | Date {
  if (valueFormat === 'x') return at.getTime()
  return valueFormat ? dayjs(at).format(valueFormat) : at
}

const isEnter = (event: Event) => event instanceof KeyboardEvent && (event.key === 'Enter' || event.code === 'NumpadEnter')

export interface TypedDateSettings {
  format: () => TypedFormat
  clearable: () => boolean
  // Takes a whole typed day (and shuts the calendar after Enter): the picker's own handling,
  // once the field has heard the keys, neither takes the day nor shuts.
  take: (at: Date, enter: boolean) => void
}

export function useTypedDateGuard(settings: TypedDateSettings) {
  const message = ref('')
  const typed = new Set<EventTarget>()
  let ownCommit = false

  // A typed text is committed by Enter, by the input's change and by leaving it; each is read
  // once, before the picker's own handlers run.
  function commit(event: Event): void {
    const input = event.target
    if (!(input instanceof HTMLInputElement) || !typed.has(input)) return
    if (event.type === 'keydown' && !isEnter(event)) return
    typed.delete(input)
    const enter = event.type === 'keydown'
    if (enter) {
      event.stopPropagation()
      event.preventDefault()
    }
    const format = settings.format()
    const read = readTypedDate(input.value, format)
    if ('at' in read) {
      message.value = ''
      holdPicker()
      writeInFull(input, dateText(read.at, format === DAY_TIME_FORMAT ? 'dayTime' : 'day'))
      settings.take(read.at, enter)
      return
    }
    if ('empty' in read && settings.clearable()) {
      message.value = ''
      return
    }
    message.value = 'error' in read ? read.error : `Enter the date as ${format}`
    holdPicker()
  }

  // The picker answers within this event's dispatch; the next event is the user's again.
  function holdPicker(): void {
    ownCommit = true
    setTimeout(() => (ownCommit = false))
  }

  // The picker keeps its own copy of the typed text, updated by the input's input event.
  function writeInFull(input: HTMLInputElement, text: string): void {
    if (input.value === text) return
    input.value = text
    input.dispatchEvent(new Event('input', { bubbles: true }))
    typed.delete(input)
  }

  const noteTyping = (event: Event) => void (event.target && typed.add(event.target))

  // Whether the picker's new value stands: not for a refused typed text; a day taken clears the
  // message.
  function accepts(): boolean {
    if (ownCommit) return false
    message.value = ''
    return true
  }

  // While the field answers a typed text itself, the picker's own change is not the user's.
  const owns = () => ownCommit

  return { message, noteTyping, commit, accepts, owns }
}
