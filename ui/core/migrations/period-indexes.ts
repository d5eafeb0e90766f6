// Reads of a period that grew with the database: the referrer directory's registration period
// walked every referrer, and the dues of a period were picked among every case still owing by
// status alone. The status index stays: the dues of all time are read in case order through it.
export const PERIOD_INDEXES_KEY = 'create_period_indexes_v1'

export const periodIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_referrer_reg_date ON referrer (reg_date)',
  'CREATE INDEX IF NOT EXISTS idx_case_table_status_date ON case_table (case_status, case_date)',
]
