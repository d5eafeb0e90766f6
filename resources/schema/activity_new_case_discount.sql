CREATE TABLE IF NOT EXISTS activity_new_case_discount (
  act_new_case_dis_id INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  new_case_discount REAL,
  case_id INTEGER
)
