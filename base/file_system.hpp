#pragma once
// The file-system calls of the atomic writer behind one small seam, so a test can see each
// call in order and make one of them fail. Every call answers as the system call does: -1
// (or a short count for write) with errno set. The real one calls the system; a test derives
// from it and overrides what it records or fails.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace base {

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A folder opened for the *at calls and for its own sync.
  virtual int open_folder(const std::filesystem::path& folder);
  // A new file of mode 0600 in dir, never one that was there, nor a link.
  virtual int create_new_at(int dir, const std::string& name);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual int sync(int fd);
  virtual int close(int fd);
  virtual int rename_at(int dir, const std::string& from, const std::string& to);
  virtual int remove_at(int dir, const std::string& name);
};

// The system's own calls; what the writer uses unless handed another.
FileSystem& real_file_system();

}  // namespace base
