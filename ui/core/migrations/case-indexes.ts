// Indexes for the per-case reads of the case lists, the bill and the deletion: without them
// every case's items and money rows are found by walking the whole table.
export const CASE_INDEXES_KEY = 'create_case_list_indexes_v1'

export const caseIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_case_lab_case_id ON case_lab (case_id)',
  'CREATE INDEX IF NOT EXISTS idx_case_lab_pay_case_id ON case_lab_pay (case_id)',
]
