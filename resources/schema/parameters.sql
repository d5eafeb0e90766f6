CREATE TABLE IF NOT EXISTS parameters (
  paramid INTEGER PRIMARY KEY AUTOINCREMENT,
  testid INTEGER DEFAULT 0,
  orderid INTEGER DEFAULT 0,
  parm_name TEXT DEFAULT '',
  unitid INTEGER DEFAULT 0,
  input_type TEXT DEFAULT '',
  group_by TEXT DEFAULT '',
  default_result TEXT DEFAULT '',
  optional INTEGER DEFAULT 0,
  removed INTEGER DEFAULT 0
)
