CREATE TABLE IF NOT EXISTS case_table (
  case_id INTEGER PRIMARY KEY AUTOINCREMENT,
  patient_id INTEGER,
  referrer_id INTEGER,
  collection_charges REAL,
  case_date INTEGER,
  case_status TEXT,
  discount_type TEXT,
  payment_mode TEXT,
  created_by_user_id INTEGER DEFAULT 1,
  created_by_username TEXT DEFAULT '',
  created_by_role TEXT DEFAULT '',
  report_date INTEGER DEFAULT NULL
)
