CREATE TABLE IF NOT EXISTS activity_referrer_case_change (
  act_ref_case_change INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  ref_case_id INTEGER,
  old_referrer_id INTEGER,
  new_referrer_id INTEGER
)
