-- Rows the built-in catalogue definitions refer to without writing them.
-- Unit names stay distinct (ignoring case) from the built-in units 62 to 69, since units are found by name.
INSERT INTO units (unitid, unitname) VALUES
  (1, '%'),
  (4, 'µm³'),
  (7, 'g/dL'),
  (11, 'U/L'),
  (19, 'mg/dl'),
  (38, 'pg/cell'),
  (58, '');

INSERT INTO categories (catid, orderid, catname) VALUES
  (1, 1, 'HAEMATOLOGY'),
  (2, 2, 'BIOCHEMISTRY'),
  (4, 4, 'CLINICAL PATHOLOGY');

-- Owners of the red-cell parameters that the blood count definitions repair.
INSERT INTO tests (testid, test_name, short_name, test_type, orderid, catid, method, instrument, interpretation,
                   notes, fee, comments, bold, display_test_name_in_report) VALUES
  (213, 'MCH', 'MCH', 'single-parameter', 30, 1, '', '', '', '', 0, '', 0, 1),
  (276, 'MCHC', 'MCHC', 'single-parameter', 31, 1, '', '', '', '', 0, '', 0, 1),
  (279, 'RDW-CV', 'RDW-CV', 'single-parameter', 32, 1, '', '', '', '', 0, '', 0, 1),
  (2588, 'PCT', 'PCT', 'single-parameter', 33, 1, '', '', '', '', 0, '', 0, 1);
