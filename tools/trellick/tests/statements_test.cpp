/*
 * Pins down the generated catalogue statements: how many there are of each kind, their exact text
 * at chosen positions, and which of them contain a line break. Nothing is run against a database;
 * the strings alone are compared. Because the cases address statements by index, adding or
 * removing one in the catalogue definition shifts those after it, and the totals, indexes and list
 * of broken lines must then be updated together.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue_statements.hpp"

namespace {

const std::vector<std::string>& statements() { return trellick::catalogue_statements(); }

// Searching backwards from position 0 can match just at the start, so the rest of the string is
// not scanned.
bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

TEST(CatalogueStatements, CountAndKinds) {
  ASSERT_EQ(statements().size(), 211u);
  size_t replace = 0, insert = 0, update = 0, remove = 0;
  for (const auto& s : statements()) {
    // The two INSERT prefixes differ after the first word, so no statement counts twice. Any other
    // kind fails the test and shows its text.
    if (starts_with(s, "INSERT OR REPLACE INTO ")) ++replace;
    else if (starts_with(s, "INSERT INTO ")) ++insert;
    else if (starts_with(s, "UPDATE ")) ++update;
    else if (starts_with(s, "DELETE FROM ")) ++remove;
    else ADD_FAILURE() << s;
    EXPECT_EQ(s.back(), ';') << s;
  }
  // The rate_panel links are a delete of the pair and a plain insert.
  EXPECT_EQ(replace, 143u);
  // Made up of 38 panel_test links, 4 rate_panel links, 1 rate_test link and 13 urine parameters.
  EXPECT_EQ(insert, 56u);
  EXPECT_EQ(update, 1u);
  // One delete on tests, four each on panel_test and rate_panel, and one each on rate_test and
  // parameters. With the other kinds, 143 + 56 + 1 + 11 gives the 211 above.
  EXPECT_EQ(remove, 11u);
  // Stored patient results are never deleted.
  for (const auto& s : statements()) EXPECT_EQ(s.find("FROM result"), std::string::npos) << s;
}

// Exact texts at their places: these are what an error line quotes.
TEST(CatalogueStatements, ExactTexts) {
  const std::string test_columns =
      "(testid, test_name, short_name, test_type, orderid, catid, method, instrument, interpretation, notes, fee, "
      "comments, bold, display_test_name_in_report)";
  const std::string parameter_columns =
      "(paramid, testid, orderid, parm_name, unitid, input_type, group_by, default_result, optional, removed)";
  const std::string range_columns =
      "(numeric_range_id, paramid, gender, min_age, max_age, lower_value, upper_value, in_words, min_age_unit, "
      "max_age_unit, default_result)";
  struct Case { size_t index; std::string text; };
  // The indexes follow the order of execution. Units fill 0 to 7 and the removed test is 8; the
  // first panel then has tests from 9, parameters at 22, ranges at 39, its panel row at 56 and
  // links from 58, and its migration key closes it at 73. The numbers keep the digits of the
  // definition, so 0.10 must not turn into 0.1.
  const std::vector<Case> cases = {
      {0, "INSERT OR REPLACE INTO units (unitid, unitname) VALUES (62, 'gm/dl');"},
      {7, "INSERT OR REPLACE INTO units (unitid, unitname) VALUES (69, 'mg/d');"},
      {8, "DELETE FROM tests WHERE testid = 325 AND test_name = 'sasasas';"},
      {9, "INSERT OR REPLACE INTO tests " + test_columns + " VALUES (2591, 'HAEMOGLOBIN', 'HB', 'single-parameter', "
          "901, 1, '', 'Fully Automated Cell counter - ERBA H 360', '', '', 0, '', 0, 1);"},
      {22, "INSERT OR REPLACE INTO parameters " + parameter_columns +
           " VALUES (423, 2591, 1, 'HAEMOGLOBIN', 62, 'numeric', '', '15.3', 0, 0);"},
      {39, "INSERT OR REPLACE INTO numeric_range " + range_columns +
           " VALUES (1358, 423, 'Any', 0, 100, 13.5, 18.0, '13.5-18.0', 'Years', 'Years', '15.3');"},
      {55, "INSERT OR REPLACE INTO numeric_range " + range_columns +
           " VALUES (1374, 439, 'Any', 0, 100, 0.10, 0.28, '0.10-0.28', 'Years', 'Years', '0.149');"},
      {57, "DELETE FROM panel_test WHERE panel_id = 23;"},
      {58, "INSERT INTO panel_test (panel_id, testid) VALUES (23, 2591);"},
      {71, "DELETE FROM rate_panel WHERE rateid = 340 AND panel_id = 23;"},
      {72, "INSERT INTO rate_panel (rateid, panel_id) VALUES (340, 23);"},
      {73, "INSERT OR REPLACE INTO app_migrations (migration_key) VALUES ('add_cbc_new_panel_v2');"},
      {95, "INSERT OR REPLACE INTO panel (panel_id, panel_name, catid, interpretation, hide_test_details, orderid)\n"
           "            VALUES (24, 'Lipid Profile (New)', 2, '', 0, 24);"},
      {106, "INSERT OR REPLACE INTO app_migrations (migration_key) VALUES ('add_lipid_profile_new_panel_v2');"},
      {143, "INSERT OR REPLACE INTO app_migrations (migration_key) VALUES ('add_kft_new_panel_v2');"},
      {188, "INSERT OR REPLACE INTO app_migrations (migration_key) VALUES ('add_lft_new_panel_v2');"},
      {189, "INSERT OR REPLACE INTO tests " + test_columns +
            "\n            VALUES (2629, 'FBS', 'FBS', 'single-parameter', 951, 2, '', '', '', '', 0, '', 0, 1);"},
      {191, "INSERT OR REPLACE INTO numeric_range " + range_columns +
            "\n            VALUES (1400, 465, 'Any', 0, 100, 65.0, 110.0, '65--110', 'Years', 'Years', '142');"},
      {192, "INSERT OR REPLACE INTO rate (rateid, rate_test_name, rate, for_gender, share_amount, "
            "test_booking_allowed, lab_type, lab_id)\n            VALUES (348, 'FBS (New)', 0, 'Both', 0, 'Yes', 'lab', 1);"},
      {193, "DELETE FROM rate_test WHERE rateid = 348;"},
      {194, "INSERT INTO rate_test (rateid, testid) VALUES (348, 2629);"},
      {195, "DELETE FROM parameters WHERE testid = 2590;"},
      {202, "INSERT INTO parameters " + parameter_columns + "\n                    VALUES (416, 2590, 7, 'Pus Cells', "
            "58, 'text', 'MICROSCOPIC EXAMINATION', '2--4', 0, 0);"},
      {209, "UPDATE tests SET interpretation = '' WHERE testid = 2590;"},
      {210, "INSERT OR REPLACE INTO app_migrations (migration_key) VALUES ('add_urine_routine_new_v2');"},
  };
  // Stops here on a wrong count, because operator[] does not check the indexes used below.
  ASSERT_EQ(statements().size(), 211u);
  for (const auto& c : cases) EXPECT_EQ(statements()[c.index], c.text) << "statement " << c.index;
}

TEST(CatalogueStatements, CbcPanelText) {
  // The panel row comes right before the delete of its old test links at 57.
  const std::string& cbc = statements()[56];
  const std::string head =
      "INSERT OR REPLACE INTO panel (panel_id, panel_name, catid, interpretation, hide_test_details, orderid)\n"
      "                VALUES (23, 'CBC (New)', 1, '<p><strong>Fully Automated Cell counter - ERBA H 360.</strong><br>"
      "CBC comprises of estimation of the cellular components of blood including RBCs, WBCs and Platelets.<br>";
  const std::string tail =
      "<br>Results should be interpreted in conjunction with the patient''s clinical picture and appropriate "
      "additional testing performed.</p>', 0, 23);";
  EXPECT_EQ(cbc.substr(0, head.size()), head);
  // Without this check a shorter text would make the unsigned subtraction below wrap around.
  ASSERT_GE(cbc.size(), tail.size());
  EXPECT_EQ(cbc.substr(cbc.size() - tail.size()), tail);
  // 980 characters, the one apostrophe doubled inside the statement.
  auto open = cbc.find("'<p>"), close = cbc.find("</p>'");
  // open is at the SQL quote and close at the final tag, so open + 1 and close + 4 enclose the
  // text without its quotes. The doubled apostrophe makes it 981 instead of 980.
  EXPECT_EQ(close + 4 - (open + 1), 981u);
  // The p and strong elements count twice, for their opening and closing tags: 2 + 2 + 6 = 10.
  EXPECT_EQ(std::count(cbc.begin(), cbc.end(), '<'), 10);  // p, strong, six br
}

// Only the panel rows, the FBS rows and the urine parameters break their line.
TEST(CatalogueStatements, LineBreaks) {
  std::vector<size_t> broken;
  for (size_t i = 0; i < statements().size(); ++i) {
    if (statements()[i].find('\n') != std::string::npos) broken.push_back(i);
  }
  // The four panel rows come first, then the FBS test, parameter, range and rate rows at 189 to
  // 192.
  std::vector<size_t> expected = {56, 95, 131, 174, 189, 190, 191, 192};
  // These 13 inserts rebuild the urine parameters, between the delete at 195 and the update at
  // 209, which both stay on one line.
  for (size_t i = 196; i <= 208; ++i) expected.push_back(i);
  // Both lists are in ascending order, so comparing them whole catches a missing break as well as
  // an extra one.
  EXPECT_EQ(broken, expected);
}

}  // namespace
