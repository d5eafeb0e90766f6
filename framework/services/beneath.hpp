#pragma once
// Opening a file beneath a folder without following any link on the way, so the file a
// scope check passed is the file that is opened, even if a link is swapped in between.
#include <sys/types.h>

#include <filesystem>

namespace fw::services {

// Opens rest (relative, without "..") beneath the folder base; every link on the way
// refuses (ELOOP or ENOTDIR). Returns the descriptor (close-on-exec), or -1 with errno.
int open_beneath(const std::filesystem::path& base, const std::filesystem::path& rest, int flags, mode_t mode = 0);

}  // namespace fw::services
