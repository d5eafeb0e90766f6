#include "atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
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

// Creates the temporary file (mkstemp gives mode 0600), lets fill write into it, then
// renames it over path. The temporary file is removed on any failure.
void replace_with(const fs::path& path, const std::function<void(int fd)>& fill) {
  fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
  std::string name = (dir / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
  int fd = ::mkstemp(name.data());
  if (fd < 0) fail("write", path, errno);
  try {
    fill(fd);
    if (::fsync(fd) != 0) fail("write", path, errno);
    if (::close(fd) != 0) {
      fd = -1;
      fail("write", path, errno);
    }
    fd = -1;
    if (::rename(name.c_str(), path.c_str()) != 0) fail("write", path, errno);
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(name.c_str());
    throw;
  }
  // The rename itself reaches the disk with the folder.
  int dir_fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
}

}  // namespace

void write_file_atomically(const fs::path& path, std::string_view data) {
  replace_with(path, [&](int fd) { write_all(fd, data.data(), data.size(), path); });
}

void copy_file_atomically(int in, const fs::path& from, const fs::path& to) {
  replace_with(to, [&](int out) {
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
