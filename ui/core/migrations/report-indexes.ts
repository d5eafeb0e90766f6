// The day's income of today's reports and the dashboard sums the payments of one day: without
// an index on the payment time it walks every payment ever taken.
export const REPORT_INDEXES_KEY = 'create_report_list_indexes_v1'

export const reportIndexStatements = ['CREATE INDEX IF NOT EXISTS idx_case_pay_history_pay_date_time ON case_pay_history (pay_date_time)']
