#include <gtest/gtest.h>

#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <filesystem>
#include <map>
#include <thread>

#include "keyed_db.hpp"
#include "service_harness.hpp"
#include "services.hpp"
#include "test_support.hpp"

namespace {

using fw::Json;
using harness::call;
using harness::value_of;

class Sql : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string address;
  std::string handle;  // of the last load
  std::map<std::string, std::string> owner;  // the page that loaded each handle
  std::vector<std::pair<int, std::string>> logged;
  std::mutex log_mutex;
  std::atomic<int> in_line{0};  // transactions that joined the line for a write turn
  fw::Service sql;

  Sql() : sql(fw::services::sql_service({.log = [this](int level, const std::string& m) {
                                           std::lock_guard lock(log_mutex);
                                           logged.emplace_back(level, m);
                                         },
                                         .slow_statement_ms = 0,
                                         .in_line = [this](const std::string&) { ++in_line; }})) {}

  void SetUp() override {
    auto path = dir / "ostrel.db";
    testsupport::make_encrypted_db(path,
                                   "CREATE TABLE t(id INTEGER PRIMARY KEY AUTOINCREMENT, n INTEGER, r REAL, s TEXT, "
                                   "flag INTEGER, tflag TEXT);"
                                   "CREATE TABLE u(id INTEGER, orderid INTEGER);");
    address = "sqlite:" + path.string();
  }
  void TearDown() override { call(sql, "close"); }

  // What the page runs after a load.
  void load_and_key(const std::string& passphrase = testsupport::kTestPassphrase, const std::string& page = "") {
    handle = value_of_page(page);
    ASSERT_EQ(handle.rfind(address + "#", 0), 0u) << handle;
    for (const std::string& s : {base::key_statement(passphrase), std::string("PRAGMA cipher_compatibility = 3;"),
                                 std::string("PRAGMA busy_timeout = 5000;")}) {
      ASSERT_TRUE(call(sql, "execute", {{"db", handle}, {"query", s}, {"values", Json::array()}}, page).ok) << s;
    }
  }
  std::string value_of_page(const std::string& page) {
    auto a = call(sql, "load", {{"db", address}}, page);
    if (!a.ok) return "";
    owner[a.value.get<std::string>()] = page;
    return a.value.get<std::string>();
  }
  harness::Answer exec(const std::string& q, Json values = Json::array(), const std::string& on = "") {
    const std::string& db = on.empty() ? handle : on;
    return call(sql, "execute", {{"db", db}, {"query", q}, {"values", values}}, owner[db]);
  }
  // Its rows as the page's objects (see wire_select for the answer as it is sent).
  harness::Answer select(const std::string& q, Json values = Json::array(), const std::string& on = "") {
    harness::Answer answer = wire_select(q, std::move(values), on);
    if (answer.ok) answer.value = harness::row_objects(answer.value);
    return answer;
  }
  harness::Answer wire_select(const std::string& q, Json values = Json::array(), const std::string& on = "") {
    const std::string& db = on.empty() ? handle : on;
    return call(sql, "select", {{"db", db}, {"query", q}, {"values", values}}, owner[db]);
  }
};

TEST_F(Sql, ResultShapesOfTheKeyedConnection) {
  load_and_key();
  EXPECT_EQ(select("PRAGMA journal_mode = WAL;").value, Json::parse(R"([{"journal_mode":"wal"}])"));
  EXPECT_EQ(select("SELECT 1").value, Json::parse(R"([{"1":1}])"));

  auto inserted = exec("INSERT INTO t(n, s) VALUES (?, ?)", {7, "seven"});
  ASSERT_TRUE(inserted.ok) << inserted.error();
  EXPECT_EQ(inserted.value, Json::array({1, 1}));  // [rowsAffected, lastInsertId]
  EXPECT_EQ(exec("INSERT INTO t(n) VALUES (8), (9)").value, Json::array({2, 3}));
  EXPECT_EQ(exec("UPDATE t SET n = 0 WHERE id = 99").value[0], 0);
  EXPECT_EQ(exec("DELETE FROM t WHERE id > ?", {1}).value[0], 2);

  auto rows = select("SELECT id, n, s, r, NULL AS empty, x'0102' AS b FROM t ORDER BY id");
  ASSERT_TRUE(rows.ok) << rows.error();
  EXPECT_EQ(rows.value, Json::parse(R"([{"id":1,"n":7,"s":"seven","r":null,"empty":null,"b":[1,2]}])"));
  EXPECT_EQ(select("SELECT * FROM t WHERE id = 42").value, Json::array());
}

