// The due of every owing case is summed from its items, money rows and payments: these hold
// the columns those sums read beside the case number, so each case's sums are read from the
// index alone, and the owing cases are found by their status instead of walking every case.
export const DUE_INDEXES_KEY = 'create_due_indexes_v1'

export const dueIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_case_table_case_status ON case_table (case_status)',
  'CREATE INDEX IF NOT EXISTS idx_case_lab_case_price ON case_lab (case_id, rateid, applied_rate)',
  'CREATE INDEX IF NOT EXISTS idx_case_lab_pay_case_money ON case_lab_pay (case_id, paid, discount)',
  'CREATE INDEX IF NOT EXISTS idx_case_pay_history_case_money ON case_pay_history (case_id, pay_type, amount)',
]
