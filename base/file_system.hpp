#pragma once
// Every file-system call by which the programs write (and the opens, reads and listings on the
// way to a write), behind one small seam, so a test can see each call in order and make any one
// of them fail. Every call answers as the system call does:
// -1 (or a short count for write) with errno set. The real one calls the system; a test derives
// from it and overrides what it records or fails. A path call takes AT_FDCWD as its folder.
#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace base {

// One name of a folder, by what it is itself (a link is neither a file nor a folder).
struct FolderEntry {
  enum class Kind { file, folder, other };
  std::string name;
  Kind kind;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // A folder opened for the *at calls and for its own sync.
  virtual int open_folder(const std::filesystem::path& folder);
  // A new file of mode 0600 in dir, never one that was there, nor a link.
  virtual int create_new_at(int dir, const std::string& name);
  // open(2) of path with flags (O_CLOEXEC added), made with mode when O_CREAT is among them.
  virtual int open(const std::filesystem::path& path, int flags, mode_t mode);
  // openat(2) of name in dir, as open is.
  virtual int open_at(int dir, const std::string& name, int flags, mode_t mode);
  // openat2(2) of the relative path beneath dir, as open is: a link anywhere on the way refuses
  // (ELOOP), and nothing outside dir is reached (EXDEV). ENOSYS or EPERM where the kernel or
  // its sandbox has no openat2.
  virtual int open_beneath_at(int dir, const std::string& path, int flags, mode_t mode);
  // A second descriptor of what fd is open on (close-on-exec).
  virtual int duplicate(int fd);
  virtual ssize_t read(int fd, void* data, size_t size);
  virtual ssize_t write(int fd, const void* data, size_t size);
  virtual ssize_t write_at(int fd, const void* data, size_t size, off_t offset);
  // Frees the range's blocks, the size kept (it then reads as zeros).
  virtual int punch_hole(int fd, off_t offset, off_t length);
  virtual int sync(int fd);
  virtual int sync_data(int fd);
  virtual int change_mode(int fd, mode_t mode);
  virtual int close(int fd);
  virtual int rename_at(int dir, const std::string& from, const std::string& to);
  // A rename that refuses an existing name (EEXIST).
  virtual int rename_new_at(int dir, const std::string& from, const std::string& to);
  // The two names swap what they stand for.
  virtual int exchange_at(int dir, const std::string& a, const std::string& b);
  virtual int remove_at(int dir, const std::string& name);
  // An empty folder by its name in dir.
  virtual int remove_folder_at(int dir, const std::string& name);
  virtual int make_folder_at(int dir, const std::string& name, mode_t mode);
  // fstatat(2): flags 0 follows a link, AT_SYMLINK_NOFOLLOW looks at the link itself.
  virtual int status_at(int dir, const std::string& name, struct stat& st, int flags);
  virtual int status_of(int fd, struct stat& st);
  // The folder and every missing one above it.
  virtual int make_folders(const std::filesystem::path& folder);
  // The names in folder (not "." or ".."), in the system's order; on a failure, those read
  // before it.
  virtual int list_folder(const std::filesystem::path& folder, std::vector<FolderEntry>& entries);
  // The same of the open folder dir, which stays open as it was.
  virtual int list_folder_at(int dir, std::vector<FolderEntry>& entries);
};

// The system's own calls; what the writers use unless handed another.
FileSystem& real_file_system();

}  // namespace base
