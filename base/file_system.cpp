#include "file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace base {

int FileSystem::open_folder(const std::filesystem::path& folder) {
  return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int FileSystem::create_new_at(int dir, const std::string& name) {
  return ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

ssize_t FileSystem::write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }

int FileSystem::sync(int fd) { return ::fsync(fd); }

int FileSystem::close(int fd) { return ::close(fd); }

int FileSystem::rename_at(int dir, const std::string& from, const std::string& to) {
  return ::renameat(dir, from.c_str(), dir, to.c_str());
}

int FileSystem::remove_at(int dir, const std::string& name) { return ::unlinkat(dir, name.c_str(), 0); }

FileSystem& real_file_system() {
  static FileSystem system;
  return system;
}

}  // namespace base
