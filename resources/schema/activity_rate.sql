CREATE TABLE IF NOT EXISTS activity_rate (
  act_rate_id INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  case_id INTEGER,
  rate_ids_added TEXT,
  rate_ids_removed TEXT
)
