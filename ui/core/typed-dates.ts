// Element Plus reads a typed date leniently: "12" becomes 1 December 2001, 31/02/2026 rolls
// into March and 1/2/2026 is read month first. The date fields hear their own inputs' events
// first (capture phase) and read a typed text strictly themselves: a refused text keeps the
// stored value and the message says why; a taken one is set by the field; the picker's own
// reading of it is dropped either way.
import { ref } from 'vue'
import dayjs from 'dayjs'
import { readTypedDate, DAY_FORMAT, DAY_TIME_FORMAT, type TypedFormat } from './dates'

export const typedFormatOf = (format: string | undefined): TypedFormat => (format === DAY_TIME_FORMAT ? DAY_TIME_FORMAT : DAY_FORMAT)

// A day as the picker's value format gives it: 'x' milliseconds, a dayjs format as text, else a Date.
export function pickerValue(at: Date, valueFormat?: string): number | string | Date {
  if (valueFormat === 'x') return at.getTime()
  return valueFormat ? dayjs(at).format(valueFormat) : at
}

// Milliseconds of a picker value in any of those forms, for comparing days.
export const pickerMillis = (value: unknown, valueFormat?: string): number =>
  value instanceof Date ? value.getTime() : valueFormat && valueFormat !== 'x' ? dayjs(String(value), valueFormat).valueOf() : Number(value)

const isEnter = (event: Event) => event instanceof KeyboardEvent && (event.key === 'Enter' || event.code === 'NumpadEnter')

export interface TypedDateSettings {
  format: () => TypedFormat
  clearable: () => boolean
  // Sets the field to a typed day read from this input; answers a message when it cannot, or
  // null to leave the day to the picker.
  take: (at: Date, input: HTMLInputElement) => string | null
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
    const format = settings.format()
    const read = readTypedDate(input.value, format)
    if ('empty' in read && settings.clearable()) {
      message.value = ''
      return
    }
    const refused = 'error' in read ? read.error : 'at' in read ? settings.take(read.at, input) : `Enter the date as ${format}`
    message.value = refused ?? ''
    if (refused === null) return
    ownCommit = true
    // The picker answers within this event's dispatch; the next event is the user's again.
    setTimeout(() => (ownCommit = false))
  }

  const noteTyping = (event: Event) => void (event.target && typed.add(event.target))

  // Whether the picker's new value stands: not for a typed text the field read itself; a day
  // picked in the calendar clears the message.
  function accepts(): boolean {
    if (ownCommit) return false
    message.value = ''
    return true
  }

  // While the field answers a typed text itself, the picker's own change event is not the user's.
  const owns = () => ownCommit

  return { message, noteTyping, commit, accepts, owns }
}
