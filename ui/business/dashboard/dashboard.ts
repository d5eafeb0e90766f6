// The dashboard's reads: the centre's name and currency, the four figures (each falling back
// to 0 on its own), and the texts of its two table widgets.
import { dbSelect } from '../../core/db'
import { getCentre } from '../../core/centre/centre'
import { DEFAULT_CURRENCY_SYMBOL, setCurrencySymbol } from '../../core/services/browser-storage'
import { amountOf, amountText, dayEnd, dayStart, moneyText, twoDigitClockTime } from '../../core/lists/list-kit'
import { isOutgoing, OUTGOING_PAY_TYPES, owingTotalsOfAllTime, searchPaymentStartEndDate, type DueCaseRow, type PaymentListRow } from '@/cases'

export const todayBounds = (now: number | Date = Date.now()): [number, number] => [dayStart(now), dayEnd(now)]

// Two decimals with Indian grouping, as the page and both widgets show money.
export const formatCurrency = (value: unknown) => amountText(value, 'twoDecimals')
export const dashboardMoney = (symbol: string, value: unknown) => moneyText(symbol, value, 'twoDecimals')

// While one call of `read` runs, a second caller gets that call's answer instead of reading again.
export function sharedWhileRunning<T>(read: () => Promise<T>): () => Promise<T> {
  let running: Promise<T> | null = null
  return () => {
    running ??= read().finally(() => (running = null))
    return running
  }
}

// The cases still owing, whenever registered, are read a page at a time in case order as the
// widget scrolls: what the page opens with costs one page, however many owe.
export const DUE_WIDGET_PAGE = 50
export const dueCasesAfter = (last: DueCaseRow | null) =>
  searchPaymentStartEndDate({ after: last === null ? null : Number(last.case_id), limit: DUE_WIDGET_PAGE })

// How many cases owe and what they owe in all, one total of all time: the outstanding-dues
// figure and the widget's badge ask for it as the page opens, one read serves both.
export const owingFigures = sharedWhileRunning(() => owingTotalsOfAllTime())

export async function loadCentreDetails(): Promise<{ centreName: string; currencySymbol: string }> {
  const details = { centreName: '', currencySymbol: DEFAULT_CURRENCY_SYMBOL }
  try {
    const centre = await getCentre()
    if (centre.centre_name) details.centreName = String(centre.centre_name)
    if (centre.centre_currency) {
      details.currencySymbol = String(centre.centre_currency)
      setCurrencySymbol(details.currencySymbol)
    }
  } catch (error) {
    console.error('Error loading centre details for dashboard:', error)
  }
  return details
}

export interface Kpi {
  todayCollections: number
  todayCases: number
  totalDues: number
  totalPatients: number
}

async function guarded(read: () => Promise<number>, line?: string): Promise<number> {
  try {
    return await read()
  } catch (error) {
    if (line) console.error(line, error)
    return 0
  }
}

const first = async (sql: string, values: unknown[], column: string) => amountOf((await dbSelect(sql, values))[0]?.[column])

// The four reads go out together: the dues total can then share the dues widget's read of it.
export async function loadKpiMetrics(now: number | Date = Date.now()): Promise<Kpi> {
  const [start, end] = todayBounds(now)
  const [todayCollections, todayCases, totalDues, totalPatients] = await Promise.all([
    // Only what came in today: the outgoing kinds are left out.
    guarded(() =>
      first(
        `SELECT SUM(amount) AS total FROM case_pay_history
         WHERE pay_date_time >= ? AND pay_date_time <= ? AND (pay_type IS NULL OR pay_type NOT IN (${OUTGOING_PAY_TYPES.map(() => '?').join(', ')}))`,
        [start, end, ...OUTGOING_PAY_TYPES],
        'total',
      ),
    ),
    guarded(() => first('SELECT COUNT(*) AS count FROM case_table WHERE case_date >= ? AND case_date <= ?', [start, end], 'count')),
    guarded(async () => (await owingFigures()).due, 'Error calculating total dues:'),
    guarded(() => first('SELECT COUNT(*) AS count FROM patient', [], 'count')),
  ])
  return { todayCollections, todayCases, totalDues, totalPatients }
}

export { countText as countWord } from '../../core/lists/list-kit'

export const widgetPatientName = (row: Pick<PaymentListRow, 'title' | 'first_name' | 'last_name'>) => `${row.title ? `${row.title} ` : ''}${row.first_name ?? ''} ${row.last_name ?? ''}`

export const paymentTime = (row: Pick<PaymentListRow, 'pay_date_time'>) => twoDigitClockTime(row.pay_date_time)

// A payment's amount line and pill: outgoing kinds with "-" and "Refund".
export function transactionLook(row: Pick<PaymentListRow, 'pay_type' | 'amount' | 'payment_mode'>, symbol: string): { amount: string; outgoing: boolean; pill: string } {
  const outgoing = isOutgoing(row.pay_type)
  return {
    amount: `${outgoing ? '-' : '+'} ${dashboardMoney(symbol, row.amount)}`,
    outgoing,
    pill: outgoing ? 'Refund' : row.payment_mode ? String(row.payment_mode).toUpperCase() : 'Income',
  }
}

export const newestPaymentsFirst = (rows: PaymentListRow[]) => [...rows].sort((a, b) => amountOf(b.pay_date_time) - amountOf(a.pay_date_time))
