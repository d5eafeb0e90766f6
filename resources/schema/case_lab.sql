CREATE TABLE IF NOT EXISTS case_lab (
  case_id INTEGER,
  rateid INTEGER,
  applied_rate REAL DEFAULT NULL
)
