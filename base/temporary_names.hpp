#pragma once
// The names of the program's own temporary files, made and recognised in this one place, so
// that the start's clean-up knows every one the programs write and nothing else:
//   ".<name>.tmp-<16 hex digits>"     the atomic writer's file, renamed over <name> at the end
//   ".<name>.backup-<16 hex digits>"  a backup's checked copy, renamed over <name> at the end
//                                     (itself written through the atomic writer)
// each also with the "-wal", "-shm" or "-journal" of one opened as a database.
#include <optional>
#include <string>
#include <string_view>

namespace base {

enum class TemporaryKind { atomic_write, backup_copy };

// A fresh temporary name of that kind beside name (random digits; the caller creates it
// exclusively and tries another on a clash).
std::string temporary_name(std::string_view name, TemporaryKind kind);

// The name that candidate is a temporary file of, through every layer ("..a.db.backup-<d>.tmp-<d>"
// is of "a.db"); nullopt when it is none of the program's temporary names.
std::optional<std::string> temporary_of(std::string_view candidate);

}  // namespace base
