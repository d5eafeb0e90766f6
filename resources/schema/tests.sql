CREATE TABLE IF NOT EXISTS tests (
  testid INTEGER PRIMARY KEY AUTOINCREMENT,
  test_name TEXT DEFAULT '',
  short_name TEXT DEFAULT '',
  test_type TEXT DEFAULT '',
  orderid INTEGER DEFAULT 0,
  catid INTEGER DEFAULT 0,
  method TEXT DEFAULT '',
  instrument TEXT DEFAULT '',
  interpretation TEXT DEFAULT '',
  notes TEXT DEFAULT '',
  fee REAL DEFAULT 0,
  comments TEXT DEFAULT '',
  bold INTEGER DEFAULT 0,
  display_test_name_in_report INTEGER DEFAULT 1
)