TEST_F(Sql, LaterColumnWinsADuplicateName) {
  load_and_key();
  ASSERT_TRUE(exec("INSERT INTO t(id, n) VALUES (1, 10)").ok);
  ASSERT_TRUE(exec("INSERT INTO u(id, orderid) VALUES (1, 20)").ok);
  EXPECT_EQ(select("SELECT 1 AS a, 2 AS a").value, Json::parse(R"([{"a":2}])"));
  EXPECT_EQ(select("SELECT t.n AS orderid, u.orderid FROM t JOIN u ON u.id = t.id").value,
            Json::parse(R"([{"orderid":20}])"));
  EXPECT_EQ(select("SELECT u.orderid, t.n AS orderid FROM t JOIN u ON u.id = t.id").value,
            Json::parse(R"([{"orderid":10}])"));
}

// Rows are written as JSON text by hand: every value must read back as the engine gave it.
TEST_F(Sql, EveryValueSurvivesTheWrittenAnswer) {
  load_and_key();
  struct Case { const char* expression; Json expected; };
  const Case cases[] = {
      {"'say \"hi\" \\ there'", "say \"hi\" \\ there"},
      {"char(10, 13, 9, 1, 31, 0, 65)", std::string("\n\r\t\x01\x1f\0A", 7)},
      {"'\u00fcn\u00ef \U0001F600'", "\u00fcn\u00ef \U0001F600"},
      {"CAST(x'ff41' AS TEXT)", "\uFFFDA"},  // invalid bytes replaced, the rest kept
      {"9223372036854775807", 9223372036854775807LL},
      {"-9223372036854775808", Json(std::numeric_limits<long long>::min())},
      {"0.1 + 0.2", 0.1 + 0.2},
      {"1e300", 1e300},
      {"-0.5", -0.5},
      {"9e999", nullptr},  // infinity has no JSON form
      {"x''", Json::array()},
      {"x'00ff'", Json::array({0, 255})},
  };
  for (const auto& c : cases) {
    auto answer = select(std::string("SELECT ") + c.expression + " AS v");
    ASSERT_TRUE(answer.ok) << c.expression << ": " << answer.error();
    EXPECT_EQ(answer.value, Json::array({Json{{"v", c.expected}}})) << c.expression;
  }
  // A whole float stays a float.
  EXPECT_TRUE(select("SELECT 2.0 AS v").value[0]["v"].is_number_float());
  EXPECT_EQ(select("SELECT '' AS \"we\"\"ird\", 1 AS \"x\"").value, Json::parse(R"([{"we\"ird":"","x":1}])"));
}

// The answer as sent: each statement's column names once, before its rows (none for a
// statement without columns), its rows as lists of values in that order.
TEST_F(Sql, NamesOncePerStatementThenRowsAsLists) {
  load_and_key();
  ASSERT_TRUE(exec("INSERT INTO t(id, n, s) VALUES (1, 10, 'x'), (2, NULL, '')").ok);
  struct Case {
    const char* query;
    const char* answer;
  };
  const Case cases[] = {
      {"SELECT id, n, s FROM t ORDER BY id", R"([{"columns":["id","n","s"]},[1,10,"x"],[2,null,""]])"},
      {"SELECT id, n FROM t WHERE id = 42", R"([{"columns":["id","n"]}])"},
      {"SELECT n AS a, s AS b, id AS a FROM t ORDER BY id", R"([{"columns":["b","a"]},["x",1],["",2]])"},
      {"UPDATE t SET n = n WHERE 0; SELECT 5 AS five", R"([{"columns":["five"]},[5]])"},
      {"SELECT 1 AS a; SELECT 2 AS b WHERE 0; SELECT 3 AS c",
       R"([{"columns":["a"]},[1],{"columns":["b"]},{"columns":["c"]},[3]])"},
  };
  for (const auto& c : cases) {
    auto answer = wire_select(c.query);
    ASSERT_TRUE(answer.ok) << c.query << ": " << answer.error();
    EXPECT_EQ(answer.value, Json::parse(c.answer)) << c.query;
  }
}

TEST_F(Sql, RowsOfEveryStatementInOneListHoweverLarge) {
  load_and_key();
  EXPECT_EQ(select("SELECT 1 AS a; SELECT 2 AS b WHERE 0; SELECT 3 AS c").value, Json::parse(R"([{"a":1},{"c":3}])"));
  // Megabytes: well past the size at which the text moves into a mapping that grows in place.
  auto rows = select(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
      "SELECT i, printf('%0100d', i) AS s FROM n");
  ASSERT_TRUE(rows.ok) << rows.error();
  ASSERT_EQ(rows.value.size(), 30000u);
  for (size_t i : {0u, 9999u, 10000u, 29999u}) {
    EXPECT_EQ(rows.value[i]["i"], i + 1);
    EXPECT_EQ(rows.value[i]["s"].get<std::string>().size(), 100u);
  }
}

