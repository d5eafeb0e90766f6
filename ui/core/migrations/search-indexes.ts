// Indexes that keep the header's global search quick on large databases: first name and
// mobile in NOCASE order (so a case-blind LIKE prefix can use them), and the join and the
// newest-first order on cases.
export const SEARCH_INDEXES_KEY = 'create_search_indexes_v1'

export const searchIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_patient_first_name_nocase ON patient (first_name COLLATE NOCASE)',
  'CREATE INDEX IF NOT EXISTS idx_patient_mobile_nocase ON patient (mobile COLLATE NOCASE)',
  'CREATE INDEX IF NOT EXISTS idx_case_table_patient_id ON case_table (patient_id)',
  'CREATE INDEX IF NOT EXISTS idx_case_table_case_date ON case_table (case_date)',
]

// The patient directory's filters: last-name prefixes in NOCASE order and the registration
// period (the first-name index above serves first-name prefixes).
export const PATIENT_INDEXES_KEY = 'create_patient_directory_indexes_v1'

export const patientIndexStatements = [
  'CREATE INDEX IF NOT EXISTS idx_patient_last_name_nocase ON patient (last_name COLLATE NOCASE)',
  'CREATE INDEX IF NOT EXISTS idx_patient_registered_on ON patient (registered_on)',
]
