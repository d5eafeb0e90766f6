#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <sqlite3.h>

namespace base {

// Success, or the error message of the first failure.
using Outcome = std::optional<std::string>;
inline bool ok(const Outcome& o) { return !o.has_value(); }

// The keying statement for a passphrase, its single quotes doubled.
std::string key_statement(const std::string& passphrase);

// The engine's error text (U+FFFD for invalid UTF-8), released with sqlite3_free;
// "SQLite error code N" when the engine gave none.
std::string engine_message(int rc, char* errmsg);

// Runs a statement text with sqlite3_exec; several statements in one text all run.
Outcome exec_sql(sqlite3* db, const std::string& sql, sqlite3_callback callback = nullptr, void* arg = nullptr);

// An open connection that closes itself.
class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}
  Connection(Connection&& o) noexcept : db_(o.db_) { o.db_ = nullptr; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();
  sqlite3* get() const { return db_; }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  sqlite3* db_ = nullptr;
};

// Opens an existing database file read-write; never creates a missing file
// (an empty file at the live path would make the desktop program skip its seed copy).
std::optional<Connection> open_existing(const std::filesystem::path& path);

// Opens read-write, creating the file (the seed builder and tests make new databases).
std::optional<Connection> open_or_create(const std::filesystem::path& path);

// PRAGMA key with the passphrase, then cipher_compatibility = 3. The error never
// names the keying statement's text.
Outcome unlock(sqlite3* db, const std::string& passphrase);

}  // namespace base
