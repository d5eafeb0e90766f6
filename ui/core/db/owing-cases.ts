// The owing cases with their figures, kept as the cases change instead of worked out from every
// owing case each time they are read (the dashboard every user lands on shows their count and
// sum, the dues list its rows and the sums of a period). `owing_case` holds each owing case with
// its date, due and the sums a list row shows, `owing_total` their count and the sum of their dues.
// A trigger on every table the owing rule or the due reads refreshes the cases a change touches,
// computing their dues by the very statement text the lists use, and the total follows the rows
// refreshed. The triggers are written into the database, so every program writing to it keeps
// them right. The statements' fingerprint names the migration: a changed rule builds them anew.
import {
  caseCollectedSql, caseDiscountSql, caseDueOfRowSql, caseItemsReceivedSql, casePaidSql, caseTotalSql, OWING_CASE_TABLES, OWING_HAS_ITEMS_SQL, OWING_STATUS,
  owingStatusSql,
} from './case-sums'

type Row = 'NEW' | 'OLD'

// For each table read: the cases a row of it touches (a SELECT of case numbers), whether a
// change of that row can matter at all (so bulk writes of cases that do not owe stay cheap), and
// the columns whose update can change a due: an update of other columns does not even compile
// the trigger into its statement.
interface Feed {
  table: string
  cases: (row: Row) => string
  matters?: (row: Row) => string
  updated: string[]
}

const statusOfCase = (row: Row) => `(SELECT case_status FROM case_table WHERE case_id = ${row}.case_id) = '${OWING_STATUS}'`
const ofTheCase = (table: string, updated: string[]): Feed => ({ table, cases: (row) => `SELECT ${row}.case_id`, matters: statusOfCase, updated })
// Found by the column's index, never by walking the status index over every owing case.
const owingCasesWhere = (column: string) => (row: Row) =>
  `SELECT case_id FROM case_table c WHERE c.${column} = ${row}.${column} AND ${owingStatusSql('c', false)}`

export const OWING_FEEDS: Feed[] = [
  {
    table: 'case_table',
    cases: (row) => `SELECT ${row}.case_id`,
    matters: (row) => `${row}.case_status = '${OWING_STATUS}'`,
    updated: ['case_id', 'case_date', 'case_status', 'collection_charges', 'patient_id', 'referrer_id'],
  },
  ofTheCase('case_lab', ['case_id', 'rateid', 'applied_rate']),
  ofTheCase('case_lab_pay', ['case_id', 'paid', 'discount']),
  ofTheCase('case_pay_history', ['case_id', 'pay_type', 'amount']),
  {
    table: 'rate',
    cases: (row) => `SELECT cl.case_id FROM case_lab cl INNER JOIN case_table c ON c.case_id = cl.case_id
      WHERE cl.rateid = ${row}.rateid AND ${owingStatusSql('c', false)}`,
    updated: ['rateid', 'rate', 'lab_type'],
  },
  { table: 'patient', cases: owingCasesWhere('patient_id'), updated: ['patient_id'] },
  { table: 'referrer', cases: owingCasesWhere('referrer_id'), updated: ['referrer_id'] },
]

// The owing cases among the cases `cases` names (a SELECT of case numbers; none: every case),
// with their figures: each due is computed once (a filter on it in the same statement would
// compute it twice) and the cases that owe nothing go again.
const owingRowsSql = (cases?: string) => `INSERT INTO owing_case (case_id, case_date, due, total, paid, discount, received, collected)
  SELECT c.case_id, c.case_date, ${caseDueOfRowSql('c')}, ${caseTotalSql('c.case_id')}, ${casePaidSql('c.case_id')}, ${caseDiscountSql('c.case_id')},
    ${caseItemsReceivedSql('c.case_id')}, ${caseCollectedSql('c.case_id')} ${OWING_CASE_TABLES}
  WHERE ${cases ? `c.case_id IN (${cases}) AND ${owingStatusSql('c', false)}` : owingStatusSql('c')} AND ${OWING_HAS_ITEMS_SQL};
  DELETE FROM owing_case WHERE ${cases ? `case_id IN (${cases}) AND ` : ''}due <= 0`

const refreshSql = (cases: string) => `DELETE FROM owing_case WHERE case_id IN (${cases});
  ${owingRowsSql(cases)};`

