#include "beneath.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace fw::services {

namespace {

// One name at a time with O_NOFOLLOW, for kernels without openat2.
int open_by_components(int dir, const std::vector<std::string>& names, int flags, mode_t mode) {
  int current = ::dup(dir);
  for (std::size_t i = 0; current >= 0 && i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    int next = last ? ::openat(current, names[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                    : ::openat(current, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    ::close(current);
    errno = error;
    current = next;
  }
  return current;
}

}  // namespace

int open_beneath(const std::filesystem::path& base, const std::filesystem::path& rest, int flags, mode_t mode) {
  std::vector<std::string> names;
  for (const auto& part : rest) {
    const std::string name = part.string();
    if (name.empty() || name == "/" || name == ".") continue;
    if (name == "..") {
      errno = EXDEV;
      return -1;
    }
    names.push_back(name);
  }
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  if (names.empty()) names.push_back(".");
  std::string relative;
  for (const auto& name : names) relative += (relative.empty() ? "" : "/") + name;
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = open_by_components(dir, names, flags, mode);
  int error = errno;
  ::close(dir);
  errno = error;
  return fd;
}

}  // namespace fw::services
