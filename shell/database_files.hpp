#pragma once
// Backup and restore of the live database file. Both work on the encrypted file itself
// (never an unkeyed export), through a second keyed connection, and put files in place
// only by renaming a checked temporary file. The page holds its statement queue around
// each call and has closed its own connection before a restore.
#include <filesystem>
#include <functional>
#include <string>

#include "file_system.hpp"

namespace shell {

// Copies the live database to destination: a full checkpoint first (its row must show
// nothing left in the log), then the main file, with the write lock held, to a temporary
// file in the destination's folder that must open keyed and pass quick_check before it
// is renamed over destination. Throws std::runtime_error with the reason. Its file calls go
// through files (the system's own unless a test hands another), as do the restore's.
void backup_database(const std::filesystem::path& live, const std::filesystem::path& destination,
                     const std::string& passphrase, base::FileSystem& files = base::real_file_system());

// Replaces the live database with source. Nothing changes until a copy of source beside
// the database has passed validate_database against schema (a database of this version's
// schema: the seed beside the program); then the live file is checkpointed, kept as
// "<name>.before-restore-<UTC time>", its "-wal" and "-shm" removed and the copy renamed
// over it. A failure after the safety copy puts the old file back. Throws
// std::runtime_error with the reason.
void restore_database(const std::filesystem::path& live, const std::filesystem::path& source,
                      const std::string& passphrase, const std::filesystem::path& schema,
                      base::FileSystem& files = base::real_file_system());

// A database of this system: it opens read-only with the passphrase (SQLCipher 3
// compatibility), PRAGMA quick_check answers "ok" and it holds case_table, centre and
// user. Given schema, also every table of schema with every column of it, but those the
// page's open makes when missing (resources/schema/made_at_open.json): the program reads
// them all. Throws std::runtime_error naming what is wrong, and the file as shown_as when
// given.
void validate_database(const std::filesystem::path& file, const std::string& passphrase,
                       const std::filesystem::path& shown_as = {}, const std::filesystem::path& schema = {});

#ifdef OSTREL_TEST_HOOKS
// Test builds only: called after each step of a restore ("temporary copy", "safety copy",
// "wal and shm removal", "rename"), so a test can stop the process there.
void set_restore_step_hook(std::function<void(const std::string& step)> hook);
// The same after each step of a backup ("temporary copy", "check", "checked copy").
void set_backup_step_hook(std::function<void(const std::string& step)> hook);
#endif

}  // namespace shell
