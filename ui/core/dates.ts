// Dates and times of the page: stored instants shown in the machine's local time, and typed
// dates read strictly. Every page formats and reads dates here, so one clock and one reading
// hold everywhere.

// A stored time is epoch milliseconds; a whole part of at most 10 digits is seconds (older
// rows). What is no positive number (0, '', null, text) is no time.
export function storedInstant(value: unknown): Date | null {
  if (value instanceof Date) return Number.isFinite(value.getTime()) ? value : null
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return null
  const number = Number(value)
  if (!Number.isFinite(number) || number <= 0) return null
  const millis = Math.trunc(number).toString().length <= 10 ? number * 1000 : number
  const instant = new Date(millis)
  return Number.isFinite(instant.getTime()) ? instant : null
}

const two = (count: number) => (count < 10 ? `0${count}` : String(count))
// Indian English names: September is "Sept".
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sept', 'Oct', 'Nov', 'Dec']
const half = (at: Date) => (at.getHours() < 12 ? 'AM' : 'PM')
const hour12 = (at: Date) => at.getHours() % 12 || 12

// The forms the pages show, by hand: the long lists format every row, and the engine's en-IN
// data writes the day half as "am" on some engines and "AM" on others.
const FORMS = {
  day: (at: Date) => `${two(at.getDate())}/${two(at.getMonth() + 1)}/${at.getFullYear()}`, // 05/03/2026
  dayShort: (at: Date) => `${at.getDate()}/${at.getMonth() + 1}/${at.getFullYear()}`, // 5/3/2026
  dayDashed: (at: Date) => `${two(at.getDate())}-${two(at.getMonth() + 1)}-${at.getFullYear()}`, // 05-03-2026
  dayMonthName: (at: Date) => `${two(at.getDate())} ${MONTHS[at.getMonth()]} ${at.getFullYear()}`, // 05 Mar 2026
  clock: (at: Date) => `${hour12(at)}:${two(at.getMinutes())} ${half(at)}`, // 9:07 PM
  clockTwoDigit: (at: Date) => `${two(hour12(at))}:${two(at.getMinutes())} ${half(at)}`, // 09:07 PM
  dayTime: (at: Date) => `${FORMS.day(at)} ${FORMS.clockTwoDigit(at)}`, // 05/03/2026 09:07 PM
  dayCommaTime: (at: Date) => `${FORMS.day(at)}, ${FORMS.clockTwoDigit(at)}`, // 05/03/2026, 09:07 PM
}
export type DateForm = keyof typeof FORMS

// A stored time (or a Date) in one of the forms, local time; empty for no time.
export function dateText(value: unknown, form: DateForm = 'day'): string {
  const at = storedInstant(value)
  return at ? FORMS[form](at) : ''
}

// ---- Typed dates --------------------------------------------------------------------------

export const DAY_FORMAT = 'DD/MM/YYYY'
export const DAY_TIME_FORMAT = 'DD/MM/YYYY hh:mm A'
export type TypedFormat = typeof DAY_FORMAT | typeof DAY_TIME_FORMAT

// What a typed date reads as: nothing typed, a local moment, or the message to show beside
// the field (the stored value stays).
export type TypedDate = { empty: true } | { at: Date } | { error: string }

const DAY = /^(\d{1,2})\/(\d{1,2})\/(\d+)$/
const TIME = /^(\d{1,2}):(\d{2})\s*([AaPp][Mm])$/

const daysIn = (year: number, month: number) => new Date(year, month, 0).getDate()

// A whole day, month and four-digit year, day first ("1/2/2026" is 1 February); a day the
// calendar lacks (31/02, 29/02 of a common year) is refused, never rolled into the next month.
// With a time format, the 12-hour time must follow.
export function readTypedDate(text: unknown, format: TypedFormat = DAY_FORMAT): TypedDate {
  const typed = String(text ?? '').trim()
  if (typed === '') return { empty: true }
  const wanted = { error: `Enter the date as ${format}` }
  const [dayPart, ...rest] = typed.split(/\s+/)
  const timePart = rest.join(' ')
  if ((format === DAY_TIME_FORMAT) !== (timePart !== '')) return wanted
  const parts = DAY.exec(dayPart)
  if (!parts) return wanted
  const [day, month, year] = [Number(parts[1]), Number(parts[2]), Number(parts[3])]
  if (parts[3].length !== 4) return { error: 'Enter the year with four digits' }
  if (year < 1900 || month < 1 || month > 12 || day < 1 || day > daysIn(year, month)) return { error: `There is no such date: ${dayPart}` }
  let [hours, minutes] = [0, 0]
  if (timePart !== '') {
    const clock = TIME.exec(timePart)
    if (!clock || Number(clock[1]) < 1 || Number(clock[1]) > 12 || Number(clock[2]) > 59) return wanted
    hours = (Number(clock[1]) % 12) + (clock[3].toUpperCase() === 'PM' ? 12 : 0)
    minutes = Number(clock[2])
  }
  return { at: new Date(year, month - 1, day, hours, minutes) }
}