function feedTriggers(feed: Feed): { name: string; sql: string }[] {
  const events: { event: string; rows: Row[] }[] = [
    { event: 'INSERT', rows: ['NEW'] },
    { event: 'DELETE', rows: ['OLD'] },
    { event: 'UPDATE', rows: ['OLD', 'NEW'] },
  ]
  return events.map(({ event, rows }) => {
    const name = `owing_${feed.table}_${event.toLowerCase()}`
    const when = [
      ...(feed.matters ? [rows.map((row) => feed.matters!(row)).join(' OR ')] : []),
      ...(event === 'UPDATE' ? [feed.updated.map((column) => `NEW.${column} IS NOT OLD.${column}`).join(' OR ')] : []),
    ]
    const whenText = when.length > 0 ? ` WHEN ${when.map((part) => `(${part})`).join(' AND ')}` : ''
    const cases = rows.map((row) => feed.cases(row)).join(' UNION ')
    const on = event === 'UPDATE' ? `UPDATE OF ${feed.updated.join(', ')}` : event
    return { name, sql: `CREATE TRIGGER ${name} AFTER ${on} ON ${feed.table}${whenText} BEGIN ${refreshSql(cases)} END` }
  })
}

const TOTAL_TRIGGERS = [
  { name: 'owing_total_added', sql: 'CREATE TRIGGER owing_total_added AFTER INSERT ON owing_case BEGIN UPDATE owing_total SET cases = cases + 1, due = due + NEW.due; END' },
  { name: 'owing_total_removed', sql: 'CREATE TRIGGER owing_total_removed AFTER DELETE ON owing_case BEGIN UPDATE owing_total SET cases = cases - 1, due = due - OLD.due; END' },
  { name: 'owing_total_changed', sql: 'CREATE TRIGGER owing_total_changed AFTER UPDATE ON owing_case BEGIN UPDATE owing_total SET due = due - OLD.due + NEW.due; END' },
]

const FEED_TRIGGERS = OWING_FEEDS.flatMap(feedTriggers)
const TRIGGERS = [...TOTAL_TRIGGERS, ...FEED_TRIGGERS]

// Built anew each time: whatever an earlier rule left goes first. The rows are filled before the
// feeds' triggers exist and the total is filled from them by its own triggers.
export const owingCasesStatements: string[] = [
  ...TRIGGERS.map(({ name }) => `DROP TRIGGER IF EXISTS ${name}`),
  'DROP TABLE IF EXISTS owing_case',
  'DROP TABLE IF EXISTS owing_total',
  `CREATE TABLE owing_case (case_id INTEGER PRIMARY KEY, case_date INTEGER, due INTEGER NOT NULL, total INTEGER, paid REAL, discount REAL,
    received INTEGER, collected INTEGER)`,
  // A period's rows newest first and its sums, read along the index.
  'CREATE INDEX owing_case_by_date ON owing_case (case_date, case_id, due, total, paid)',
  'CREATE TABLE owing_total (id INTEGER PRIMARY KEY CHECK (id = 1), cases INTEGER NOT NULL, due INTEGER NOT NULL)',
  'INSERT INTO owing_total (id, cases, due) VALUES (1, 0, 0)',
  ...TOTAL_TRIGGERS.map(({ sql }) => sql),
  owingRowsSql(),
  ...FEED_TRIGGERS.map(({ sql }) => sql),
]

export const OWING_TRIGGER_NAMES = TRIGGERS.map(({ name }) => name)

// FNV-1a over the statements: the migration's key changes with any of them.
function fingerprint(texts: string[]): string {
  let hash = 0x811c9dc5
  for (const char of texts.join('\n')) {
    hash ^= char.codePointAt(0)!
    hash = Math.imul(hash, 0x01000193) >>> 0
  }
  return hash.toString(16).padStart(8, '0')
}
export const OWING_CASES_KEY = `owing_cases_${fingerprint(owingCasesStatements)}`

export const OWING_TOTAL_QUERY = 'SELECT cases, due FROM owing_total WHERE id = 1'
// A list row's sums of the kept owing case `row`, named as caseSumsSql names them.
export const keptSumsSql = (row: string) =>
  `${row}.total AS total, ${row}.paid AS paid, ${row}.discount AS discount, ${row}.received AS received, ${row}.collected AS collected`
// A period's owing cases (both bounds inclusive): their count and the sums of their figures.
export const OWING_PERIOD_QUERY = `SELECT COUNT(*) AS count, COALESCE(SUM(due), 0) AS due, COALESCE(SUM(total), 0) AS total, COALESCE(SUM(paid), 0) AS paid
  FROM owing_case WHERE case_date >= ? AND case_date <= ?`
