CREATE TABLE IF NOT EXISTS result (
  case_id INTEGER,
  testid INTEGER,
  package_id INTEGER,
  panel_id INTEGER,
  paramid INTEGER,
  result_value TEXT
)
