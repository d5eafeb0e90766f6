CREATE TABLE IF NOT EXISTS activity_discount (
  act_dis_id INTEGER PRIMARY KEY AUTOINCREMENT,
  actid INTEGER,
  case_id INTEGER,
  discount_old TEXT,
  discount_new REAL
)
