#include "trellick.hpp"

#include <cstdio>
#include <filesystem>

#include "catalogue_statements.hpp"
#include "paths.hpp"
#include "settings.hpp"

namespace trellick {

namespace {

constexpr size_t kMaxTargets = 3;

base::Outcome exec_shown_as(sqlite3* db, const std::string& sql, const std::string& shown) {
  if (auto err = base::exec_sql(db, sql)) return "Error executing [" + shown + "]: " + *err;
  return std::nullopt;
}

// One transaction for the whole sequence: a failure part-way leaves the target as it was.
base::Outcome apply_catalogue(sqlite3* db) {
  if (auto err = exec_statement(db, "BEGIN;")) return err;
  for (const auto& sql : catalogue_statements()) {
    if (auto err = exec_statement(db, sql)) {
      base::exec_sql(db, "ROLLBACK;");
      return err;
    }
  }
  if (auto err = exec_statement(db, "COMMIT;")) {
    base::exec_sql(db, "ROLLBACK;");
    return err;
  }
  return std::nullopt;
}

bool something_at(const std::string& path) {
  std::error_code ec;
  auto status = std::filesystem::status(path, ec);
  return !ec && std::filesystem::exists(status);
}

}  // namespace

base::Outcome exec_statement(sqlite3* db, const std::string& sql) { return exec_shown_as(db, sql, sql); }

base::Outcome apply_new_panels(const std::string& path, const std::string& passphrase) {
  std::printf("\n=== Applying All New Panels v2 to: %s ===\n", path.c_str());
  // A missing file is not created: an empty file at the live path would make the desktop program
  // skip its seed copy.
  auto conn = base::open_existing(path);
  if (!conn) return "Could not open database at " + path;
  sqlite3* db = conn->get();

  if (auto err = exec_shown_as(db, base::key_statement(passphrase), "PRAGMA key")) return err;
  for (const char* sql : {"PRAGMA cipher_compatibility = 3;", "PRAGMA busy_timeout = 5000;"}) {
    if (auto err = exec_statement(db, sql)) return err;
  }
  // Keying succeeds whatever the key; the first read shows whether it opens the file.
  if (auto err = exec_shown_as(db, "SELECT count(*) FROM sqlite_master;", "PRAGMA key")) return err;
  if (auto err = apply_catalogue(db)) return err;

  *conn = base::Connection();
  std::printf("Successfully configured All New Panels v2 in %s\n", path.c_str());
  return std::nullopt;
}

base::Outcome apply_to_known_databases(const std::vector<std::string>& args) {
  // Read the setting first: a broken setting must not look like a database problem.
  std::string passphrase = base::db_passphrase();
  std::string primary = args.empty() ? base::default_database_path().string() : args[0];
  if (auto err = apply_new_panels(primary, passphrase)) return err;

  for (size_t i = 1; i < args.size() && i < kMaxTargets; ++i) {
    if (!something_at(args[i])) continue;
    if (auto err = apply_new_panels(args[i], passphrase)) return err;
  }
  return std::nullopt;
}

}  // namespace trellick
