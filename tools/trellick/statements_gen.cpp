// Writes trellick's catalogue statements, as C++ string literals, from the shared catalogue definition
// (resources/catalogue/new_panels.json), the same file the desktop program's catalogue steps read.
//
//   trellick_statements_gen <definition.json> <output.inc>
//
// Every value of the definition is read as the SQL literal that stands for it in a statement: texts in
// single quotes (inner quotes doubled), numbers with the digits the file shows, so 18.0 stays 18.0.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace {

std::string sql_text(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// Builds the document with every scalar replaced by its SQL literal.
class LiteralReader : public nlohmann::json_sax<json> {
 public:
  json result;

  bool null() override { return put("NULL"); }
  bool boolean(bool v) override { return put(v ? "1" : "0"); }
  bool number_integer(number_integer_t v) override { return put(std::to_string(v)); }
  bool number_unsigned(number_unsigned_t v) override { return put(std::to_string(v)); }
  bool number_float(number_float_t, const string_t& text) override { return put(text); }
  bool string(string_t& v) override { return put(sql_text(v)); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(json::object()); }
  bool key(string_t& k) override {
    key_ = k;
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(json::array()); }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override {
    throw std::runtime_error("definition is not valid JSON at byte " + std::to_string(position) + ": " + e.what());
  }

 private:
  std::vector<json*> stack_;
  std::string key_;

  json* place(json value) {
    if (stack_.empty()) {
      result = std::move(value);
      return &result;
    }
    json& parent = *stack_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    parent[key_] = std::move(value);
    return &parent[key_];
  }
  bool put(std::string literal) {
    place(json(std::move(literal)));
    return true;
  }
  bool open(json container) {
    stack_.push_back(place(std::move(container)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }
};

// The columns each statement names, in its order.
const std::vector<std::pair<std::string, std::vector<std::string>>> kColumns = {
    {"units", {"unitid", "unitname"}},
    {"tests", {"testid", "test_name", "short_name", "test_type", "orderid", "catid", "method", "instrument",
               "interpretation", "notes", "fee", "comments", "bold", "display_test_name_in_report"}},
    {"parameters", {"paramid", "testid", "orderid", "parm_name", "unitid", "input_type", "group_by",
                    "default_result", "optional", "removed"}},
    {"numeric_range", {"numeric_range_id", "paramid", "gender", "min_age", "max_age", "lower_value",
                       "upper_value", "in_words", "min_age_unit", "max_age_unit", "default_result"}},
    {"panel", {"panel_id", "panel_name", "catid", "interpretation", "hide_test_details", "orderid"}},
    {"panel_test", {"panel_id", "testid"}},
    {"rate", {"rateid", "rate_test_name", "rate", "for_gender", "share_amount", "test_booking_allowed",
              "lab_type", "lab_id"}},
    {"rate_test", {"rateid", "testid"}},
    {"rate_panel", {"rateid", "panel_id"}},
};
// Members of a row that are not columns: the desktop steps' own values, the one writer, the layout.
const std::set<std::string> kRowNotes = {"desktop", "only", "values_indent"};

const std::vector<std::string>& columns_of(const std::string& table) {
  for (const auto& [name, columns] : kColumns) {
    if (name == table) return columns;
  }
  throw std::runtime_error("no column list for table " + table);
}

// The rows of one table of an item that trellick writes (the desktop program alone writes the others),
// each checked to hold exactly the table's columns.
std::vector<json> rows_of(const json& item, const std::string& table) {
  std::vector<json> rows;
  if (!item.contains(table)) return rows;
  const auto& columns = columns_of(table);
  for (const auto& row : item.at(table)) {
    for (const auto& column : columns) {
      if (!row.contains(column)) throw std::runtime_error(table + " row without " + column + ": " + row.dump());
    }
    auto is_column = [&](const std::string& name) {
      return std::find(columns.begin(), columns.end(), name) != columns.end();
    };
    for (const auto& [name, value] : row.items()) {
      if (!kRowNotes.count(name) && !is_column(name)) throw std::runtime_error(table + " row with unknown member " + name);
    }
    if (row.contains("desktop")) {
      for (const auto& [name, value] : row.at("desktop").items()) {
        if (!is_column(name)) throw std::runtime_error(table + " row with desktop value for unknown column " + name);
      }
    }
    if (row.value("only", std::string()) != sql_text("desktop")) rows.push_back(row);
  }
  return rows;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

class Statements {
 public:
  std::vector<std::string> texts;

  void add(std::string text) { texts.push_back(std::move(text)); }

  // "<verb> <table> (<columns>) VALUES (<values>);", the line broken before VALUES where the row says so.
  void insert(const std::string& verb, const std::string& table, const json& row) {
    const auto& columns = columns_of(table);
    std::vector<std::string> values;
    for (const auto& c : columns) values.push_back(row.at(c).get<std::string>());
    std::string gap = " ";
    if (row.contains("values_indent")) gap = "\n" + std::string(std::stoi(row.at("values_indent").get<std::string>()), ' ');
    add(verb + " " + table + " (" + join(columns) + ")" + gap + "VALUES (" + join(values) + ");");
  }
  void replace_rows(const json& item, const std::string& table) {
    for (const auto& row : rows_of(item, table)) insert("INSERT OR REPLACE INTO", table, row);
  }
  void book(const json& item) {
    add("INSERT OR REPLACE INTO app_migrations (migration_key) VALUES (" +
        item.at("migration_key").get<std::string>() + ");");
  }
};

std::string at(const json& row, const char* column) { return row.at(column).get<std::string>(); }

std::vector<std::string> trellick_statements(const json& definition) {
  Statements s;
  for (const auto& item : definition.at("panels")) s.replace_rows(item, "units");
  for (const auto& row : definition.at("removed_test")) {
    s.add("DELETE FROM tests WHERE testid = " + at(row, "testid") + " AND test_name = " + at(row, "test_name") + ";");
  }
  for (const auto& item : definition.at("panels")) {
    s.replace_rows(item, "tests");
    s.replace_rows(item, "parameters");
    s.replace_rows(item, "numeric_range");
    s.replace_rows(item, "panel");
    for (const auto& panel : rows_of(item, "panel")) {
      s.add("DELETE FROM panel_test WHERE panel_id = " + at(panel, "panel_id") + ";");
    }
    for (const auto& link : rows_of(item, "panel_test")) s.insert("INSERT INTO", "panel_test", link);
    // The link is deleted before it is inserted, so a second run adds no duplicate.
    for (const auto& link : rows_of(item, "rate_panel")) {
      s.add("DELETE FROM rate_panel WHERE rateid = " + at(link, "rateid") + " AND panel_id = " + at(link, "panel_id") + ";");
      s.insert("INSERT INTO", "rate_panel", link);
    }
    s.book(item);
  }

  const json& fbs = definition.at("fbs");
  for (const char* table : {"tests", "parameters", "numeric_range", "rate"}) s.replace_rows(fbs, table);
  for (const auto& link : rows_of(fbs, "rate_test")) {
    s.add("DELETE FROM rate_test WHERE rateid = " + at(link, "rateid") + ";");
    s.insert("INSERT INTO", "rate_test", link);
  }

  // The urine routine test row itself is the desktop program's; trellick rebuilds its parameter list.
  const json& urine = definition.at("urine_routine");
  auto parameters = rows_of(urine, "parameters");
  std::string testid = at(parameters.at(0), "testid");
  for (const auto& p : parameters) {
    if (at(p, "testid") != testid) throw std::runtime_error("urine routine parameter of another test");
  }
  s.add("DELETE FROM parameters WHERE testid = " + testid + ";");
  for (const auto& p : parameters) s.insert("INSERT INTO", "parameters", p);
  s.add("UPDATE tests SET interpretation = '' WHERE testid = " + testid + ";");
  s.book(urine);
  return s.texts;
}

std::string cpp_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      default: out += c;
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: trellick_statements_gen <definition.json> <output.inc>\n");
    return 2;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    LiteralReader reader;
    json::sax_parse(in, &reader);
    std::ostringstream out;
    out << "// Generated from the catalogue definition by trellick_statements_gen; do not edit.\n";
    for (const auto& text : trellick_statements(reader.result)) out << cpp_literal(text) << ",\n";
    std::ofstream file(argv[2], std::ios::binary);
    file << out.str();
    if (!file) throw std::runtime_error(std::string("cannot write ") + argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "trellick_statements_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
