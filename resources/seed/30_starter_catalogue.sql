-- A small starter catalogue of common tests, each with its rate (prices 0: the laboratory sets them).
-- Reference ranges are adult ranges, given by sex where men and women differ.
-- Ids stay below those of the built-in catalogue definitions and of the default-result repairs.
INSERT INTO units (unitid, unitname) VALUES
  (2, 'mm/hr'),
  (3, 'mmol/L'),
  (5, 'ng/mL'),
  (6, 'µg/dL'),
  (8, 'µIU/mL'),
  (9, 'mg/L');

INSERT INTO categories (catid, orderid, catname) VALUES
  (3, 3, 'SEROLOGY'),
  (5, 5, 'IMMUNOASSAY');

INSERT INTO tests (testid, test_name, short_name, test_type, orderid, catid, method, instrument, interpretation,
                   notes, fee, comments, bold, display_test_name_in_report) VALUES
  (1, 'ESR', 'ESR', 'single-parameter', 1, 1, '', '', '', '', 0, '', 0, 1),
  (2, 'BLOOD GROUP & Rh TYPE', 'BG', 'single-parameter', 2, 1, '', '', '', '', 0, '', 0, 1),
  (3, 'HAEMOGLOBIN (Hb)', 'Hb', 'single-parameter', 3, 1, '', '', '', '', 0, '', 0, 1),
  (4, 'RANDOM BLOOD SUGAR', 'RBS', 'single-parameter', 4, 2, '', '', '', '', 0, '', 0, 1),
  (5, 'POST PRANDIAL BLOOD SUGAR', 'PPBS', 'single-parameter', 5, 2, '', '', '', '', 0, '', 0, 1),
  (6, 'GLYCATED HAEMOGLOBIN (HbA1c)', 'HbA1c', 'single-parameter', 6, 2, '', '', '', '', 0, '', 0, 1),
  (7, 'SERUM CREATININE', 'S.CREAT', 'single-parameter', 7, 2, '', '', '', '', 0, '', 0, 1),
  (8, 'SERUM URIC ACID', 'S.UA', 'single-parameter', 8, 2, '', '', '', '', 0, '', 0, 1),
  (9, 'SERUM ELECTROLYTES', 'ELEC', 'multi-parameter', 9, 2, '', '', '', '', 0, '', 0, 1),
  (10, 'THYROID PROFILE (T3, T4, TSH)', 'TFT', 'multi-parameter', 10, 5, '', '', '', '', 0, '', 0, 1),
  (11, 'C-REACTIVE PROTEIN (CRP)', 'CRP', 'single-parameter', 11, 3, '', '', '', '', 0, '', 0, 1),
  (12, 'HBsAg', 'HBsAg', 'single-parameter', 12, 3, '', '', '', '', 0, '', 0, 1),
  (13, 'URINE PREGNANCY TEST', 'UPT', 'single-parameter', 13, 4, '', '', '', '', 0, '', 0, 1),
  (14, 'GAMMA GLUTAMYL TRANSFERASE (GGT)', 'GGT', 'single-parameter', 14, 2, '', '', '', '', 0, '', 0, 1);

INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result,
                        optional, removed) VALUES
  (1, 1, 1, 'ESR', 2, 'numeric', '', '', 0, 0),
  (2, 2, 1, 'BLOOD GROUP & Rh TYPE', 58, 'singleline', '', '', 0, 0),
  (3, 3, 1, 'HAEMOGLOBIN (Hb)', 7, 'numeric', '', '', 0, 0),
  (4, 4, 1, 'RANDOM BLOOD SUGAR', 19, 'numeric', '', '', 0, 0),
  (5, 5, 1, 'POST PRANDIAL BLOOD SUGAR', 19, 'numeric', '', '', 0, 0),
  (6, 6, 1, 'GLYCATED HAEMOGLOBIN (HbA1c)', 1, 'numeric', '', '', 0, 0),
  (7, 7, 1, 'SERUM CREATININE', 19, 'numeric', '', '', 0, 0),
  (8, 8, 1, 'SERUM URIC ACID', 19, 'numeric', '', '', 0, 0),
  (9, 9, 1, 'Sodium', 3, 'numeric', '', '', 0, 0),
  (10, 9, 2, 'Potassium', 3, 'numeric', '', '', 0, 0),
  (11, 9, 3, 'Chloride', 3, 'numeric', '', '', 0, 0),
  (12, 10, 1, 'T3 (Triiodothyronine)', 5, 'numeric', '', '', 0, 0),
  (13, 10, 2, 'T4 (Thyroxine)', 6, 'numeric', '', '', 0, 0),
  (14, 10, 3, 'TSH', 8, 'numeric', '', '', 0, 0),
  (15, 11, 1, 'C-REACTIVE PROTEIN (CRP)', 9, 'numeric', '', '', 0, 0),
  (16, 12, 1, 'HBsAg', 58, 'singleline', '', 'Non Reactive', 0, 0),
  (17, 13, 1, 'URINE PREGNANCY TEST', 58, 'singleline', '', 'Negative', 0, 0),
  (18, 14, 1, 'GAMMA GLUTAMYL TRANSFERASE (GGT)', 11, 'numeric', '', '', 0, 0);

