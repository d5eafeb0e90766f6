/*
 * Runs the built morvane program as a separate process on databases in a temporary folder and
 * checks its exit code, standard output and standard error. The fixture supplies the passphrase
 * and data folder through the environment, and each case makes the database files it needs.
 * Results passed through track are searched for the passphrase when the case ends. One case also
 * runs trellick, to compare how both programs report a locked database.
 */
#include <gtest/gtest.h>

#include "keyed_db.hpp"
#include "test_support.hpp"

using testsupport::kTestPassphrase;
using testsupport::ProcessResult;
using testsupport::TempDir;

namespace {

class Morvane : public ::testing::Test {
 protected:
  // Must stay declared before env, whose initializer builds a path from it; members are
  // initialized in declaration order.
  TempDir dir;
  std::map<std::string, std::string> env{{"OSTREL_DB_PASSPHRASE", kTestPassphrase},
                                         {"XDG_DATA_HOME", (dir / "data").string()}};

  ProcessResult run(const std::vector<std::string>& args) { return testsupport::run_program(MORVANE_PATH, args, env); }

  // Creates the two-row database that most cases query. The second row has a NULL orderid, so the
  // default query shows both a number and NULL.
  std::string catalogue_db() {
    auto path = dir / "lab.db";
    testsupport::make_encrypted_db(path,
        "CREATE TABLE panel (panel_id INTEGER PRIMARY KEY, panel_name TEXT, orderid INTEGER);"
        "INSERT INTO panel VALUES (23, 'CBC (New)', 23), (24, 'Lipid Profile (New)', NULL);");
    return path.string();
  }

