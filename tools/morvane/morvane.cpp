#include "morvane.hpp"

#include <cstdio>

#include "paths.hpp"
#include "settings.hpp"
#include "text.hpp"

namespace morvane {

base::Outcome exec_pragma(sqlite3* db, const std::string& sql) { return base::exec_sql(db, sql); }

int print_row(void*, int column_count, char** values, char** names) {
  // A statement without columns (with the engine's empty-result callbacks on) has no line.
  if (column_count == 0) return 0;
  std::string line;
  for (int i = 0; i < column_count; ++i) {
    if (i) line += " | ";
    line += base::utf8_lossy(names[i] ? names[i] : "");
    line += '=';
    // No values at all: the engine's empty-result callback, the column names alone.
    if (values) line += values[i] ? base::utf8_lossy(values[i]) : "NULL";
  }
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  return 0;
}

base::Outcome run_query(const std::vector<std::string>& args) {
  std::string path = args.size() > 0 ? args[0] : base::default_database_path().string();
  std::string sql = args.size() > 1 ? args[1] : kDefaultQuery;
  // Read the setting first: a broken setting must not look like a database problem.
  std::string passphrase = base::db_passphrase();

  std::printf("Connecting to: %s\n", path.c_str());
  auto conn = base::open_existing(path);
  if (!conn) return "could not open database";

  if (auto err = exec_pragma(conn->get(), base::key_statement(passphrase))) return err;
  if (auto err = exec_pragma(conn->get(), "PRAGMA cipher_compatibility = 3;")) return err;
  // Waits a while for another program's write to finish, as trellick does.
  if (auto err = exec_pragma(conn->get(), "PRAGMA busy_timeout = 5000;")) return err;

  std::printf("--- RUNNING: %s ---\n", sql.c_str());
  std::fflush(stdout);
  return base::exec_sql(conn->get(), sql, print_row);
}

}  // namespace morvane