TEST_F(Sql, ParametersBindAsTheDatabaseLayerExpects) {
  load_and_key();
  // Every number is a 64-bit float: division never truncates.
  EXPECT_EQ(select("SELECT ? / 100 AS v", {10}).value[0]["v"], 0.1);
  EXPECT_EQ(select("SELECT typeof(?) AS t", {10}).value[0]["t"], "real");

  ASSERT_TRUE(exec("INSERT INTO t(n, r, s, flag, tflag) VALUES (?, ?, ?, ?, ?)", {5, 2.5, "5", true, true}).ok);
  ASSERT_TRUE(exec("INSERT INTO t(n, r, s, flag, tflag) VALUES (?, ?, ?, ?, ?)", {nullptr, nullptr, "", false, false}).ok);
  auto rows = select("SELECT typeof(n) AS tn, n, r, typeof(s) AS ts, s, flag, tflag FROM t ORDER BY id").value;
  // A whole number in an INTEGER column is stored as an integer; text stays text.
  EXPECT_EQ(rows[0], Json::parse(R"({"tn":"integer","n":5,"r":2.5,"ts":"text","s":"5","flag":1,"tflag":"1"})"));
  // Booleans: 1/0 in an integer column, "1"/"0" in a text one: forms every flag reader takes.
  EXPECT_EQ(rows[1], Json::parse(R"({"tn":"null","n":null,"r":null,"ts":"text","s":"","flag":0,"tflag":"0"})"));

  struct Mismatch { const char* query; Json values; };
  for (const auto& m : {Mismatch{"SELECT ?, ?", {1}}, Mismatch{"SELECT ?", {1, 2}}}) {
    auto a = select(m.query, m.values);
    EXPECT_FALSE(a.ok) << m.query;
    EXPECT_NE(a.error().find("parameters"), std::string::npos) << a.error();
  }
}

TEST_F(Sql, OneKeyedConnectionServesManyStatementsInOrder) {
  load_and_key();
  // Posted without waiting: all run on the keyed connection, in the order they came.
  std::vector<harness::Pending> pending;
  for (int i = 0; i < 200; ++i) {
    pending.emplace_back(sql, "execute", Json{{"db", handle}, {"query", "INSERT INTO t(n) VALUES (?)"}, {"values", {i}}});
  }
  for (int i = 0; i < 200; ++i) {
    auto a = pending[i].wait();
    ASSERT_TRUE(a.ok) << a.error();
    EXPECT_EQ(a.value[1], i + 1);
  }
  EXPECT_EQ(select("SELECT count(*) AS c, sum(n = id - 1) AS ordered FROM t").value,
            Json::parse(R"([{"c":200,"ordered":200}])"));

  // A long statement runs off the caller's thread: the call returns before its answer.
  harness::Pending slow(sql, "select",
                        {{"db", handle},
                         {"query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 3000000) "
                                   "SELECT count(*) AS n FROM c"},
                         {"values", Json::array()}});
  EXPECT_FALSE(slow.answered());
  EXPECT_EQ(slow.wait().value, Json::parse(R"([{"columns":["n"]},[3000000]])"));
}

// Statements run again are kept prepared between calls: each call still binds its own values,
// a kept statement follows the table as another connection changes it, and a closed handle
// takes its kept statements with it (else the engine keeps the file open until they go).
TEST_F(Sql, KeptStatementsAnswerEachCallAndCloseWithTheirHandle) {
  auto descriptors_of_the_file = [&] {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      if (std::filesystem::read_symlink(entry.path(), error) == dir / "ostrel.db") ++count;
    }
    return count;
  };
  load_and_key();
  for (int i = 1; i <= 3; ++i) ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (?)", {i * 10}).ok);
  for (int id = 1; id <= 3; ++id) EXPECT_EQ(select("SELECT n FROM t WHERE id >= ? ORDER BY id", {id}).value.size(), 4u - id);
  EXPECT_EQ(select("SELECT n FROM t WHERE id >= ? ORDER BY id", {2}).value, Json::parse(R"([{"n":20},{"n":30}])"));
  EXPECT_EQ(select("SELECT * FROM t WHERE id = ?", {1}).value[0].size(), 6u);
  const std::string first = handle;

  load_and_key();
  ASSERT_TRUE(exec("ALTER TABLE t ADD COLUMN extra TEXT DEFAULT 'x'").ok);
  EXPECT_EQ(select("SELECT * FROM t WHERE id = ?", {1}, first).value[0]["extra"], "x");

  ASSERT_GT(descriptors_of_the_file(), 0);
  EXPECT_EQ(value_of(sql, "close", {{"db", address}}), true);
  EXPECT_EQ(descriptors_of_the_file(), 0);
}

