CREATE TABLE IF NOT EXISTS case_lab_pay (
  case_id INTEGER,
  lab_type TEXT,
  paid REAL,
  discount REAL
)
