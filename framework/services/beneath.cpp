#include "beneath.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

namespace fw::services {

namespace {

// The names of a relative path, or nullopt (errno EXDEV) when it climbs with "..".
std::optional<std::vector<std::string>> names_of(const std::filesystem::path& rest) {
  std::vector<std::string> names;
  for (const auto& part : rest) {
    const std::string name = part.string();
    if (name.empty() || name == "/" || name == ".") continue;
    if (name == "..") {
      errno = EXDEV;
      return std::nullopt;
    }
    names.push_back(name);
  }
  return names;
}

int keep_errno_close(int fd, int result) {
  int error = errno;
  ::close(fd);
  errno = error;
  return result;
}

// One name at a time with O_NOFOLLOW, for kernels without openat2.
int open_by_components(int dir, const std::vector<std::string>& names, int flags, mode_t mode) {
  int current = ::dup(dir);
  for (std::size_t i = 0; current >= 0 && i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    int next = last ? ::openat(current, names[i].c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode)
                    : ::openat(current, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    current = keep_errno_close(current, next);
  }
  return current;
}

// names beneath the open folder dir; no link is followed, none leads out.
int open_names_beneath(int dir, std::vector<std::string> names, int flags, mode_t mode) {
  if (names.empty()) names.push_back(".");
  std::string relative;
  for (const auto& name : names) relative += (relative.empty() ? "" : "/") + name;
  open_how how{};
  how.flags = static_cast<unsigned long long>(flags | O_CLOEXEC);
  how.mode = (flags & (O_CREAT | O_TMPFILE)) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  int fd = static_cast<int>(::syscall(SYS_openat2, dir, relative.c_str(), &how, sizeof how));
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = open_by_components(dir, names, flags, mode);
  return fd;
}

int remove_tree_at(int dir, const std::string& name) {
  int fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Swapped for a link or a file since it was looked at: that name alone goes.
  if (fd < 0) return (errno == ENOTDIR || errno == ELOOP) ? ::unlinkat(dir, name.c_str(), 0) : -1;
  DIR* listing = ::fdopendir(fd);
  if (!listing) return keep_errno_close(fd, -1);
  int result = 0;
  while (dirent* entry = ::readdir(listing)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    if (remove_at(::dirfd(listing), child, true) != 0) {
      result = -1;
      break;
    }
  }
  int error = errno;
  ::closedir(listing);
  errno = error;
  return result == 0 ? ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) : -1;
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd >= 0) ::close(fd);
}

int read_to_end(int fd, std::string& out) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
  }
}

int open_beneath(const std::filesystem::path& base, const std::filesystem::path& rest, int flags, mode_t mode) {
  auto names = names_of(rest);
  if (!names) return -1;
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  return keep_errno_close(dir, open_names_beneath(dir, *names, flags, mode));
}

ParentFolder open_parent_beneath(const std::filesystem::path& base, const std::filesystem::path& rest) {
  auto names = names_of(rest);
  if (!names) return {};
  if (names->empty()) {
    errno = EINVAL;
    return {};
  }
  ParentFolder parent;
  parent.name = names->back();
  names->pop_back();
  int dir = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return {};
  parent.fd = keep_errno_close(dir, open_names_beneath(dir, *names, O_RDONLY | O_DIRECTORY, 0));
  return parent;
}

int remove_at(int dir, const std::string& name, bool recursive) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return ::unlinkat(dir, name.c_str(), 0);
  return recursive ? remove_tree_at(dir, name) : ::unlinkat(dir, name.c_str(), AT_REMOVEDIR);
}

int make_folders_at(int dir, const std::filesystem::path& rest) {
  auto names = names_of(rest);
  if (!names) return -1;
  int current = ::dup(dir);
  for (const auto& part : *names) {
    if (current < 0) return -1;
    if (::mkdirat(current, part.c_str(), 0777) != 0 && errno != EEXIST) return keep_errno_close(current, -1);
    current = keep_errno_close(current, ::openat(current, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return current < 0 ? -1 : keep_errno_close(current, 0);
}

}  // namespace fw::services
