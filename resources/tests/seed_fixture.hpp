#pragma once
// Seed-like databases for tests, made by the real seed builder, and a small way to read them back.
#include <filesystem>
#include <string>
#include <vector>

#include "keyed_db.hpp"
#include "test_support.hpp"

namespace seedtest {

using Rows = std::vector<std::vector<std::string>>;

// Runs the seed builder over the committed texts, keyed with the given passphrase.
void build_seed(const std::filesystem::path& path, const std::string& passphrase = testsupport::kTestPassphrase);

// Opens an existing database and unlocks it; throws when it cannot be read with the passphrase.
base::Connection open_keyed(const std::filesystem::path& path,
                              const std::string& passphrase = testsupport::kTestPassphrase);

// Every row of a query, each value as the engine's text (NULL as "NULL"); throws on an error.
Rows query(sqlite3* db, const std::string& sql);
void exec(sqlite3* db, const std::string& sql);

// The committed schema texts, one per table, by table name.
std::vector<std::filesystem::path> schema_texts();
std::string read_text(const std::filesystem::path& path);

}  // namespace seedtest
