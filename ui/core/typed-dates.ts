// Element Plus reads a typed date leniently: "12" becomes 1 December 2001, 31/02/2026 rolls
// into March and 1/2/2026 is read month first. The date fields hear their own inputs' events
// first (capture phase) and read a typed text strictly: a refused text keeps the stored value,
// the picker's reading of it is dropped and the message says why; a taken one is handed on to
// the picker written in full (01/02/2026), which it reads as meant.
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
  // Takes a whole day typed and committed with Enter, and shuts the calendar: the picker's own
  // Enter, once the field has heard the keys, neither takes the day nor shuts.
  takeOnEnter: (at: Date) => void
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
    if ('at' in read && enter) {
      message.value = ''
      holdPicker()
      settings.takeOnEnter(read.at)
      return
    }
    if ('at' in read || ('empty' in read && settings.clearable())) {
      message.value = ''
      if ('at' in read) writeInFull(input, dateText(read.at, format === DAY_TIME_FORMAT ? 'dayTime' : 'day'))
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
