CREATE TABLE IF NOT EXISTS rate (
  rateid INTEGER PRIMARY KEY AUTOINCREMENT,
  rate_test_name TEXT DEFAULT '',
  rate REAL DEFAULT 0,
  for_gender TEXT DEFAULT 'Both',
  share_amount REAL DEFAULT 0,
  test_booking_allowed TEXT DEFAULT 'yes',
  lab_type TEXT DEFAULT 'lab',
  lab_id INTEGER DEFAULT 1
)
