CREATE TABLE IF NOT EXISTS panel_test (
  panel_id INTEGER NOT NULL,
  testid INTEGER NOT NULL,
  panel_detail_id INTEGER PRIMARY KEY AUTOINCREMENT,
  panel_orderid INTEGER
)
