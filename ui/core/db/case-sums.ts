// The one integer cut of case money, as statement text: a department's items summed at their
// price (the snapshot taken at booking, else the rate's current price), then cut to the integer
// part. The case total is the sum of its departments' cut totals. The bill, the due check, the
// settlement, the lists and the reports that show a case's or a department's total all count
// through these, so no page cuts once over a whole case where the bill cuts per department.

// An item's price: `item` and `rate` are the aliases of `case_lab` and `rate` in the statement.
export const itemPriceSql = (item: string, rate: string) => `COALESCE(${item}.applied_rate, ${rate}.rate)`

// A department's total over the grouped items of one case and department.
export const departmentTotalSql = (item: string, rate: string) => `CAST(SUM(${itemPriceSql(item, rate)}) AS INTEGER)`

// The case total of the case `caseId` names (a column or "?"); empty (null) without items.
export function caseTotalSql(caseId: string): string {
  return `(SELECT SUM(department_total) FROM (SELECT ${departmentTotalSql('tl', 'tr')} AS department_total
    FROM case_lab tl INNER JOIN rate tr ON tr.rateid = tl.rateid WHERE tl.case_id = ${caseId} GROUP BY tr.lab_type))`
}
export const casePaidSql = (caseId: string) => `(SELECT SUM(paid) FROM case_lab_pay WHERE case_id = ${caseId})`
export const caseDiscountSql = (caseId: string) => `(SELECT SUM(discount) FROM case_lab_pay WHERE case_id = ${caseId})`

// A case row's money columns: `total`, `paid` and `discount`, each empty when it has no rows,
// and what was received for its items and its charge (`received`, `collected`).
export const caseSumsSql = (caseId: string) =>
  `${caseTotalSql(caseId)} AS total, ${casePaidSql(caseId)} AS paid, ${caseDiscountSql(caseId)} AS discount, ${caseReceivedSql(caseId)}`

// ---- The due of a case ------------------------------------------------------------------------
// The bill's balance: the case total, less its discount, plus its collection charge, less what
// was received for the items and for the charge. Money received for the items is recorded twice,
// in the payments (income less refunds) and in the money rows (paid); a case stored without one
// of its rows, or without its ledger rows, lacks one record, so the larger counts, never both.
// Every payment counts by its whole amount, as the bill counts it; money.ts's caseDue is the
// same rule over these columns.

const netPaymentsSql = (caseId: string, plus: string, minus: string) =>
  `COALESCE((SELECT SUM(CASE WHEN pay_type = '${plus}' THEN CAST(amount AS INTEGER) WHEN pay_type = '${minus}' THEN -CAST(amount AS INTEGER) END)
     FROM case_pay_history WHERE case_id = ${caseId}), 0)`
// What was received for the items, given the case's sum of the money rows' paid.
const itemsReceivedSql = (caseId: string, paidSum: string) => `MAX(COALESCE(CAST(${paidSum} AS INTEGER), 0), ${netPaymentsSql(caseId, 'income', 'refund')})`
export const caseItemsReceivedSql = (caseId: string) => itemsReceivedSql(caseId, casePaidSql(caseId))
export const caseCollectedSql = (caseId: string) => netPaymentsSql(caseId, 'collection', 'collection_refund')

// The two received columns a list row needs beside its sums to get its due (caseDue).
export const caseReceivedSql = (caseId: string) =>
  `${caseItemsReceivedSql(caseId)} AS received, ${caseCollectedSql(caseId)} AS collected`

// The due of the case row `row` (the alias of case_table in the statement); 0 when cancelled.
// Its discount and its items' receipts are read in one pass over its money rows: the totals of
// every owing case cost one look at each of their rows.
// `total` is the case's total where the statement has summed it already (a column).
export function caseDueOfRowSql(row: string, total = caseTotalSql(`${row}.case_id`)): string {
  const caseId = `${row}.case_id`
  return `CASE WHEN ${row}.case_status = 'cancelled' THEN 0 ELSE
      COALESCE(${total}, 0) + COALESCE(CAST(${row}.collection_charges AS INTEGER), 0)
      - (SELECT COALESCE(CAST(SUM(discount) AS INTEGER), 0) + ${itemsReceivedSql(caseId, 'SUM(paid)')} FROM case_lab_pay WHERE case_id = ${caseId})
      - ${caseCollectedSql(caseId)} END`
}

// The due of the case `caseId` names (a column or "?", named once); empty for no case.
export const caseDueSql = (caseId: string) => `(SELECT ${caseDueOfRowSql('dc')} FROM case_table dc WHERE dc.case_id = ${caseId})`

// ---- The cases still owing ------------------------------------------------------------------
// A case owes while its status is "due", it has items of a known rate, its patient and referrer
// are there, and its due is above 0. `c`, `p` and `ref` are the aliases the tables below give.
export const OWING_CASE_TABLES = `FROM case_table c
  CROSS JOIN patient p ON c.patient_id = p.patient_id
  CROSS JOIN referrer ref ON c.referrer_id = ref.referrer_id`
export const OWING_STATUS = 'due'
// Unindexed where the cases are already picked by number: the status index would walk every owing case.
export const owingStatusSql = (row: string, indexed = true) => `${indexed ? '' : '+'}${row}.case_status = '${OWING_STATUS}'`
export const OWING_HAS_ITEMS_SQL = 'EXISTS (SELECT 1 FROM case_lab cl INNER JOIN rate r ON r.rateid = cl.rateid WHERE cl.case_id = c.case_id)'
