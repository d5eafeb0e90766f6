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

// A case row's three money columns, `total`, `paid` and `discount`, each empty when it has no rows.
export const caseSumsSql = (caseId: string) =>
  `${caseTotalSql(caseId)} AS total, ${casePaidSql(caseId)} AS paid, ${caseDiscountSql(caseId)} AS discount`
