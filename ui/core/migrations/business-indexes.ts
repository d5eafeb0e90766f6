// The business reports pick a referrer's cases of a period, and a period's payments through
// their cases: without these every case of the referrer, or every payment, is walked.
export const BUSINESS_INDEXES_KEY = 'create_business_report_indexes_v1'

export const businessIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_case_table_referrer_case_date ON case_table (referrer_id, case_date)',
  'CREATE INDEX IF NOT EXISTS idx_case_pay_history_case_id ON case_pay_history (case_id)',
]