TEST_F(Sql, WrongKeyIsAnErrorText) {
  load_and_key("wrong-Pass_phr4se");
  auto a = select("SELECT count(*) FROM sqlite_master");
  ASSERT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "file is not a database");
}

// Two pages on one file: each load is a connection of its own, so one page's reload (an
// unkeyed connection) or open transaction never reaches the other's statements.
TEST_F(Sql, EachLoadIsAConnectionOfItsOwnPage) {
  load_and_key(testsupport::kTestPassphrase, "one");
  std::string one = handle;
  load_and_key(testsupport::kTestPassphrase, "two");
  std::string two = handle;
  ASSERT_NE(one, two);
  // A new, unkeyed load of the same file leaves both keyed connections as they were.
  std::string unkeyed = value_of_page("one");
  EXPECT_FALSE(select("SELECT count(*) FROM t", Json::array(), unkeyed).ok);
  EXPECT_TRUE(select("SELECT count(*) FROM t", Json::array(), one).ok);
  EXPECT_TRUE(select("SELECT count(*) FROM t", Json::array(), two).ok);
  ASSERT_TRUE(exec("BEGIN IMMEDIATE", Json::array(), one).ok);
  ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (1)", Json::array(), one).ok);
  // The other page waits on the lock (busy timeout) rather than joining the transaction.
  harness::Pending waiting(sql, "execute", {{"db", two}, {"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}},
                           "main", "two");
  EXPECT_FALSE(waiting.answered());
  ASSERT_TRUE(exec("COMMIT", Json::array(), one).ok);
  ASSERT_TRUE(waiting.wait().ok);
  ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (2)", Json::array(), two).ok);
  ASSERT_TRUE(exec("COMMIT", Json::array(), two).ok);
  EXPECT_EQ(select("SELECT count(*) AS c FROM t", Json::array(), one).value, Json::parse(R"([{"c":2}])"));

  // A page that goes takes its connections along, and only its own.
  sql.page_closed("one");
  EXPECT_EQ(select("SELECT 1", Json::array(), one).error(), "database is not open: " + one);
  EXPECT_TRUE(select("SELECT 1", Json::array(), two).ok);
  // Closing without a handle closes the calling page's connections, not another's.
  EXPECT_EQ(call(sql, "close", Json::object(), "elsewhere").value, true);
  EXPECT_TRUE(select("SELECT 1", Json::array(), two).ok);
  EXPECT_EQ(call(sql, "close", Json::object(), "two").value, true);
  EXPECT_FALSE(select("SELECT 1", Json::array(), two).ok);
}

// A handle serves only the page that loaded it: another page that names it (handles are easy
// to guess) neither reads through it, nor writes, nor ends its transaction, nor closes it.
TEST_F(Sql, AHandleServesOnlyThePageThatLoadedIt) {
  load_and_key(testsupport::kTestPassphrase, "a");
  ASSERT_TRUE(exec("BEGIN IMMEDIATE").ok);
  ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (1)").ok);
  const Json none = Json::array();
  const Json commit = Json::array({Json{{"query", "COMMIT"}, {"values", none}}});
  struct Case { const char* command; Json args; };
  const Case cases[] = {
      {"select", {{"db", handle}, {"query", "SELECT count(*) AS c FROM t"}, {"values", none}}},
      {"execute", {{"db", handle}, {"query", "COMMIT"}, {"values", none}}},
      {"batch", {{"db", handle}, {"statements", commit}}},
      {"close", {{"db", handle}}},
  };
  for (const auto& c : cases) {
    auto a = call(sql, c.command, c.args, "b");
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.error(), "database " + handle + " belongs to another page") << c.command;
  }
  // The owner's transaction is still its own and still open.
  EXPECT_EQ(select("SELECT count(*) AS c FROM t").value, Json::parse(R"([{"c":1}])"));
  ASSERT_TRUE(exec("ROLLBACK").ok);
  EXPECT_EQ(select("SELECT count(*) AS c FROM t").value, Json::parse(R"([{"c":0}])"));
}

// A batch answers each statement as execute or select would, in one call, binding each
// statement's own values; the first failure is the answer and the statements after it never run.
TEST_F(Sql, ABatchRunsItsStatementsInOrderAndStopsAtTheFirstFailure) {
  load_and_key();
  auto statement = [](const std::string& q, Json values = Json::array(), bool rows = false) {
    return Json{{"query", q}, {"values", values}, {"select", rows}};
  };
  auto batch = [&](Json statements) { return call(sql, "batch", {{"db", handle}, {"statements", statements}}); };
  auto answer = batch(Json::array({statement("BEGIN IMMEDIATE"), statement("INSERT INTO t(n, r) VALUES (?, ?)", {7, 2}),
                                   statement("SELECT n, typeof(r) AS r FROM t", Json::array(), true),
                                   statement("UPDATE t SET n = n + 1 WHERE n = ?", {7}), statement("COMMIT")}));
  ASSERT_TRUE(answer.ok) << answer.error();
  EXPECT_EQ(answer.value, Json::parse(R"([[0,0],[1,1],[{"columns":["n","r"]},[7,"real"]],[1,1],[0,1]])"));

  auto failed = batch(Json::array({statement("INSERT INTO t(n) VALUES (9)"), statement("INSERT INTO missing VALUES (1)"),
                                   statement("INSERT INTO t(n) VALUES (10)")}));
  EXPECT_EQ(failed.error(), "no such table: missing");
  EXPECT_EQ(select("SELECT group_concat(n) AS n FROM t").value, Json::parse(R"([{"n":"8,9"}])"));

  for (const Json& refused : {Json(), Json::array(), Json("SELECT 1"), Json::array({"SELECT 1"}),
                              Json::array({Json{{"query", "SELECT 1"}, {"values", "1"}}}),
                              Json::array({Json{{"values", Json::array()}}})}) {
    auto a = batch(refused);
    EXPECT_FALSE(a.ok) << refused.dump();
    EXPECT_EQ(a.error().rfind("invalid args `", 0), 0u) << a.error();
  }
  EXPECT_EQ(call(sql, "batch", {{"db", address + "#99"}, {"statements", Json::array({statement("SELECT 1")})}}).error(),
            "database is not open: " + address + "#99");
}

// Transactions of this program's connections get the write lock in the order they asked for
// it: one that ends and begins again at once waits behind the one already waiting, and a turn
// ends with its transaction, whichever way it ends.
TEST_F(Sql, WritersTakeTurnsInTheOrderTheyAsked) {
  load_and_key(testsupport::kTestPassphrase, "one");
  std::string one = handle;
  load_and_key(testsupport::kTestPassphrase, "two");
  std::string two = handle;
  ASSERT_TRUE(exec("BEGIN IMMEDIATE", Json::array(), one).ok);
  harness::Pending waiting(sql, "execute", {{"db", two}, {"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}},
                           "main", "two");
  // Until the other's request is in line, behind the first one's.
  ASSERT_TRUE(harness::spin_until([&] { return in_line == 2; }));
  // Its commit and its next BEGIN in one task: no gap in which the engine's waiter could look.
  Json again_statements = Json::array({Json{{"query", "COMMIT"}, {"values", Json::array()}},
                                       Json{{"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}}});
  harness::Pending again(sql, "batch", {{"db", one}, {"statements", again_statements}}, "main", "one");
  ASSERT_TRUE(waiting.wait().ok);
  EXPECT_FALSE(again.answered());
  ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (2)", Json::array(), two).ok);
  // A failed statement that ends the transaction gives the turn back too.
  ASSERT_TRUE(exec("ROLLBACK", Json::array(), two).ok);
  ASSERT_TRUE(again.wait().ok);

  // A waiter whose busy time-out passes is refused as the engine refuses it.
  ASSERT_TRUE(exec("PRAGMA busy_timeout = 100;", Json::array(), two).ok);
  EXPECT_EQ(exec("BEGIN IMMEDIATE", Json::array(), two).error(), "database is locked");
  // A page that goes in the middle of its transaction takes its turn along.
  sql.page_closed("one");
  ASSERT_TRUE(exec("PRAGMA busy_timeout = 5000;", Json::array(), two).ok);
  EXPECT_TRUE(exec("BEGIN IMMEDIATE", Json::array(), two).ok);
  EXPECT_TRUE(exec("COMMIT", Json::array(), two).ok);
}

// Another program's connection holds the write lock past the busy time-out. The page's retry of
// a writer rests on what the service does then: the batch's BEGIN IMMEDIATE is refused with the
// engine's busy text, nothing is begun, the write turn goes back (another page's writer is not
// held behind it), and the same batch goes through on the same handle once the lock is free.
TEST_F(Sql, ABeginRefusedForAnotherProgramsLockLeavesNothingBegun) {
  load_and_key(testsupport::kTestPassphrase, "one");
  std::string one = handle;
  load_and_key(testsupport::kTestPassphrase, "two");
  std::string two = handle;
  for (const auto& h : {one, two}) ASSERT_TRUE(exec("PRAGMA busy_timeout = 100;", Json::array(), h).ok);
  auto other = base::open_existing((dir / "ostrel.db").string());
  ASSERT_TRUE(other);
  ASSERT_FALSE(base::unlock(other->get(), testsupport::kTestPassphrase));
  ASSERT_FALSE(base::exec_sql(other->get(), "BEGIN IMMEDIATE; INSERT INTO t(n) VALUES (100);"));

  auto writer = [&](const std::string& on, int n) {
    Json statements = Json::array({Json{{"query", "BEGIN IMMEDIATE"}, {"values", Json::array()}},
                                   Json{{"query", "INSERT INTO t(n) VALUES (?)"}, {"values", {n}}},
                                   Json{{"query", "COMMIT"}, {"values", Json::array()}}});
    return call(sql, "batch", {{"db", on}, {"statements", statements}}, owner[on]);
  };
  EXPECT_EQ(writer(one, 1).error(), "database is locked");
  EXPECT_EQ(exec("ROLLBACK", Json::array(), one).error(), "cannot rollback - no transaction is active");

  ASSERT_FALSE(base::exec_sql(other->get(), "COMMIT;"));
  // Had the refused batch kept its turn, this one would wait for it and be refused.
  auto second = writer(two, 2);
  EXPECT_TRUE(second.ok) << second.error();
  auto again = writer(one, 1);
  EXPECT_TRUE(again.ok) << again.error();
  EXPECT_EQ(select("SELECT group_concat(n) AS n FROM (SELECT n FROM t ORDER BY id)", Json::array(), one).value,
            Json::parse(R"([{"n":"100,2,1"}])"));
}

// Another laboratory's copy renamed over the open database file: the connection writes nothing
// more (a write, a BEGIN IMMEDIATE, a batch) and says why, in either journal mode, and the
// replacement keeps its own rows. A load made afterwards (as after a restore) works on it.
TEST_F(Sql, AFileReplacedUnderAnOpenConnectionIsNotWritten) {
  const auto live = dir / "ostrel.db";
  const std::string replaced = "the database file " + live.string() +
                               " was replaced by another file while the program had it open: nothing more is saved "
                               "to it. Restart the program to work on the file now there, or use Restore.";
  for (const char* mode : {"WAL", "DELETE"}) {
    SCOPED_TRACE(mode);
    testsupport::make_encrypted_db(dir / "other-lab.db",
                                   std::string("PRAGMA journal_mode = ") + mode +
                                       "; CREATE TABLE t(id INTEGER PRIMARY KEY, n INTEGER); INSERT INTO t(n) VALUES (7);");
    load_and_key();
    ASSERT_TRUE(select(std::string("PRAGMA journal_mode = ") + mode).ok);
    ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (1)").ok);
    std::filesystem::rename(dir / "other-lab.db", live);

    EXPECT_EQ(exec("INSERT INTO t(n) VALUES (2)").error(), replaced);
    EXPECT_EQ(exec("BEGIN IMMEDIATE").error(), replaced);
    Json statements = Json::array({Json{{"query", "BEGIN"}, {"values", Json::array()}},
                                   Json{{"query", "UPDATE t SET n = 3"}, {"values", Json::array()}},
                                   Json{{"query", "COMMIT"}, {"values", Json::array()}}});
    EXPECT_EQ(call(sql, "batch", {{"db", handle}, {"statements", statements}}).error(), replaced);
    ASSERT_TRUE(exec("ROLLBACK").ok);
    ASSERT_TRUE(call(sql, "close", {{"db", handle}}).ok);

    load_and_key();
    EXPECT_EQ(select("SELECT group_concat(n) AS n FROM t").value, Json::parse(R"([{"n":"7"}])"));
    ASSERT_TRUE(exec("INSERT INTO t(n) VALUES (8)").ok);
    EXPECT_EQ(select("SELECT group_concat(n) AS n FROM t").value, Json::parse(R"([{"n":"7,8"}])"));
    ASSERT_TRUE(call(sql, "close", {{"db", handle}}).ok);
  }
}

// At exit the window's page goes first, then the service: what the page queued before it went
// still runs, and its file is closed before the service's end returns.
TEST_F(Sql, AServiceEndsAfterTheStatementsOfAPageThatWentJustBefore) {
  load_and_key();
  std::string last = handle;
  // A long count keeps the connection busy past the page's end, the write queued behind it.
  harness::Pending busy(sql, "select",
                        {{"db", last},
                         {"query", "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
                                   "SELECT count(*) AS n FROM c"},
                         {"values", Json::array()}});
  harness::Pending write(sql, "execute",
                         {{"db", last}, {"query", "INSERT INTO t(n) VALUES (42)"}, {"values", Json::array()}});
  sql.page_closed("");
  sql = fw::Service{};
  EXPECT_TRUE(busy.answered());
  ASSERT_TRUE(write.answered());
  EXPECT_TRUE(write.wait().ok);

  sql = fw::services::sql_service({});
  load_and_key();
  EXPECT_EQ(select("SELECT count(*) AS c FROM t WHERE n = 42").value, Json::parse(R"([{"c":1}])"));
}

TEST_F(Sql, CloseAndAddressErrors) {
  load_and_key();
  EXPECT_EQ(value_of(sql, "close", {{"db", handle}}), true);
  EXPECT_EQ(select("SELECT 1").error(), "database is not open: " + handle);
  EXPECT_EQ(call(sql, "close", {{"db", handle}}).error(), "database is not open: " + handle);

  load_and_key();
  EXPECT_EQ(value_of(sql, "close", {{"db", address}}), true);  // the page's connections to the file
  EXPECT_FALSE(select("SELECT 1").ok);
  load_and_key();
  EXPECT_EQ(value_of(sql, "close"), true);  // every connection of the page
  EXPECT_FALSE(select("SELECT 1").ok);

  // A missing file is not created; the text names the path.
  auto missing = dir / "missing.db";
  auto a = call(sql, "load", {{"db", "sqlite:" + missing.string()}});
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error(), "unable to open database file: " + missing.string());
  EXPECT_FALSE(std::filesystem::exists(missing));

  for (const char* bad : {"ostrel.db", "sqlite:relative.db", "mysql://x"}) {
    EXPECT_FALSE(call(sql, "load", {{"db", bad}}).ok) << bad;
  }
}

// A data folder on a read-only file system: its own tmpfs, made read-only once the file is there.
class SqlReadOnlyFolder : public Sql {
 protected:
  std::filesystem::path mount_point = dir / "readonly";
  bool mounted = false;

  void SetUp() override {
    std::filesystem::create_directories(mount_point);
    if (::mount("none", mount_point.c_str(), "tmpfs", 0, "size=4m") != 0) {
      GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    mounted = true;
    testsupport::make_encrypted_db(mount_point / "ostrel.db", "PRAGMA journal_mode = WAL; CREATE TABLE t(n INTEGER);");
    ASSERT_EQ(::mount(nullptr, mount_point.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
  }
  void TearDown() override {
    Sql::TearDown();
    if (mounted) ::umount2(mount_point.c_str(), MNT_DETACH);
  }
};

// The engine alone says "unable to open database file" or opens it for reading only; the
// load says the folder is read-only, so the page can say what to do instead of "close other windows".
TEST_F(SqlReadOnlyFolder, ALoadOnAReadOnlyFileSystemSaysReadOnly) {
  for (const char* name : {"ostrel.db", "missing.db"}) {
    auto file = mount_point / name;
    auto a = call(sql, "load", {{"db", "sqlite:" + file.string()}});
    ASSERT_FALSE(a.ok) << name;
    EXPECT_NE(a.error().find("read-only"), std::string::npos) << a.error();
    EXPECT_NE(a.error().find(file.string()), std::string::npos) << a.error();
  }
}

TEST_F(Sql, LogsNeverCarryKeysOrParameters) {
  load_and_key();
  ASSERT_TRUE(exec("CREATE TABLE user(userid INTEGER, password TEXT)").ok);
  ASSERT_TRUE(exec("UPDATE user SET password = ? WHERE userid = ?", {"pbkdf2$secret-hash", 1}).ok);
  ASSERT_TRUE(exec("PRAGMA rekey = 'other-Pass_phr4se'").ok);
  std::lock_guard lock(log_mutex);
  ASSERT_FALSE(logged.empty());  // every statement is "slow" with a limit of 0 ms
  bool saw_update = false;
  for (const auto& [level, text] : logged) {
    EXPECT_EQ(level, 4);
    EXPECT_EQ(text.find(testsupport::kTestPassphrase), std::string::npos) << text;
    EXPECT_EQ(text.find("other-Pass"), std::string::npos) << text;
    EXPECT_EQ(text.find("secret-hash"), std::string::npos) << text;
    saw_update |= text.find("UPDATE user SET password = ?") != std::string::npos;
  }
  EXPECT_TRUE(saw_update);
}

}  // namespace

// The desktop program opens and keys its database while the page starts; the page's first load
// of that file takes the connection only with the same keying, and otherwise gets what a fresh
// load would have given it.
namespace fs = std::filesystem;

class SqlOpenAhead : public Sql {
 protected:
  const std::string kPageKeying = "PRAGMA key = '" + std::string(testsupport::kTestPassphrase) +
                                  "';\nPRAGMA cipher_compatibility = 3;\nPRAGMA busy_timeout = 10000;\n"
                                  "PRAGMA journal_mode = WAL;\nPRAGMA cache_size = -65536;";
  fs::path ahead_file = dir / "ahead.db";

  void SetUp() override {
    Sql::SetUp();
    testsupport::make_encrypted_db(ahead_file, "PRAGMA journal_mode = WAL; CREATE TABLE t(id INTEGER PRIMARY KEY, s TEXT);"
                                               "INSERT INTO t(s) VALUES ('one'), ('two');");
    address = "sqlite:" + ahead_file.string();
  }
  fw::Service service(bool ahead) {
    fw::services::SqlSettings settings;
    settings.log = [this](int level, const std::string& m) {
      std::lock_guard lock(log_mutex);
      logged.emplace_back(level, m);
    };
    if (ahead) {
      settings.open_ahead = {{ahead_file,
                              {base::key_statement(testsupport::kTestPassphrase), "PRAGMA cipher_compatibility = 3;"}}};
    }
    return fw::services::sql_service(std::move(settings));
  }
  // What became of the connection opened ahead, as logged ("" when nothing was).
  std::string fate() {
    std::lock_guard lock(log_mutex);
    for (const auto& [level, m] : logged) {
      if (m.find("opened ahead") != std::string::npos) return m.substr(0, m.find(':'));
    }
    return "";
  }
  // The answers of a page's statements on a new load of the file, first the keying text.
  std::vector<Json> run_page(const std::string& keying, const std::vector<std::pair<std::string, bool>>& statements) {
    std::vector<Json> answers;
    handle = value_of_page("");
    auto record = [&](const harness::Answer& a) { answers.push_back(a.ok ? a.value : Json(a.error())); };
    record(exec(keying));
    for (const auto& [query, is_select] : statements) record(is_select ? select(query) : exec(query));
    return answers;
  }
};

TEST_F(SqlOpenAhead, TheHandedConnectionAnswersAsAFreshOne) {
  const std::vector<std::pair<std::string, bool>> page = {
      {"SELECT 1", true},
      {"PRAGMA busy_timeout", true},
      {"PRAGMA cache_size", true},
      {"PRAGMA journal_mode", true},
      {"SELECT name FROM sqlite_master ORDER BY name", true},
      {"INSERT INTO t(s) VALUES ('three')", false},
      {"BEGIN IMMEDIATE", false},
      {"UPDATE t SET s = upper(s)", false},
      {"COMMIT", false},
      {"SELECT id, s FROM t ORDER BY id", true},
  };
  fs::copy_file(ahead_file, dir / "ahead-copy.db");
  sql = service(true);
  auto handed = run_page(kPageKeying, page);
  EXPECT_EQ(fate(), "The database connection opened ahead was taken by the page");

  call(sql, "close");
  sql = service(false);
  fs::rename(dir / "ahead-copy.db", ahead_file);  // the same file as before, untouched
  EXPECT_EQ(run_page(kPageKeying, page), handed);
  EXPECT_EQ(handed.back(), Json::parse(R"([{"id":1,"s":"ONE"},{"id":2,"s":"TWO"},{"id":3,"s":"THREE"}])"));
}

TEST_F(SqlOpenAhead, AnotherKeyingGetsAFreshConnection) {
  struct Case {
    const char* name;
    std::string first;  // the page's first statement on its load
  };
  const std::string wrong = "PRAGMA key = 'wrong-Pass_phr4se';\nPRAGMA cipher_compatibility = 3;";
  const std::vector<Case> cases = {
      {"another key", wrong},
      {"no keying first", "SELECT count(*) FROM t"},
      {"the key without compatibility 3", base::key_statement(testsupport::kTestPassphrase)},
      {"the keying after another statement", "SELECT 1;\n" + kPageKeying},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    logged.clear();
    sql = service(true);
    auto answers = run_page(c.first, {{"SELECT count(*) AS n FROM t", true}});
    EXPECT_EQ(fate(), "The database connection opened ahead was closed (the page keyed its connection otherwise)");
    // As on a fresh connection: the schema was read before a key was in place.
    EXPECT_EQ(answers.back(), Json("file is not a database"));
  }
}

TEST_F(SqlOpenAhead, AnotherFileLoadedFirstClosesIt) {
  sql = service(true);
  std::string other = address;
  address = "sqlite:" + (dir / "ostrel.db").string();
  load_and_key();
  EXPECT_EQ(fate(), "The database connection opened ahead was closed (another file was loaded first)");

  address = other;
  logged.clear();
  auto answers = run_page(kPageKeying, {{"SELECT count(*) AS n FROM t", true}});
  EXPECT_EQ(answers.back(), Json::parse(R"([{"n":2}])"));
  EXPECT_EQ(fate(), "");  // a fresh load
}

// An open connection in WAL mode keeps the file's shared-memory file; the last close removes it.
TEST_F(SqlOpenAhead, AnUnclaimedConnectionClosesWithTheService) {
  fs::path shm = ahead_file.string() + "-shm";
  ASSERT_FALSE(fs::exists(shm));
  sql = service(true);
  for (int n = 0; n < 1000 && !fs::exists(shm); ++n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(shm)) << "the connection opened ahead never read the file";
  sql = fw::Service{};
  EXPECT_FALSE(fs::exists(shm));
}
