CREATE TABLE IF NOT EXISTS patient (
  patient_id INTEGER PRIMARY KEY AUTOINCREMENT,
  title TEXT,
  first_name TEXT,
  last_name TEXT,
  sex TEXT,
  years INTEGER,
  months INTEGER,
  days INTEGER,
  mobile TEXT,
  email TEXT,
  address TEXT,
  aadharno TEXT,
  registered_on INTEGER
)
