CREATE TABLE IF NOT EXISTS usgxraysignature (
  signno INTEGER PRIMARY KEY AUTOINCREMENT,
  signedby TEXT,
  signaturetext TEXT,
  signatureimageid INTEGER,
  labtype TEXT
)
