CREATE TABLE IF NOT EXISTS user (
  userid INTEGER PRIMARY KEY AUTOINCREMENT,
  username TEXT DEFAULT '',
  password TEXT DEFAULT '',
  email TEXT DEFAULT '',
  role TEXT DEFAULT 'employee',
  full_name TEXT DEFAULT '',
  phone TEXT DEFAULT '',
  is_active INTEGER DEFAULT 1,
  permissions TEXT DEFAULT '',
  created_at INTEGER
)
