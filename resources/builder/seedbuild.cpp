// Builds the seed database from the committed SQL texts: each table from its own schema text, then the
// seed content, keyed with the passphrase setting in SQLCipher 3 compatibility. The file is written
// under a temporary name and renamed only once it is complete and checked, so a failed build never
// leaves a half-made seed where the desktop program would copy it from.
//
//   seedbuild <schema folder> <seed folder> <output file>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console.hpp"
#include "keyed_db.hpp"
#include "settings.hpp"

namespace fs = std::filesystem;

namespace {

// The *.sql files of a folder in name order (the seed files are numbered for that order).
std::vector<fs::path> sql_files(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".sql") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

base::Outcome run_files(sqlite3* db, const std::vector<fs::path>& files) {
  for (const auto& file : files) {
    if (auto err = base::exec_sql(db, read_text(file))) return file.filename().string() + ": " + *err;
  }
  return std::nullopt;
}

int collect_text(void* out, int, char** values, char**) {
  static_cast<std::vector<std::string>*>(out)->push_back(values[0] ? values[0] : "NULL");
  return 0;
}

base::Outcome check(sqlite3* db, size_t table_count) {
  std::vector<std::string> rows;
  if (auto err = base::exec_sql(db, "PRAGMA integrity_check;", collect_text, &rows)) return err;
  if (rows != std::vector<std::string>{"ok"}) return "integrity check failed: " + (rows.empty() ? "" : rows[0]);
  rows.clear();
  if (auto err = base::exec_sql(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                      "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';", collect_text, &rows)) {
    return err;
  }
  if (rows.size() != 1 || rows[0] != std::to_string(table_count)) {
    return "expected " + std::to_string(table_count) + " tables, found " + (rows.empty() ? "none" : rows[0]);
  }
  return std::nullopt;
}

base::Outcome write_seed(const fs::path& file, const std::vector<fs::path>& schema,
                           const std::vector<fs::path>& content, const std::string& passphrase) {
  auto conn = base::open_or_create(file);
  if (!conn) return "could not create " + file.string();
  sqlite3* db = conn->get();
  if (auto err = base::unlock(db, passphrase)) return err;
  // A rollback journal: the seed is one self-contained file, with no -wal or -shm beside it.
  if (auto err = base::exec_sql(db, "PRAGMA journal_mode = DELETE;")) return err;
  if (auto err = base::exec_sql(db, "BEGIN;")) return err;
  if (auto err = run_files(db, schema)) return err;
  if (auto err = run_files(db, content)) return err;
  if (auto err = base::exec_sql(db, "COMMIT;")) return err;
  return check(db, schema.size());
}

base::Outcome build_seed(const fs::path& schema_dir, const fs::path& seed_dir, const fs::path& output) {
  std::string passphrase = base::db_passphrase();
  std::vector<fs::path> schema = sql_files(schema_dir);
  std::vector<fs::path> content = sql_files(seed_dir);
  if (schema.empty()) return "no schema texts in " + schema_dir.string();

  std::error_code ec;
  fs::create_directories(output.parent_path(), ec);
  fs::path building = output.string() + ".building";
  auto discard = [&] {
    for (const char* suffix : {"", "-journal"}) fs::remove(building.string() + suffix, ec);
  };
  discard();
  if (auto err = write_seed(building, schema, content, passphrase)) {
    discard();
    return err;
  }
  fs::rename(building, output, ec);
  if (ec) {
    discard();
    return "could not write " + output.string() + ": " + ec.message();
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: seedbuild <schema folder> <seed folder> <output file>\n");
    return 2;
  }
  return ostrel::run_console([&] { return build_seed(argv[1], argv[2], argv[3]); });
}
