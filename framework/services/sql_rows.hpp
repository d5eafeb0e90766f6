#pragma once
// Rows are written straight into the answer's JSON text: a value tree of a large result
// (a map per row) cost far more than reading the rows.
#include <sqlite3.h>

#include <string>
#include <utility>
#include <vector>

#include "json_text.hpp"

namespace fw::services {

void append_number(JsonText& out, long long value);
// A float stays a float ("2.0"); what JSON cannot hold (inf, NaN) is null.
void append_number(JsonText& out, double value);
// Column i of the statement's current row: a number, text (valid UTF-8), a blob as a list of
// byte values, or null.
void append_value(JsonText& out, sqlite3_stmt* stmt, int i);

// Each row of a statement as one JSON object. A later column of the same name replaces an
// earlier one, so only the last of each name is written.
class RowWriter {
 public:
  explicit RowWriter(sqlite3_stmt* stmt);
  void append_row(JsonText& out) const;

 private:
  sqlite3_stmt* stmt_;
  std::vector<std::pair<int, std::string>> keys_;  // column index, its written name and colon
};

}  // namespace fw::services
