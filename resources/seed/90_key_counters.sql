-- New catalogue rows take keys above every fixed id that the built-in catalogue definitions and the
-- panel-update program write (units to 69, tests to 2629, parameters to 465, ranges to 1400, panels to 26,
-- rates to 348): a row the laboratory adds must never share an id that those writers overwrite.
DELETE FROM sqlite_sequence WHERE name IN ('units', 'tests', 'parameters', 'numeric_range', 'panel', 'rate');
INSERT INTO sqlite_sequence (name, seq) VALUES
  ('units', 69),
  ('tests', 2629),
  ('parameters', 465),
  ('numeric_range', 1400),
  ('panel', 26),
  ('rate', 348);
