CREATE TABLE IF NOT EXISTS sign_doctor (
  sdno INTEGER,
  doc_name_1 TEXT,
  doc_degree_1 TEXT,
  doc_name_2 TEXT,
  doc_degree_2 TEXT
)
