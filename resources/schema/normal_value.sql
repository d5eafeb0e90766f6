CREATE TABLE IF NOT EXISTS normal_value (paramid INTEGER, nvalue TEXT)
