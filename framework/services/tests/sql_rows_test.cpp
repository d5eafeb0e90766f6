// The row encoding on its own, against the engine's own values: the exact text each kind
// of value is written as, since the page's parser reads it as it stands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "sql_rows.hpp"

namespace {

// The one row of sql, as the answer's text writes it.
std::string row_text(const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  EXPECT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  fw::JsonText out;
  fw::services::RowWriter(stmt).append_row(out);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return std::string(out.view());
}

TEST(SqlRows, EachValueIsWrittenAsTheParserReadsIt) {
  struct Case {
    const char* select;
    const char* text;
  };
  const Case cases[] = {
      {"SELECT 7 AS n, -9223372036854775808 AS least", R"({"n":7,"least":-9223372036854775808})"},
      {"SELECT 2.0 AS whole, 0.5 AS half, 1e300 AS big", R"({"whole":2.0,"half":0.5,"big":1e+300})"},
      {"SELECT 9e999 AS inf, NULL AS empty", R"({"inf":null,"empty":null})"},
      {"SELECT 'a\"b\\c' AS s", R"({"s":"a\"b\\c"})"},
      {"SELECT char(10, 13, 9, 1, 31) AS s", R"({"s":"\n\r\t\u0001\u001f"})"},
      {"SELECT CAST(x'ff41' AS TEXT) AS s", "{\"s\":\"\xef\xbf\xbd" "A\"}"},
      {"SELECT x'' AS none, x'00ff' AS two", R"({"none":[],"two":[0,255]})"},
      {"SELECT 1 AS a, 2 AS b, 3 AS a", R"({"b":2,"a":3})"},
      {"SELECT 1 AS \"we\"\"ird\"", R"({"we\"ird":1})"},
  };
  for (const auto& c : cases) EXPECT_EQ(row_text(c.select), c.text) << c.select;
}

}  // namespace
