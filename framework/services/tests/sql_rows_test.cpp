// The row encoding on its own, against the engine's own values: the exact text each kind
// of value is written as, since the page's parser reads it as it stands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "sql_rows.hpp"

namespace {

// The statement's column names, then each of its rows, as the answer's text writes them
// (space between them here).
std::string rows_text(const std::string& sql) {
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  fw::services::RowWriter writer(stmt);
  fw::JsonText out;
  if (writer.has_columns()) writer.append_columns(out);
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    out.push_back(' ');
    writer.append_row(out);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return std::string(out.view());
}

TEST(SqlRows, NamesOnceThenEachValueAsTheParserReadsIt) {
  struct Case {
    const char* select;
    const char* text;
  };
  const Case cases[] = {
      {"SELECT 7 AS n, -9223372036854775808 AS least, 9007199254740993 AS past",
       R"({"columns":["n","least","past"]} [7,-9223372036854775808,9007199254740993])"},
      {"SELECT 2.0 AS whole, 0.5 AS half, 1e300 AS big", R"({"columns":["whole","half","big"]} [2.0,0.5,1e+300])"},
      {"SELECT 9e999 AS inf, NULL AS empty, '' AS blank", R"({"columns":["inf","empty","blank"]} [null,null,""])"},
      {"SELECT 'a\"b\\c' AS s, 'Müller ✓' AS u", "{\"columns\":[\"s\",\"u\"]} [\"a\\\"b\\\\c\",\"Müller ✓\"]"},
      {"SELECT char(10, 13, 9, 1, 31) AS s", R"({"columns":["s"]} ["\n\r\t\u0001\u001f"])"},
      {"SELECT CAST(x'ff41' AS TEXT) AS s", "{\"columns\":[\"s\"]} [\"\xef\xbf\xbd" "A\"]"},
      {"SELECT x'' AS none, x'00ff' AS two", R"({"columns":["none","two"]} [[],[0,255]])"},
      // The last of a repeated name, in its own place, as an object's keys would hold it.
      {"SELECT 1 AS a, 2 AS b, 3 AS a", R"({"columns":["b","a"]} [2,3])"},
      {"SELECT 1 AS \"we\"\"ird\", 'é' AS \"ü\"", R"({"columns":["we\"ird","ü"]} [1,"é"])"},
      {"SELECT 1 AS n UNION ALL SELECT NULL UNION ALL SELECT 'x'", R"({"columns":["n"]} [1] [null] ["x"])"},
      {"SELECT 1 AS n, 'x' AS s WHERE 0", R"({"columns":["n","s"]})"},
      {"CREATE TABLE t (n)", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(rows_text(c.select), c.text) << c.select;
}

}  // namespace
