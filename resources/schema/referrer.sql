CREATE TABLE IF NOT EXISTS referrer (
  referrer_id INTEGER PRIMARY KEY AUTOINCREMENT,
  ref_title TEXT,
  ref_first_name TEXT,
  ref_last_name TEXT,
  degree TEXT,
  ref_mobile TEXT,
  ref_email TEXT,
  ref_address TEXT,
  active INTEGER,
  reg_date INTEGER
)
