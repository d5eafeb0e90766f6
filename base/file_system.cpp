/*
 * Passes file-system operations to Linux, mostly one system call to a method, through virtual
 * methods a test can override. Callers read errno right after a failure, so the methods that clean
 * up after themselves or go through std::filesystem put the right errno back before they return.
 * Descriptors handed out are close-on-exec, so a program started by this one does not inherit
 * them. The class holds no data, and real_file_system shares one instance.
 */
#include "file_system.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace base {

namespace fs = std::filesystem;

int FileSystem::open_folder(const fs::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileSystem::create_new_at(int dir, const std::string& name) {
  // O_EXCL makes a taken name fail with EEXIST, which create_temporary_at answers with another
  // name; the umask may narrow 0600 but not widen it.
  return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int FileSystem::open(const fs::path& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

int FileSystem::open_at(int dir, const std::string& name, int flags, mode_t mode) {
  return ::openat(dir, name.c_str(), flags | O_CLOEXEC, mode);
}

int FileSystem::open_beneath_at(int dir, const std::string& path, int flags, mode_t mode) {
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;  // openat2 refuses a mode it would not use
  // Dot-dot is allowed while it stays beneath dir: a/../b opens b, whereas a/../../b and an
  // absolute path are refused.
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, dir, path.c_str(), &how, sizeof how));
}

// The duplicate shares its file offset with fd, so a read or seek through one moves the other.
int FileSystem::duplicate(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

ssize_t FileSystem::read(int fd, void* data, size_t size) { return ::read(fd, data, size); }

ssize_t FileSystem::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

ssize_t FileSystem::write_at(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int FileSystem::punch_hole(int fd, off_t offset, off_t length) {
  // The kernel refuses PUNCH_HOLE unless KEEP_SIZE comes with it.
  return ::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length);
}

int FileSystem::sync(int fd) { return ::fsync(fd); }

int FileSystem::sync_data(int fd) { return ::fdatasync(fd); }

int FileSystem::change_mode(int fd, mode_t mode) { return ::fchmod(fd, mode); }

int FileSystem::close(int fd) { return ::close(fd); }

int FileSystem::rename_at(int dir, const std::string& from, const std::string& to) {
  return ::renameat(dir, from.c_str(), dir, to.c_str());
}

int FileSystem::rename_new_at(int dir, const std::string& from, const std::string& to) {
  return ::renameat2(dir, from.c_str(), dir, to.c_str(), RENAME_NOREPLACE);
}

int FileSystem::exchange_at(int dir, const std::string& a, const std::string& b) {
  // Both names must exist, and the swap is one step: no moment shows either name absent.
  return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE);
}

int FileSystem::remove_at(int dir, const std::string& name) { return ::unlinkat(dir, name.c_str(), 0); }

int FileSystem::remove_folder_at(int dir, const std::string& name) {
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

int FileSystem::make_folder_at(int dir, const std::string& name, mode_t mode) {
  return ::mkdirat(dir, name.c_str(), mode);
}

int FileSystem::status_at(int dir, const std::string& name, struct stat& st, int flags) {
  return ::fstatat(dir, name.c_str(), &st, flags);
}

int FileSystem::status_of(int fd, struct stat& st) { return ::fstat(fd, &st); }

int FileSystem::make_folders(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!ec) return 0;
  errno = ec.value();
  return -1;
}

int FileSystem::list_folder(const fs::path& folder, std::vector<FolderEntry>& entries) {
  std::error_code ec;
  // A failed open or increment sets ec and ends the loop; entries are appended, so what the
  // caller's vector held before stays.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Kept apart from ec, so a name whose type cannot be read is listed as other and the listing
    // goes on.
    std::error_code type_ec;
    const auto status = it->symlink_status(type_ec);
    const auto kind = type_ec                       ? FolderEntry::Kind::other
                      : fs::is_regular_file(status) ? FolderEntry::Kind::file
                      : fs::is_directory(status)    ? FolderEntry::Kind::folder
                                                    : FolderEntry::Kind::other;
    entries.push_back({it->path().filename().string(), kind});
  }
  if (!ec) return 0;
  errno = ec.value();
  return -1;
}

int FileSystem::list_folder_at(int dir, std::vector<FolderEntry>& entries) {
  // A description of its own: reading through a duplicate would move dir's place too.
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // On success listing owns fd and closedir closes it; on failure fd is still ours to close.
  DIR* listing = fd < 0 ? nullptr : ::fdopendir(fd);
  if (!listing) {
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
  }
  int result = 0;
  for (;;) {
    // readdir returns null both at the end and on an error, and leaves errno alone at the end, so
    // a zero set beforehand tells them apart.
    errno = 0;
    const dirent* entry = ::readdir(listing);
    if (!entry) {
      if (errno != 0) result = -1;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    const bool seen = ::fstatat(::dirfd(listing), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const auto kind = !seen                 ? FolderEntry::Kind::other
                      : S_ISREG(st.st_mode) ? FolderEntry::Kind::file
                      : S_ISDIR(st.st_mode) ? FolderEntry::Kind::folder
                                            : FolderEntry::Kind::other;
    entries.push_back({name, kind});
  }
  const int error = errno;
  ::closedir(listing);
  errno = error;
  return result;
}

FileSystem& real_file_system() {
  static FileSystem system;
  return system;
}

}  // namespace base
