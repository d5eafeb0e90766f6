CREATE TABLE IF NOT EXISTS activity_patient (
  act_pat_id INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  patient_id INTEGER,
  old_name TEXT,
  new_name TEXT,
  firstorlast TEXT,
  case_id INTEGER
)
