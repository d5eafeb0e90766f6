CREATE TABLE IF NOT EXISTS result_template (
  case_id INTEGER,
  rateid INTEGER,
  result_template TEXT
)
