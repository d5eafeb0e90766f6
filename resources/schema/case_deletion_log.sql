CREATE TABLE IF NOT EXISTS case_deletion_log (
  del_id INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER NOT NULL,
  patient_id INTEGER,
  patient_name TEXT DEFAULT '',
  total_amount REAL DEFAULT 0,
  paid_amount REAL DEFAULT 0,
  case_date INTEGER,
  patient_deleted INTEGER DEFAULT 0,
  other_cases_count INTEGER DEFAULT 0,
  deleted_by_user_id INTEGER,
  deleted_by_username TEXT DEFAULT '',
  deleted_by_role TEXT DEFAULT '',
  deleted_at INTEGER NOT NULL,
  reason TEXT DEFAULT ''
)
