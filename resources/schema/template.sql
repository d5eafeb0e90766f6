CREATE TABLE IF NOT EXISTS template (
  template_id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT DEFAULT '',
  report_title TEXT DEFAULT '',
  template_type TEXT DEFAULT '',
  sex TEXT DEFAULT 'Both',
  min_age REAL,
  max_age REAL,
  report_content TEXT DEFAULT ''
)
