/*
 * Opens encrypted SQLite databases and runs SQL on them, reporting engine failures as return
 * values. The open functions return a Connection that owns the handle; its get() goes to unlock
 * before another statement touches the data, and exec_sql turns an engine error into text through
 * engine_message.
 */
#include "keyed_db.hpp"

#include "text.hpp"

namespace base {

std::string key_statement(const std::string& passphrase) {
  return "PRAGMA key = '" + sql_quote_doubled(passphrase) + "';";
}

// The low byte of rc is the primary code, so an extended one such as SQLITE_BUSY_SNAPSHOT (517 &
// 0xff = 5) also counts as busy.
std::string engine_message(int rc, char* errmsg) {
  std::string message = errmsg ? utf8_lossy(errmsg) : "SQLite error code " + std::to_string(rc);
  sqlite3_free(errmsg);
  // Another connection holds the lock (a restore, the program, a second console run).
  if ((rc & 0xff) == SQLITE_BUSY) {
    return "the database is busy: another program is using it (" + message + "); try again when it is done";
  }
  return message;
}

Outcome exec_sql(sqlite3* db, const std::string& sql, sqlite3_callback callback, void* arg) {
  char* errmsg = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), callback, arg, &errmsg);
  if (rc == SQLITE_OK) {
    sqlite3_free(errmsg);
    return std::nullopt;
  }
  return engine_message(rc, errmsg);
}

Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    if (db_) sqlite3_close_v2(db_);
    db_ = o.db_;
    o.db_ = nullptr;
  }
  return *this;
}

Connection::~Connection() {
  if (db_) sqlite3_close_v2(db_);
}

namespace {
std::optional<Connection> open_with(const std::filesystem::path& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  Connection conn(db);  // closes a half-open handle on failure too
  if (rc != SQLITE_OK || !db) return std::nullopt;
  return conn;
}
}  // namespace

std::optional<Connection> open_existing(const std::filesystem::path& path) {
  return open_with(path, SQLITE_OPEN_READWRITE);
}

std::optional<Connection> open_or_create(const std::filesystem::path& path) {
  return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
}

// The key must come first. SQLCipher does not check it at this point, so a wrong passphrase still
// succeeds here and shows as an error at the first read of the database.
Outcome unlock(sqlite3* db, const std::string& passphrase) {
  if (auto err = exec_sql(db, key_statement(passphrase))) return err;
  return exec_sql(db, "PRAGMA cipher_compatibility = 3;");
}

}  // namespace base
