CREATE TABLE IF NOT EXISTS possible_results (
  orderid INTEGER,
  possible_result TEXT,
  abnormal INTEGER,
  paramid INTEGER
)
