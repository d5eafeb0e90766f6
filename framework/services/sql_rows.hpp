#pragma once
// Rows are written straight into the answer's JSON text: a value tree of a large result
// (a map per row) cost far more than reading the rows.
#include <sqlite3.h>

#include <string>
#include <vector>

#include "json_text.hpp"

namespace fw::services {

void append_number(JsonText& out, long long value);
// A float stays a float ("2.0"); what JSON cannot hold (inf, NaN) is null.
void append_number(JsonText& out, double value);
// Column i of the statement's current row: a number, text (valid UTF-8), a blob as a list of
// byte values, or null.
void append_value(JsonText& out, sqlite3_stmt* stmt, int i);

// A statement's rows as the page reads them: its column names once, as {"columns":[...]},
// then each row as a list of its values in that order. A later column of the same name
// replaces an earlier one (as the keys of an object would), so only the last of each name is
// written, in the place of its last column.
class RowWriter {
 public:
  explicit RowWriter(sqlite3_stmt* stmt);
  // False for a statement that answers no columns (an UPDATE): it writes no names.
  bool has_columns() const { return !columns_.empty(); }
  void append_columns(JsonText& out) const { out.append(names_); }
  void append_row(JsonText& out) const;

 private:
  sqlite3_stmt* stmt_;
  std::vector<int> columns_;  // the indexes written, in order
  std::string names_;         // {"columns":[...]}
};

}  // namespace fw::services
