/*
 * Makes seed databases by running the seed builder as a separate program, then opens and queries
 * them through the base database calls. Errors those calls report become std::runtime_error, so a
 * test stops with the message instead of going on with a bad database.
 */
#include "seed_fixture.hpp"

#include <algorithm>
#include <stdexcept>

namespace seedtest {

namespace fs = std::filesystem;

void build_seed(const fs::path& path, const std::string& passphrase) {
  // The passphrase travels in the environment, since the builder's three arguments are all taken
  // by paths.
  auto r = testsupport::run_program(SEEDBUILD_PATH, {SCHEMA_DIR, SEED_DIR, path.string()},
                                    {{"OSTREL_DB_PASSPHRASE", passphrase}});
  if (r.exit_code != 0) throw std::runtime_error("seed builder failed: " + r.err);
}

base::Connection open_keyed(const fs::path& path, const std::string& passphrase) {
  auto conn = base::open_existing(path);
  if (!conn) throw std::runtime_error("cannot open " + path.string());
  if (auto err = base::unlock(conn->get(), passphrase)) throw std::runtime_error(*err);
  // The key is only tried at the first read.
  if (auto err = base::exec_sql(conn->get(), "SELECT count(*) FROM sqlite_master;")) throw std::runtime_error(*err);
  return std::move(*conn);
}

namespace {
// Called once per result row; returning nonzero would make SQLite abort the query.
int collect_row(void* out, int count, char** values, char**) {
  std::vector<std::string> row;
  for (int i = 0; i < count; ++i) row.push_back(values[i] ? values[i] : "NULL");
  static_cast<Rows*>(out)->push_back(std::move(row));
  return 0;
}
}  // namespace

Rows query(sqlite3* db, const std::string& sql) {
  Rows rows;
  if (auto err = base::exec_sql(db, sql, collect_row, &rows)) throw std::runtime_error(*err + " in " + sql);
  return rows;
}

void exec(sqlite3* db, const std::string& sql) { query(db, sql); }

std::vector<fs::path> schema_texts() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(SCHEMA_DIR)) {
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  }
  // Directory iteration has no defined order, so sorting keeps the result repeatable.
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_text(const fs::path& path) { return testsupport::read_file(path); }

}  // namespace seedtest
