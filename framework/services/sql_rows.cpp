/*
 * Writes the rows of an SQLite statement as JSON text, straight into the caller's buffer. Building
 * a RowWriter settles which columns count and renders their names; each append_row then reads
 * those columns from the current row, and the stored type of each value decides its form. Nothing
 * here steps or finalizes the statement: the caller moves it to a row before append_row and keeps
 * it alive as long as the writer.
 */
#include "sql_rows.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <string>

#include "text.hpp"

namespace fw::services {

namespace {

template <typename Out>
void append_string(Out& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  // Start of the stretch not yet copied. Plain characters are passed over and copied in one piece
  // when an escape or the end is reached.
  size_t plain = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Unsigned, or bytes from 0x80 up could count as negative and be escaped as control
    // characters. They pass unchanged, so the text must already be valid UTF-8.
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.substr(plain, i - plain));
    plain = i + 1;
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default:
        out.append("\\u00");
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
  }
  out.append(text.substr(plain));
  out.push_back('"');
}

// Stored text as valid UTF-8 (invalid bytes replaced); nearly all of it is plain ASCII.
template <typename Out>
void append_text(Out& out, std::string_view bytes) {
  bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) return append_string(out, bytes);
  append_string(out, base::utf8_lossy(bytes));
}

}  // namespace

void append_number(JsonText& out, long long value) {
  // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run out
  // of room.
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void append_number(JsonText& out, double value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char digits[32];
  // Without a precision, to_chars writes the shortest text that reads back as the same double.
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  std::string_view text(digits, static_cast<size_t>(end - digits));
  out.append(text);
  // A float stays a float when read back ("2.0", not "2").
  if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
}

void append_value(JsonText& out, sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return append_number(out, static_cast<long long>(sqlite3_column_int64(stmt, i)));
    case SQLITE_FLOAT:
      return append_number(out, sqlite3_column_double(stmt, i));
    case SQLITE_TEXT: {
      // The text is fetched before its length: the fetch may convert the encoding, and the length
      // must be that of the result.
      auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
      return append_text(out, std::string_view(text, static_cast<size_t>(sqlite3_column_bytes(stmt, i))));
    }
    case SQLITE_BLOB: {
      // The bytes as a list of numbers.
      auto* data = static_cast<const unsigned char*>(sqlite3_column_blob(stmt, i));
      int size = sqlite3_column_bytes(stmt, i);
      out.push_back('[');
      for (int n = 0; n < size; ++n) {
        if (n) out.push_back(',');
        // The cast picks the integer overload; a bare unsigned char would be ambiguous between the
        // two.
        append_number(out, static_cast<long long>(data[n]));
      }
      out.push_back(']');
      return;
    }
    default:
      out.append("null");
  }
}

RowWriter::RowWriter(sqlite3_stmt* stmt) : stmt_(stmt) {
  int columns = sqlite3_column_count(stmt);
  std::map<std::string, int> last;
  // A later column overwrites the index of an earlier namesake. For id, name, id this holds id at
  // 2 and name at 1, so columns 1 and 2 are written, as "name", "id".
  for (int i = 0; i < columns; ++i) last[sqlite3_column_name(stmt, i)] = i;
  names_ = "{\"columns\":[";
  for (int i = 0; i < columns; ++i) {
    std::string name = sqlite3_column_name(stmt, i);
    if (last[name] != i) continue;
    if (!columns_.empty()) names_.push_back(',');
    append_text(names_, name);
    columns_.push_back(i);
  }
  names_ += "]}";
}

void RowWriter::append_row(JsonText& out) const {
  out.push_back('[');
  for (size_t k = 0; k < columns_.size(); ++k) {
    if (k) out.push_back(',');
    append_value(out, stmt_, columns_[k]);
  }
  out.push_back(']');
}

}  // namespace fw::services
