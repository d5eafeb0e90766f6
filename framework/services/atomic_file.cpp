#include "atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>

namespace fw::services {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
  throw std::runtime_error("failed to " + what + " " + path.string() + ": " + std::strerror(error));
}

void write_all(int fd, const char* data, size_t size, const fs::path& path) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail("write", path, errno);
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// A new file of mode 0600 beside name in dir, never one that was there (nor a link).
int create_temporary_at(int dir, const std::string& name, std::string& temporary) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    temporary = "." + name + ".tmp-" + suffix;
    int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Creates the temporary file in dir, lets fill write into it, then renames it over name
// in the same folder. The temporary file is removed on any failure.
void replace_at(int dir, const std::string& name, const fs::path& shown, const std::function<void(int fd)>& fill) {
  std::string temporary;
  int fd = create_temporary_at(dir, name, temporary);
  if (fd < 0) fail("write", shown, errno);
  try {
    fill(fd);
    if (::fsync(fd) != 0) fail("write", shown, errno);
    if (::close(fd) != 0) {
      fd = -1;
      fail("write", shown, errno);
    }
    fd = -1;
    if (::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) fail("write", shown, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temporary.c_str(), 0);
    throw;
  }
  // The rename itself reaches the disk with the folder.
  ::fsync(dir);
}

}  // namespace

void write_file_atomically_at(int dir, const std::string& name, const fs::path& shown, std::string_view data) {
  replace_at(dir, name, shown, [&](int fd) { write_all(fd, data.data(), data.size(), shown); });
}

void write_file_atomically(const fs::path& path, std::string_view data) {
  fs::path folder = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) fail("write", path, errno);
  try {
    write_file_atomically_at(dir, path.filename().string(), path, data);
  } catch (...) {
    ::close(dir);
    throw;
  }
  ::close(dir);
}

void copy_file_atomically_at(int in, const fs::path& from, int dir, const std::string& name, const fs::path& to) {
  replace_at(dir, name, to, [&](int out) {
    char buffer[1 << 16];
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0) {
        if (errno == EINTR) continue;
        fail("read", from, errno);
      }
      if (n == 0) break;
      write_all(out, buffer, static_cast<size_t>(n), to);
    }
  });
}

}  // namespace fw::services
