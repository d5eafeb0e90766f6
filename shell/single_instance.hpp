#pragma once
// One desktop program per data folder: the first start holds a lock on the folder for its
// whole life; a later start on the same folder finds the lock taken, asks the first to
// bring its window forward and leaves the database alone.
#include <filesystem>
#include <optional>
#include <string>

namespace shell {

struct InstanceLock {
  int fd = -1;  // held open (and so locked) until the process ends
};

// The lock of `folder` (created when missing), or nullopt when another program holds it.
// Throws std::runtime_error when the lock file cannot be made (a read-only folder, say).
std::optional<InstanceLock> lock_data_folder(const std::filesystem::path& folder);

// The first program listens for later starts and presents its main window to each.
void listen_for_later_starts(const std::filesystem::path& folder);
// Asks the program that holds the lock to present its window; false when it did not answer.
bool ask_first_to_present(const std::filesystem::path& folder);

}  // namespace shell