  // Every case must keep the passphrase out of what the program prints.
  void TearDown() override {
    for (const auto& r : seen) {
      EXPECT_EQ(r.out.find(kTestPassphrase), std::string::npos);
      EXPECT_EQ(r.err.find(kTestPassphrase), std::string::npos);
    }
  }
  // TearDown sees just the results stored here, so a run that skips track is not searched for the
  // passphrase.
  std::vector<ProcessResult> seen;
  ProcessResult track(ProcessResult r) { seen.push_back(r); return r; }
};

TEST_F(Morvane, DefaultQueryOnGivenPath) {
  std::string db = catalogue_db();
  auto r = track(run({db}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Connecting to: " + db + "\n" +
                   "--- RUNNING: SELECT panel_id, panel_name, orderid FROM panel; ---\n"
                   "panel_id=23 | panel_name=CBC (New) | orderid=23\n"
                   "panel_id=24 | panel_name=Lipid Profile (New) | orderid=NULL\n");
  EXPECT_EQ(r.err, "");
}

// With no arguments the path comes from XDG_DATA_HOME, which the fixture points at the data
// folder, plus the program's identifier and ostrel.db.
TEST_F(Morvane, DefaultPathIsTheLiveDatabase) {
  auto live = dir / "data" / "com.ostrel.quarvel";
  std::filesystem::create_directories(live);
  testsupport::make_encrypted_db(live / "ostrel.db", "CREATE TABLE panel (panel_id, panel_name, orderid);");
  auto r = track(run({}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "Connecting to: " + (live / "ostrel.db").string());
}

// How the engine's values are printed, one row per case.
TEST_F(Morvane, RowFormatting) {
  std::string db = catalogue_db();
  struct Case { std::string select; std::string line; };
  // Values reach the printer as C strings, so the blob 41 42 00 43 44 ends at its zero byte and
  // prints AB. A text 'NULL' and a real NULL look the same, and a separator inside a value is not
  // escaped.
  const std::vector<Case> cases = {
      {"SELECT 42 AS n", "n=42"},
      {"SELECT -7 AS n", "n=-7"},
      {"SELECT 18.0 AS r", "r=18.0"},
      {"SELECT CAST(18 AS REAL) AS r", "r=18.0"},
      {"SELECT 0.1 AS r", "r=0.1"},
      {"SELECT 1.0/3 AS r", "r=0.333333333333333"},
      {"SELECT 1e20 AS r", "r=1.0e+20"},
      {"SELECT NULL AS x", "x=NULL"},
      {"SELECT '' AS t", "t="},
      {"SELECT 'NULL' AS t", "t=NULL"},
      {"SELECT 'a | b=c' AS t", "t=a | b=c"},
      {"SELECT 'ünï ₹' AS t", "t=ünï ₹"},
      {"SELECT CAST(X'41FF42' AS TEXT) AS t", "t=A\xEF\xBF\xBD" "B"},
      {"SELECT X'4142004344' AS b", "b=AB"},
      {"SELECT 1 AS a, 2 AS a", "a=1 | a=2"},
      {"SELECT 1 AS \"col ñ\"", "col ñ=1"},
  };
  for (const auto& c : cases) {
    auto r = track(run({db, c.select}));
    EXPECT_EQ(r.exit_code, 0) << c.select << ": " << r.err;
    // Takes the last line: the search starts at size - 2 to skip the final newline, finds the one
    // before it and begins just after that. The two heading lines ensure there is one.
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    EXPECT_EQ(last, c.line + "\n") << c.select;
  }
}

TEST_F(Morvane, SeveralStatementsPrintEveryRowSet) {
  std::string db = catalogue_db();
  auto r = track(run({db, "SELECT 1 AS a; SELECT 2 AS b UNION ALL SELECT 3;"}));
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("a=1\nb=2\nb=3\n"), std::string::npos) << r.out;
}

// With the engine's empty-result callbacks switched on by the text itself, a statement without
// rows hands the printer its column names and no values: it prints the names alone.
TEST_F(Morvane, EmptyResultCallbacksPrintTheColumnNames) {
  std::string db = catalogue_db();
  auto r = track(run({db, "PRAGMA empty_result_callbacks=1; SELECT * FROM panel WHERE 0; SELECT 7 AS n;"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The first " ---\n" ends the heading; adding its 5 characters leaves the rows alone.
  EXPECT_EQ(r.out.substr(r.out.find(" ---\n") + 5), "panel_id= | panel_name= | orderid=\nn=7\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(Morvane, WriteCommitsAndPrintsNoRow) {
  std::string db = catalogue_db();
  auto r = track(run({db, "UPDATE panel SET orderid = 99 WHERE panel_id = 23;"}));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "Connecting to: " + db + "\n--- RUNNING: UPDATE panel SET orderid = 99 WHERE panel_id = 23; ---\n");
  // A second process reads the value back, which shows that the update reached the file and not
  // just the first connection.
  auto check = track(run({db, "SELECT orderid FROM panel WHERE panel_id = 23"}));
  EXPECT_NE(check.out.find("orderid=99\n"), std::string::npos);
}

TEST_F(Morvane, SecondStatementFailsAfterFirstPrinted) {
  std::string db = catalogue_db();
  // Rows are printed as they arrive, so the first result stays on standard output although the run
  // as a whole fails.
  auto r = track(run({db, "SELECT 5 AS first; SELECT nope FROM missing;"}));
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("first=5\n"), std::string::npos);
  EXPECT_EQ(r.err, "Error: \"no such table: missing\"\n");
}

TEST_F(Morvane, ErrorCases) {
  std::string db = catalogue_db();
  auto plain = dir / "plain.db";
  testsupport::make_plain_db(plain, "CREATE TABLE panel (panel_id);");
  auto wrong_key = dir / "other-key.db";
  // An unencrypted file and one with another passphrase give the same message, because neither can
  // be read as a database with the configured key.
  testsupport::make_encrypted_db(wrong_key, "CREATE TABLE panel (panel_id);", "another-Passphr4");
  std::filesystem::create_directory(dir / "a-folder");

  struct Case { std::vector<std::string> args; std::string err; };
  const std::vector<Case> cases = {
      {{(dir / "no-such-folder" / "x.db").string()}, "Error: \"could not open database\"\n"},
      {{(dir / "a-folder").string()}, "Error: \"could not open database\"\n"},
      {{(dir / "missing.db").string()}, "Error: \"could not open database\"\n"},
      {{plain.string()}, "Error: \"file is not a database\"\n"},
      {{wrong_key.string()}, "Error: \"file is not a database\"\n"},
      {{db, "SELEC 1"}, "Error: \"near \\\"SELEC\\\": syntax error\"\n"},
  };
  for (const auto& c : cases) {
    auto r = track(run(c.args));
    EXPECT_EQ(r.exit_code, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err) << c.args[0];
  }
  // A missing file is refused, never created empty.
  EXPECT_FALSE(std::filesystem::exists(dir / "missing.db"));
}

// While another connection holds the database's exclusive lock (as a restore does), both
// console programs wait their while and then say plainly that the database is busy.
TEST_F(Morvane, BothConsoleProgramsReportABusyDatabase) {
  std::string db = catalogue_db();
  // The holder has to outlive the loop below, since closing it would release the lock. A set
  // outcome means an error, hence ASSERT_FALSE on the two calls that follow.
  auto holder = base::open_existing(db);
  ASSERT_TRUE(holder);
  ASSERT_FALSE(base::unlock(holder->get(), kTestPassphrase));
  ASSERT_FALSE(base::exec_sql(holder->get(), "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;"));
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  for (const Case& c : {Case{MORVANE_PATH, {db, "INSERT INTO panel VALUES (25, 'x', 25);"}}, Case{TRELLICK_PATH, {db}}}) {
    auto r = track(testsupport::run_program(c.program, c.args, env));
    EXPECT_EQ(r.exit_code, 1) << c.program;
    EXPECT_NE(r.err.find("the database is busy: another program is using it (database is locked)"), std::string::npos)
        << c.program << ": " << r.err;
  }
}

TEST_F(Morvane, BadPassphraseSettingIsNamedNotShown) {
  std::string db = catalogue_db();
  // Covers a blank value, 5 characters, 16 characters with a quote, and 17 characters. The error
  // must name the variable without repeating its value.
  for (std::string bad : {"", "short", "has'quote-16char", "seventeen-chars-x"}) {
    env["OSTREL_DB_PASSPHRASE"] = bad.empty() ? " " : bad;
    auto r = run({db});
    EXPECT_EQ(r.exit_code, 1) << bad;
    EXPECT_NE(r.err.find("OSTREL_DB_PASSPHRASE"), std::string::npos) << r.err;
    // The empty case is left out, because searching for an empty string matches at position 0 and
    // the check would fail.
    if (bad.size() > 1) {
      EXPECT_EQ(r.err.find(bad), std::string::npos) << r.err;
    }
  }
}

TEST_F(Morvane, DatabaseIsEncryptedAndReadsBack) {
  std::string db = catalogue_db();
  std::string head = testsupport::read_file(db).substr(0, 16);
  // An unencrypted SQLite file starts with these 16 bytes. The explicit length keeps the closing
  // zero byte, which a plain C string would drop.
  EXPECT_NE(head, std::string("SQLite format 3\0", 16));
  auto r = track(run({db, "SELECT count(*) AS n FROM panel"}));
  EXPECT_NE(r.out.find("n=2\n"), std::string::npos);
}

}  // namespace
