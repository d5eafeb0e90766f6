CREATE TABLE IF NOT EXISTS numeric_range (
  numeric_range_id INTEGER PRIMARY KEY AUTOINCREMENT,
  paramid INTEGER,
  gender TEXT,
  min_age REAL,
  max_age REAL,
  min_age_unit TEXT,
  max_age_unit TEXT,
  lower_value REAL,
  upper_value REAL,
  in_words TEXT,
  show_in_words INTEGER,
  default_result TEXT DEFAULT ''
)
