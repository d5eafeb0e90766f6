#include "file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace base {

namespace fs = std::filesystem;

int FileSystem::open_folder(const fs::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileSystem::create_new_at(int dir, const std::string& name) {
  return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

int FileSystem::open(const fs::path& path, int flags, mode_t mode) {
  return ::open(path.c_str(), flags | O_CLOEXEC, mode);
}

ssize_t FileSystem::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

ssize_t FileSystem::write_at(int fd, const void* data, size_t size, off_t offset) {
  return ::pwrite(fd, data, size, offset);
}

int FileSystem::punch_hole(int fd, off_t offset, off_t length) {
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
  return ::renameat2(dir, a.c_str(), dir, b.c_str(), RENAME_EXCHANGE);
}

int FileSystem::remove_at(int dir, const std::string& name) { return ::unlinkat(dir, name.c_str(), 0); }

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
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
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

FileSystem& real_file_system() {
  static FileSystem system;
  return system;
}

}  // namespace base
