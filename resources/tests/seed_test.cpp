/*
 * Checks the seed database from two sides. The ShippedSeed tests open a keyed copy of the built
 * file and compare its format, table layout and rows with fixed expectations and with the
 * committed schema texts. The SeedBuilder tests run the builder itself in a temporary folder, once
 * with another passphrase and once with a text that must fail. Queries return rows of text, so
 * numbers are compared as strings and a whole result, row count included, must match.
 */
#include <gtest/gtest.h>

#include <set>

#include "seed_fixture.hpp"
#include "settings.hpp"

namespace fs = std::filesystem;
using seedtest::query;
using seedtest::Rows;
using testsupport::TempDir;

namespace {

// The shipped seed, read from a copy so that no test can touch the build's file.
class ShippedSeed : public ::testing::Test {
 protected:
  // The order of these members matters: copy is computed from dir, and conn, declared last, is
  // destroyed before the folder that holds its file.
  TempDir dir;
  fs::path copy = dir / "ostrel.db";
  base::Connection conn;

  void SetUp() override {
    ASSERT_TRUE(fs::exists(SEED_DB_PATH));
    fs::copy_file(SEED_DB_PATH, copy);
    conn = seedtest::open_keyed(copy, base::db_passphrase());
  }
  Rows q(const std::string& sql) { return query(conn.get(), sql); }
};

TEST_F(ShippedSeed, IsEncryptedSelfContainedAndSound) {
  // An unencrypted SQLite file begins with this 16-byte header. The explicit length 16 keeps the
  // closing zero byte in the expected string; without it the string would hold 15 characters and
  // the comparison could never be equal.
  EXPECT_NE(testsupport::read_file(SEED_DB_PATH).substr(0, 16), std::string("SQLite format 3\0", 16));
  for (const char* suffix : {"-wal", "-shm", "-journal"}) {
    EXPECT_FALSE(fs::exists(std::string(SEED_DB_PATH) + suffix)) << suffix;
  }
  EXPECT_EQ(q("PRAGMA integrity_check"), (Rows{{"ok"}}));
  EXPECT_EQ(q("PRAGMA journal_mode"), (Rows{{"delete"}}));

  // Keyed in SQLCipher 3 compatibility: the same passphrase with the current defaults does not read it.
  auto plain_key = base::open_existing(copy);
  ASSERT_TRUE(plain_key);
  // Setting a key succeeds even when it is wrong for the file, because SQLCipher derives and tries
  // it at the first read. The failure is therefore expected from the SELECT below, not here.
  ASSERT_FALSE(base::exec_sql(plain_key->get(), base::key_statement(base::db_passphrase())));
  EXPECT_EQ(base::exec_sql(plain_key->get(), "SELECT count(*) FROM sqlite_master"),
            std::optional<std::string>("file is not a database"));
}

// Each table of the seed is exactly what its committed text declares, and there is one text per table.
TEST_F(ShippedSeed, TablesMatchTheSchemaTexts) {
  std::set<std::string> texts;
  for (const auto& file : seedtest::schema_texts()) {
    std::string table = file.stem().string();
    texts.insert(table);
    // Each text gets its own in-memory database, so a text that relies on another table or creates
    // a second one shows up by itself.
    auto fresh = base::open_or_create(":memory:");
    ASSERT_TRUE(fresh);
    ASSERT_FALSE(base::exec_sql(fresh->get(), seedtest::read_text(file))) << file;
    EXPECT_EQ(query(fresh->get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"),
              (Rows{{table}}))
        << file << " must create exactly its own table";
    // The rows give each column's position, name, type, NOT NULL flag, default and primary key
    // place, so a reordered column fails as well as a changed one. Indexes and foreign keys are
    // not part of this comparison.
    std::string info = "PRAGMA table_info(\"" + table + "\")";
    EXPECT_EQ(q(info), query(fresh->get(), info)) << table;
  }
  // Adding or removing a schema text means changing this number too; it catches a text lost from
  // both the folder and the seed, which the set comparison below would accept.
  EXPECT_EQ(texts.size(), 39u);
  std::set<std::string> tables;
  for (const auto& row : q("SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'")) {
    tables.insert(row[0]);
  }
  EXPECT_EQ(tables, texts);
}

TEST_F(ShippedSeed, Content) {
  struct Case { const char* what; std::string sql; Rows expected; };
  // BETWEEN includes both ends, so 62 to 69 covers 8 unit ids. Test 325 lies outside the run 2589
  // to 2629 and is named separately. Counts cannot be negative, so the sum is 0 only when every
  // range is free.
  const std::string built_in_ids =
      "SELECT (SELECT count(*) FROM units WHERE unitid BETWEEN 62 AND 69)"
      " + (SELECT count(*) FROM tests WHERE testid BETWEEN 2589 AND 2629 OR testid = 325)"
      " + (SELECT count(*) FROM parameters WHERE paramid BETWEEN 126 AND 465)"
      " + (SELECT count(*) FROM numeric_range WHERE numeric_range_id BETWEEN 1357 AND 1400)"
      " + (SELECT count(*) FROM panel WHERE panel_id BETWEEN 23 AND 26)"
      " + (SELECT count(*) FROM rate WHERE rateid BETWEEN 340 AND 348)";
  // Starting from 0 lets each table add one term of the form + (count), giving a single number
  // that is 0 only if all the tables are empty.
  std::string empty_tables = "SELECT 0";
  for (const char* t : {"patient", "case_table", "case_lab", "case_lab_pay", "case_pay_history", "result",
                        "result_template", "usgxraysignature", "activity", "activity_rate",
                        "activity_new_case_discount", "activity_discount", "activity_referrer_case_change",
                        "activity_patient", "activity_referrer", "case_deletion_log", "app_migrations", "user"}) {
    empty_tables += std::string(" + (SELECT count(*) FROM ") + t + ")";
  }
  // The last case relies on AUTOINCREMENT, which picks a key above the stored seq: with units at
  // 69 the next new unit gets 70, just past the range checked through built_in_ids.
  const std::vector<Case> cases = {
      {"centre row", "SELECT centre_number, centre_currency, show_centre_name, show_logo, bill_margin FROM centre",
       {{"1", "₹", "1", "1", "7"}}},
      {"self-referral", "SELECT ref_title, ref_first_name, ref_last_name, active FROM referrer",
       {{"Mr.", "Self", "", "true"}}},
      {"signing doctors", "SELECT sdno FROM sign_doctor", {{"1"}}},
      {"no people, cases, money, results, logs or users", empty_tables, {{"0"}}},
      {"units the definitions name",
       "SELECT group_concat(unitid) FROM (SELECT unitid FROM units WHERE unitid IN (1, 4, 7, 11, 19, 38, 58)"
       " ORDER BY unitid)", {{"1,4,7,11,19,38,58"}}},
      {"categories the definitions name",
       "SELECT group_concat(catid) FROM (SELECT catid FROM categories WHERE catid IN (1, 2, 4) ORDER BY catid)",
       {{"1,2,4"}}},
      {"owners of the repaired parameters",
       "SELECT group_concat(testid) FROM (SELECT testid FROM tests WHERE testid IN (213, 276, 279, 2588)"
       " ORDER BY testid)", {{"213,276,279,2588"}}},
      {"nothing under the ids the built-in writers own", built_in_ids, {{"0"}}},
      {"prices, shares and fees of 0",
       "SELECT (SELECT count(*) FROM rate WHERE rate <> 0 OR share_amount <> 0)"
       " + (SELECT count(*) FROM tests WHERE fee <> 0)", {{"0"}}},
      {"a starter catalogue", "SELECT count(*) >= 10 FROM rate_test JOIN tests USING (testid)", {{"1"}}},
      {"every starter test is billable",
       "SELECT count(*) FROM tests WHERE testid NOT IN (213, 276, 279, 2588)"
       " AND testid NOT IN (SELECT testid FROM rate_test)", {{"0"}}},
      {"parameters and tests join their unit and category",
       "SELECT (SELECT count(*) FROM parameters LEFT JOIN units USING (unitid) WHERE units.unitid IS NULL)"
       " + (SELECT count(*) FROM tests LEFT JOIN categories USING (catid) WHERE categories.catid IS NULL)",
       {{"0"}}},
      {"ranges by sex come in pairs",
       "SELECT count(DISTINCT paramid) > 0, sum(gender = 'Male') = sum(gender = 'Female') FROM numeric_range"
       " WHERE gender IN ('Male', 'Female')", {{"1", "1"}}},
      {"new catalogue keys start above the built-in ids",
       "SELECT name, seq FROM sqlite_sequence WHERE name IN ('units', 'tests', 'parameters', 'numeric_range',"
       " 'panel', 'rate') ORDER BY name",
       {{"numeric_range", "1400"}, {"panel", "26"}, {"parameters", "465"}, {"rate", "348"}, {"tests", "2629"},
        {"units", "69"}}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and the label tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(q(c.sql), c.expected) << c.what;
}

// A seed keyed with the passphrase setting opens with that value only.
TEST(SeedBuilder, KeysWithThePassphraseSetting) {
  TempDir dir;
  seedtest::build_seed(dir / "seed.db", "an0ther-Passphr4");
  // The builder ran with a different value, so reading with the default test passphrase must
  // throw; the open after it shows that the file itself is good.
  EXPECT_THROW(seedtest::open_keyed(dir / "seed.db", testsupport::kTestPassphrase), std::runtime_error);
  auto conn = seedtest::open_keyed(dir / "seed.db", "an0ther-Passphr4");
  EXPECT_EQ(query(conn.get(), "SELECT count(*) FROM centre"), (Rows{{"1"}}));
}

// A failing text names its file and leaves whatever was at the output path as it was.
TEST(SeedBuilder, FailureLeavesThePreviousFile) {
  TempDir dir;
  fs::copy(SEED_DIR, dir / "seed");
  // The builder runs the schema texts first and then the seed folder in name order, so this insert
  // fails inside the open transaction, after tables have already been created.
  testsupport::write_file(dir / "seed" / "99_broken.sql", "INSERT INTO nowhere VALUES (1);");
  testsupport::write_file(dir / "ostrel.db", "previous");
  auto r = testsupport::run_program(SEEDBUILD_PATH, {SCHEMA_DIR, (dir / "seed").string(), (dir / "ostrel.db").string()},
                                    {{"OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase}});
  // Exit code 1 is a failed build; the builder returns 2 for a wrong number of arguments.
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Error: \"99_broken.sql: no such table: nowhere\"\n");
  EXPECT_EQ(testsupport::read_file(dir / "ostrel.db"), "previous");
  EXPECT_FALSE(fs::exists(dir / "ostrel.db.building"));
  EXPECT_FALSE(fs::exists(dir / "ostrel.db.building-journal"));
}

}  // namespace
