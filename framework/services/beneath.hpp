#pragma once
// Opening a file beneath a folder without following any link on the way, so the file a
// scope check passed is the file that is opened, even if a link is swapped in between.
// Writes act the same way: on the folder that holds the name, opened beneath the scope's
// folder, by name relative to that descriptor. Every file call goes through files.
#include <sys/types.h>

#include <filesystem>
#include <string>

#include "file_system.hpp"

namespace fw::services {

// A descriptor closed on every path out (-1 holds none).
struct OpenFile {
  int fd;
  explicit OpenFile(int fd, base::FileSystem& files = base::real_file_system()) : fd(fd), files_(files) {}
  ~OpenFile();
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;

 private:
  base::FileSystem& files_;
};

// Appends what is left to read in fd to out (EINTR retried). Answers 0, or -1 with errno.
int read_to_end(int fd, std::string& out, base::FileSystem& files = base::real_file_system());

// Opens rest (relative, without "..") beneath the folder base; every link on the way
// refuses (ELOOP or ENOTDIR). Returns the descriptor (close-on-exec), or -1 with errno.
int open_beneath(const std::filesystem::path& base, const std::filesystem::path& rest, int flags, mode_t mode = 0,
                 base::FileSystem& files = base::real_file_system());

// The folder that holds the last name of rest, opened beneath base as open_beneath does,
// and that last name. fd is -1 (errno set) when the folder cannot be opened; rest without
// a name of its own (the base itself) answers EINVAL.
struct ParentFolder {
  int fd = -1;
  std::string name;
};
ParentFolder open_parent_beneath(const std::filesystem::path& base, const std::filesystem::path& rest,
                                 base::FileSystem& files = base::real_file_system());

// Removes name in the folder dir: a file or link by itself (a link is never followed), a
// folder only when empty unless recursive, then with everything below it, entering no
// link. Answers 0, or -1 with errno.
int remove_at(int dir, const std::string& name, bool recursive, base::FileSystem& files = base::real_file_system());

// Creates every missing folder of the relative path rest in dir, entering no link; an
// existing folder is no error. Answers 0, or -1 with errno.
int make_folders_at(int dir, const std::filesystem::path& rest, base::FileSystem& files = base::real_file_system());

}  // namespace fw::services