INSERT INTO numeric_range (numeric_range_id, paramid, gender, min_age, max_age, min_age_unit, max_age_unit,
                           lower_value, upper_value, in_words, show_in_words, default_result) VALUES
  (1, 1, 'Male', 18, 100, 'Years', 'Years', 0, 15, '0 - 15', 0, ''),
  (2, 1, 'Female', 18, 100, 'Years', 'Years', 0, 20, '0 - 20', 0, ''),
  (3, 3, 'Male', 18, 100, 'Years', 'Years', 13.0, 17.0, '13.0 - 17.0', 0, ''),
  (4, 3, 'Female', 18, 100, 'Years', 'Years', 12.0, 15.0, '12.0 - 15.0', 0, ''),
  (5, 4, 'Any', 18, 100, 'Years', 'Years', 70, 140, '70 - 140', 0, ''),
  (6, 5, 'Any', 18, 100, 'Years', 'Years', 70, 140, '70 - 140', 0, ''),
  (7, 6, 'Any', 18, 100, 'Years', 'Years', 4.0, 5.6, '4.0 - 5.6', 0, ''),
  (8, 7, 'Male', 18, 100, 'Years', 'Years', 0.7, 1.3, '0.7 - 1.3', 0, ''),
  (9, 7, 'Female', 18, 100, 'Years', 'Years', 0.6, 1.1, '0.6 - 1.1', 0, ''),
  (10, 8, 'Male', 18, 100, 'Years', 'Years', 3.4, 7.0, '3.4 - 7.0', 0, ''),
  (11, 8, 'Female', 18, 100, 'Years', 'Years', 2.4, 6.0, '2.4 - 6.0', 0, ''),
  (12, 9, 'Any', 18, 100, 'Years', 'Years', 135, 145, '135 - 145', 0, ''),
  (13, 10, 'Any', 18, 100, 'Years', 'Years', 3.5, 5.1, '3.5 - 5.1', 0, ''),
  (14, 11, 'Any', 18, 100, 'Years', 'Years', 98, 107, '98 - 107', 0, ''),
  (15, 12, 'Any', 18, 100, 'Years', 'Years', 0.8, 2.0, '0.8 - 2.0', 0, ''),
  (16, 13, 'Any', 18, 100, 'Years', 'Years', 5.1, 14.1, '5.1 - 14.1', 0, ''),
  (17, 14, 'Any', 18, 100, 'Years', 'Years', 0.27, 4.20, '0.27 - 4.20', 0, ''),
  (18, 15, 'Any', 18, 100, 'Years', 'Years', 0, 6, '< 6.0', 0, ''),
  (19, 18, 'Male', 18, 100, 'Years', 'Years', 10, 71, '10 - 71', 0, ''),
  (20, 18, 'Female', 18, 100, 'Years', 'Years', 6, 42, '6 - 42', 0, '');

INSERT INTO rate (rateid, rate_test_name, rate, for_gender, share_amount, test_booking_allowed, lab_type, lab_id) VALUES
  (1, 'ESR', 0, 'Both', 0, 'yes', 'lab', 1),
  (2, 'BLOOD GROUP & Rh TYPE', 0, 'Both', 0, 'yes', 'lab', 1),
  (3, 'HAEMOGLOBIN (Hb)', 0, 'Both', 0, 'yes', 'lab', 1),
  (4, 'RANDOM BLOOD SUGAR', 0, 'Both', 0, 'yes', 'lab', 1),
  (5, 'POST PRANDIAL BLOOD SUGAR', 0, 'Both', 0, 'yes', 'lab', 1),
  (6, 'GLYCATED HAEMOGLOBIN (HbA1c)', 0, 'Both', 0, 'yes', 'lab', 1),
  (7, 'SERUM CREATININE', 0, 'Both', 0, 'yes', 'lab', 1),
  (8, 'SERUM URIC ACID', 0, 'Both', 0, 'yes', 'lab', 1),
  (9, 'SERUM ELECTROLYTES', 0, 'Both', 0, 'yes', 'lab', 1),
  (10, 'THYROID PROFILE (T3, T4, TSH)', 0, 'Both', 0, 'yes', 'lab', 1),
  (11, 'C-REACTIVE PROTEIN (CRP)', 0, 'Both', 0, 'yes', 'lab', 1),
  (12, 'HBsAg', 0, 'Both', 0, 'yes', 'lab', 1),
  (13, 'URINE PREGNANCY TEST', 0, 'Female', 0, 'yes', 'lab', 1),
  (14, 'GAMMA GLUTAMYL TRANSFERASE (GGT)', 0, 'Both', 0, 'yes', 'lab', 1);

INSERT INTO rate_test (rateid, testid) VALUES
  (1, 1),
  (2, 2),
  (3, 3),
  (4, 4),
  (5, 5),
  (6, 6),
  (7, 7),
  (8, 8),
  (9, 9),
  (10, 10),
  (11, 11),
  (12, 12),
  (13, 13),
  (14, 14);
