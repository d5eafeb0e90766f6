CREATE TABLE IF NOT EXISTS activity_referrer (
  act_ref_id INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  referrer_id INTEGER,
  ref_old_name TEXT,
  ref_new_name TEXT,
  ref_first_last TEXT
)
