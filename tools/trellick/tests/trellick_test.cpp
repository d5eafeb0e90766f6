/*
 * Runs the built program as a separate process on throwaway database copies, then checks its exit
 * code, its exact output and the rows it left behind. The fixture supplies the directory, the
 * environment and the keyed seed copies, and collects each run's output for a check at teardown.
 * Most tests prepare files, run the program once or more, and reopen the databases with the key to
 * read them. Two kinds of comparison show that nothing changed: file bytes where the key does not
 * fit, and a typed dump of the catalogue tables where it does.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "seed_fixture.hpp"

namespace fs = std::filesystem;
using seedtest::query;
using seedtest::Rows;
using testsupport::kTestPassphrase;
using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

// The leading newline is part of the expected text, so the output of several targets is compared
// by joining these strings in run order.
std::string banner(const std::string& path) { return "\n=== Applying All New Panels v2 to: " + path + " ===\n"; }
std::string success(const std::string& path) { return "Successfully configured All New Panels v2 in " + path + "\n"; }
// A wrong key shows at the keying step, not at the first catalogue statement.
const std::string kNotADatabase = "Error: \"Error executing [PRAGMA key]: file is not a database\"\n";

// Every row of every catalogue table, in storage order, each value with its type. The link rows' own
// engine-given key and the booking times are left out: they change with every write by design.
std::string dump(sqlite3* db) {
  // Two dumps are equal only if each table holds the same rows in the same rowid order, so a row
  // deleted and written back under a new rowid can show up as a difference.
  std::string out;
  for (const char* table : {"units", "categories", "tests", "parameters", "numeric_range", "panel", "panel_test",
                            "rate", "rate_test", "rate_panel", "app_migrations", "result"}) {
    std::string columns;
    for (const auto& col : query(db, std::string("PRAGMA table_info(") + table + ")")) {
      if (col[1] == "panel_detail_id" || col[1] == "applied_at") continue;
      // Builds one expression such as quote(unitid) || '|' || quote(unitname). quote() keeps the
      // number 5 apart from the text '5', and turns NULL into the word NULL; a bare NULL would
      // make the whole joined row NULL.
      columns += (columns.empty() ? "quote(" : " || '|' || quote(") + col[1] + ")";
    }
    out += std::string("[") + table + "]\n";
    for (const auto& row : query(db, "SELECT " + columns + " FROM " + table + " ORDER BY rowid")) out += row[0] + "\n";
  }
  return out;
}

// googletest makes a new fixture object for each test, so files, environment changes and collected
// results do not carry over from one test to the next.
class Trellick : public ::testing::Test {
 protected:
  // Must stay declared before env, whose initialiser builds a path from it.
  TempDir dir;
  std::map<std::string, std::string> env{{"OSTREL_DB_PASSPHRASE", kTestPassphrase},
                                         {"XDG_DATA_HOME", (dir / "data").string()}};
  // Holds the result of each run for the passphrase check in TearDown; its size also serves one
  // test as a counter for unique file names.
  std::vector<ProcessResult> seen;

  // Returns a copy, so a result kept by a test stays valid when a later run makes the vector grow.
  ProcessResult run(const std::vector<std::string>& args) {
    seen.push_back(testsupport::run_program(TRELLICK_PATH, args, env));
    return seen.back();
  }

  // A copy of a seed database made by the seed builder (built once per test program).
  std::string seed(const std::string& name, const std::string& passphrase = kTestPassphrase) {
    // Static, so it outlives the single test: the first request for a passphrase builds a seed
    // file named after it, and later requests only copy that file.
    static TempDir built;
    fs::path source = built / passphrase;
    if (!fs::exists(source)) seedtest::build_seed(source, passphrase);
    fs::path path = dir / name;
    fs::create_directories(path.parent_path());
    // copy_file without an overwrite option throws if the destination exists, so each name can be
    // used once per test.
    fs::copy_file(source, path);
    return path.string();
  }

  std::string plain_db(const std::string& name) {
    fs::path path = dir / name;
    testsupport::make_plain_db(path, "CREATE TABLE units (unitid INTEGER PRIMARY KEY, unitname TEXT);");
    return path.string();
  }

  // The temporary connection lives until the end of the full expression, so the handle from get()
  // is still valid while query reads from it.
  Rows q(const std::string& path, const std::string& sql) { return query(seedtest::open_keyed(path).get(), sql); }

  // Also runs after a failed ASSERT, so the output of each run is searched for the usual test
  // passphrase whatever the outcome.
  void TearDown() override {
    for (const auto& r : seen) {
      EXPECT_EQ(r.out.find(kTestPassphrase), std::string::npos);
      EXPECT_EQ(r.err.find(kTestPassphrase), std::string::npos);
    }
  }
};

// The limit of three targets goes by position, and a skipped path still uses up its place: a is
// index 0, missing is 1, b is 2, and the fourth argument is never looked at.
TEST_F(Trellick, AppliesTargetsInOrderAndSkipsAMissingExtra) {
  std::string a = seed("a.db"), b = seed("b.db");
  std::string missing = (dir / "missing.db").string();
  auto r = run({a, missing, b, seed("ignored.db")});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, banner(a) + success(a) + banner(b) + success(b));
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(missing));
  for (const auto& path : {a, b}) EXPECT_EQ(q(path, "SELECT count(*) FROM app_migrations"), (Rows{{"5"}})) << path;
  EXPECT_EQ(q((dir / "ignored.db").string(), "SELECT count(*) FROM app_migrations"), (Rows{{"0"}}));
}

TEST_F(Trellick, WithoutArgumentsAppliesTheCurrentUsersDatabase) {
  // The default path is derived from XDG_DATA_HOME, which the fixture points at the data folder in
  // dir, so the seed has to sit at exactly this relative path.
  std::string live = seed("data/com.ostrel.quarvel/ostrel.db");
  auto r = run({});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, banner(live) + success(live));
}

TEST_F(Trellick, AFailingTargetStopsTheRun) {
  struct Case { const char* what; std::vector<std::string> targets; std::string out; std::vector<std::string> untouched; };
  std::string good = seed("good.db"), plain = plain_db("plain.db"), other_key = seed("other-key.db", "an0ther-Passphr4");
  std::string extra1 = seed("extra1.db"), extra2 = seed("extra2.db");
  // Each target has its own transaction, so in the second case the good database stays configured
  // although the next one fails. The targets after the failing one get no banner and keep their
  // bytes.
  const std::vector<Case> cases = {
      {"failing primary", {plain, extra1, extra2}, banner(plain), {extra1, extra2}},
      {"failing first extra", {good, other_key, extra2}, banner(good) + success(good) + banner(other_key), {extra2}},
  };
  for (const auto& c : cases) {
    std::map<std::string, std::string> before;
    for (const auto& path : c.untouched) before[path] = testsupport::read_file(path);
    auto r = run(c.targets);
    EXPECT_EQ(r.exit_code, 1) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, kNotADatabase) << c.what;
    for (const auto& [path, bytes] : before) EXPECT_EQ(testsupport::read_file(path), bytes) << c.what << ": " << path;
  }
}

// A file that the passphrase does not open is left exactly as it was.
TEST_F(Trellick, WrongPassphraseOrPlainFileIsNotADatabase) {
  for (const auto& path : {plain_db("plain.db"), seed("other-key.db", "an0ther-Passphr4")}) {
    std::string before = testsupport::read_file(path);
    auto r = run({path});
    EXPECT_EQ(r.exit_code, 1) << path;
    EXPECT_EQ(r.out, banner(path));
    EXPECT_EQ(r.err, kNotADatabase);
    // Bytes can be compared here because the run ends at its first read, before the transaction
    // begins.
    EXPECT_EQ(testsupport::read_file(path), before) << path;
  }
}

// The primary target is opened without the existence check that lets extras be skipped, so a
// missing path is an error here. The valid extra that follows must not be reached, hence a single
// banner.
TEST_F(Trellick, TargetsThatCannotBeOpened) {
  fs::create_directory(dir / "a-folder");
  struct Case { std::string path; std::string shown; };
  std::string odd = (dir / "no such folder" / "we\"ird\\na\tme.db").string();
  std::string odd_shown = (dir / "no such folder").string() + "/we\\\"ird\\\\na\\tme.db";
  const std::vector<Case> cases = {
      {(dir / "missing.db").string(), (dir / "missing.db").string()},
      {(dir / "a-folder").string(), (dir / "a-folder").string()},
      {odd, odd_shown},
  };
  for (const auto& c : cases) {
    // The arguments are built before run stores its result, so the extras are named extra-0,
    // extra-1 and extra-2 and the copies never collide.
    auto r = run({c.path, seed("extra-" + std::to_string(seen.size()) + ".db")});
    EXPECT_EQ(r.exit_code, 1) << c.path;
    EXPECT_EQ(r.out, banner(c.path));
    EXPECT_EQ(r.err, "Error: \"Could not open database at " + c.shown + "\"\n");
  }
  EXPECT_FALSE(fs::exists(dir / "missing.db"));
}

// The statements of one target are all applied or none: here the urine parameter 415 is held by
// another test, so its plain insert fails near the end and everything before it is rolled back.
TEST_F(Trellick, AFailureMidwayLeavesTheTargetAsItWas) {
  std::string db = seed("lab.db");
  {
    auto conn = seedtest::open_keyed(db);
    // Besides the clash on 415, test 2590 already exists with parameter 900 of its own, so the
    // dump also shows whether rows already filed under that test come through the rollback.
    seedtest::exec(conn.get(),
                   "INSERT INTO parameters (paramid, testid, parm_name, unitid) VALUES (415, 7, 'Taken', 19);"
                   "INSERT INTO tests (testid, test_name) VALUES (2590, 'Urine Routine');"
                   "INSERT INTO parameters (paramid, testid, parm_name, unitid) VALUES (900, 2590, 'Own', 58);");
  }
  std::string before = dump(seedtest::open_keyed(db).get());
  auto r = run({db});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err,
            "Error: \"Error executing [INSERT INTO parameters (paramid, testid, orderid, parm_name, unitid, input_type, "
            "group_by, default_result, optional, removed)\\n                    VALUES (415, 2590, 6, 'Quantity', 58, "
            "'text', '', '20ML', 0, 0);]: UNIQUE constraint failed: parameters.paramid\"\n");
  EXPECT_EQ(dump(seedtest::open_keyed(db).get()), before);
}

// Results stored under the panels stay, whatever their test.
TEST_F(Trellick, StoredResultsAreKept) {
  std::string db = seed("lab.db");
  const std::string results =
      "SELECT case_id, panel_id, testid, paramid, result_value FROM result ORDER BY rowid";
  {
    auto conn = seedtest::open_keyed(db);
    // The rows cover a test inside panel 25's range 2611 to 2618, test 2000 outside it under the
    // same panel, a result under panel 23, and a urine result with no panel.
    seedtest::exec(conn.get(),
                   "INSERT INTO result (case_id, testid, panel_id, paramid, result_value) VALUES"
                   " (1, 2611, 25, 447, '40'), (1, 2000, 25, 9000, 'old'), (2, 1, 23, 1, '12'),"
                   " (3, 2590, NULL, 410, '1.015');");
  }
  Rows before = q(db, results);
  auto r = run({db});
  // Must hold before the comparison means anything: a failed run is rolled back and would leave
  // the results equal too.
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(q(db, results), before);
}

// What one run writes is the shared catalogue definition, row for row; a second run changes nothing.
TEST_F(Trellick, WritesTheDefinitionAndASecondRunChangesNothing) {
  std::string db = seed("lab.db");
  ASSERT_EQ(run({db}).exit_code, 0);
  auto conn = seedtest::open_keyed(db);
  sqlite3* handle = conn.get();

  std::ifstream in(CATALOGUE_DEFINITION);
  auto definition = nlohmann::json::parse(in);
  std::vector<nlohmann::json> items(definition["panels"].begin(), definition["panels"].end());
  items.push_back(definition["fbs"]);
  items.push_back(definition["urine_routine"]);
  // Pairs each table with the column that identifies its rows. The link tables are not in this
  // list; the queries further down check them.
  const std::vector<std::pair<std::string, std::string>> keyed = {
      {"units", "unitid"}, {"tests", "testid"}, {"parameters", "paramid"},
      {"numeric_range", "numeric_range_id"}, {"panel", "panel_id"}, {"rate", "rateid"}};
  // Guards against loops that pass by checking nothing, since a table absent from an item is
  // skipped silently. The sum expected below is 151.
  size_t rows_checked = 0;
  for (const auto& item : items) {
    for (const auto& [table, key] : keyed) {
      if (!item.contains(table)) continue;
      for (const auto& row : item[table]) {
        if (row.value("only", "") == "desktop") continue;
        std::string where = " FROM " + table + " WHERE " + key + " = " + row[key].dump();
        for (const auto& [column, value] : row.items()) {
          // These keys are notes inside the definition and not database columns, so selecting them
          // would fail.
          if (column == "desktop" || column == "only" || column == "values_indent") continue;
          Rows got = query(handle, "SELECT typeof(" + column + "), " + column + where);
          // Stops the test unless exactly one row matches, which also protects the got[0] reads
          // below.
          ASSERT_EQ(got.size(), 1u) << table << " " << row[key];
          std::string what = table + " " + row[key].dump() + " " + column;
          if (value.is_string()) {
            EXPECT_EQ(got[0], (std::vector<std::string>{"text", value.get<std::string>()})) << what;
          } else {
            // Only text storage is ruled out, so a number passes as integer or real: 1 and 1.0
            // compare equal.
            EXPECT_NE(got[0][0], "text") << what;
            EXPECT_DOUBLE_EQ(std::stod(got[0][1]), value.get<double>()) << what;
          }
        }
        ++rows_checked;
      }
    }
  }
  // Units 62-69, 39 tests, 43 parameters and 43 ranges of the panels and FBS, 13 urine parameters,
  // 4 panels and the FBS rate.
  EXPECT_EQ(rows_checked, 8u + 39u + 43u + 43u + 13u + 4u + 1u);

  struct Case { const char* what; std::string sql; Rows expected; };
  // The trailing 1 in the panel rows means the stored order of links equals the order by testid.
  // Their counts, 13 + 7 + 8 + 10 = 38, plus FBS test 2629 give the 39 tests above. The last query
  // adds up parameters without a unit, tests without a category and unit names that repeat when
  // case and outer spaces are ignored; counts cannot be negative, so a total of 0 means each is 0.
  const std::vector<Case> cases = {
      {"panel tests in order",
       "SELECT panel_id, count(*), min(testid), max(testid), group_concat(testid) = (SELECT group_concat(testid)"
       " FROM (SELECT testid FROM panel_test p2 WHERE p2.panel_id = panel_test.panel_id ORDER BY testid))"
       " FROM panel_test WHERE panel_id BETWEEN 23 AND 26 GROUP BY panel_id ORDER BY panel_id",
       {{"23", "13", "2591", "2603", "1"}, {"24", "7", "2604", "2610", "1"}, {"25", "8", "2611", "2618", "1"},
        {"26", "10", "2619", "2628", "1"}}},
      {"one rate link per panel", "SELECT rateid, panel_id FROM rate_panel ORDER BY panel_id",
       {{"340", "23"}, {"341", "24"}, {"343", "25"}, {"345", "26"}}},
      {"FBS billed by rate 348", "SELECT rateid, testid FROM rate_test WHERE rateid = 348", {{"348", "2629"}}},
      {"urine routine parameters", "SELECT count(*), min(paramid), max(paramid) FROM parameters WHERE testid = 2590",
       {{"13", "410", "422"}}},
      {"bookings",
       "SELECT migration_key FROM app_migrations ORDER BY migration_key",
       {{"add_cbc_new_panel_v2"}, {"add_kft_new_panel_v2"}, {"add_lft_new_panel_v2"},
        {"add_lipid_profile_new_panel_v2"}, {"add_urine_routine_new_v2"}}},
      {"spot values", "SELECT (SELECT test_name FROM tests WHERE testid = 2621), (SELECT short_name FROM tests"
       " WHERE testid = 2609), (SELECT in_words FROM numeric_range WHERE numeric_range_id = 1380),"
       " (SELECT length(interpretation) FROM panel WHERE panel_id = 23),"
       " (SELECT show_in_words IS NULL FROM numeric_range WHERE numeric_range_id = 1358)",
       {{". INDIRECT BILIRUBIN", "CHOL/HDL", "3.0--4.5", "980", "1"}}},
      // The seed holds every unit and category the definitions name, so reports can join them.
      {"units and categories joined",
       "SELECT (SELECT count(*) FROM parameters LEFT JOIN units USING (unitid) WHERE units.unitid IS NULL)"
       " + (SELECT count(*) FROM tests LEFT JOIN categories USING (catid) WHERE categories.catid IS NULL)"
       " + (SELECT count(*) FROM (SELECT 1 FROM units WHERE TRIM(unitname) <> ''"
       " GROUP BY LOWER(TRIM(unitname)) HAVING count(*) > 1))",
       {{"0"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(query(handle, c.sql), c.expected) << c.what;

  std::string first = dump(handle);
  // Drops the test's own connection before the program opens the file again; handle must not be
  // used from here on.
  conn = base::Connection();
  auto again = run({db});
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(dump(seedtest::open_keyed(db).get()), first);
}

TEST_F(Trellick, BadPassphraseSettingIsNamedNotShown) {
  std::string db = seed("lab.db");
  env["OSTREL_DB_PASSPHRASE"] = "short";
  auto r = run({db});
  EXPECT_EQ(r.exit_code, 1);
  // Even the banner is absent, because the setting is read before the first target is touched.
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("OSTREL_DB_PASSPHRASE"), std::string::npos) << r.err;
  // The fixture's teardown looks only for the usual passphrase, so this value is searched for
  // here. The message therefore cannot contain the word at all, not even in a phrase like "too
  // short".
  EXPECT_EQ(r.err.find("short"), std::string::npos);
}

}  // namespace
