CREATE TABLE IF NOT EXISTS case_pay_history (
  cphid INTEGER PRIMARY KEY AUTOINCREMENT,
  case_id INTEGER,
  pay_date_time INTEGER,
  pay_type TEXT,
  amount REAL,
  mode TEXT,
  user_id INTEGER DEFAULT 1,
  received_by TEXT DEFAULT ''
)
