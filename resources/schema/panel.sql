CREATE TABLE IF NOT EXISTS panel (
  panel_id INTEGER PRIMARY KEY AUTOINCREMENT,
  panel_name TEXT DEFAULT '',
  catid INTEGER DEFAULT 0,
  interpretation TEXT DEFAULT '',
  hide_test_details INTEGER DEFAULT 0,
  orderid INTEGER DEFAULT 0
)
