#include "beneath.hpp"

#include <fcntl.h>
#include <sys/stat.h>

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

int keep_errno_close(base::FileSystem& files, int fd, int result) {
  int error = errno;
  files.close(fd);
  errno = error;
  return result;
}

// One name at a time with O_NOFOLLOW, for kernels without openat2.
int open_by_components(base::FileSystem& files, int dir, const std::vector<std::string>& names, int flags,
                       mode_t mode) {
  int current = files.duplicate(dir);
  for (std::size_t i = 0; current >= 0 && i < names.size(); ++i) {
    const bool last = i + 1 == names.size();
    int next = last ? files.open_at(current, names[i], flags | O_NOFOLLOW, mode)
                    : files.open_at(current, names[i], O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
    current = keep_errno_close(files, current, next);
  }
  return current;
}

// names beneath the open folder dir; no link is followed, none leads out.
int open_names_beneath(base::FileSystem& files, int dir, std::vector<std::string> names, int flags, mode_t mode) {
  if (names.empty()) names.push_back(".");
  std::string relative;
  for (const auto& name : names) relative += (relative.empty() ? "" : "/") + name;
  int fd = files.open_beneath_at(dir, relative, flags, mode);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM)) fd = open_by_components(files, dir, names, flags, mode);
  return fd;
}

int remove_tree_at(base::FileSystem& files, int dir, const std::string& name) {
  int fd = files.open_at(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0);
  // Swapped for a link or a file since it was looked at: that name alone goes.
  if (fd < 0) return (errno == ENOTDIR || errno == ELOOP) ? files.remove_at(dir, name) : -1;
  std::vector<base::FolderEntry> children;
  int result = files.list_folder_at(fd, children);
  for (std::size_t i = 0; result == 0 && i < children.size(); ++i) result = remove_at(fd, children[i].name, true, files);
  result = keep_errno_close(files, fd, result);
  return result == 0 ? files.remove_folder_at(dir, name) : -1;
}

}  // namespace

OpenFile::~OpenFile() {
  if (fd >= 0) files_.close(fd);
}

int read_to_end(int fd, std::string& out, base::FileSystem& files) {
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = files.read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return 0;
    out.append(buffer, static_cast<size_t>(n));
  }
}

int open_beneath(const std::filesystem::path& base, const std::filesystem::path& rest, int flags, mode_t mode,
                 base::FileSystem& files) {
  auto names = names_of(rest);
  if (!names) return -1;
  int dir = files.open_folder(base);
  if (dir < 0) return -1;
  return keep_errno_close(files, dir, open_names_beneath(files, dir, *names, flags, mode));
}

ParentFolder open_parent_beneath(const std::filesystem::path& base, const std::filesystem::path& rest,
                                 base::FileSystem& files) {
  auto names = names_of(rest);
  if (!names) return {};
  if (names->empty()) {
    errno = EINVAL;
    return {};
  }
  ParentFolder parent;
  parent.name = names->back();
  names->pop_back();
  int dir = files.open_folder(base);
  if (dir < 0) return {};
  parent.fd = keep_errno_close(files, dir, open_names_beneath(files, dir, *names, O_RDONLY | O_DIRECTORY, 0));
  return parent;
}

int remove_at(int dir, const std::string& name, bool recursive, base::FileSystem& files) {
  struct stat st {};
  if (files.status_at(dir, name, st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) return files.remove_at(dir, name);
  return recursive ? remove_tree_at(files, dir, name) : files.remove_folder_at(dir, name);
}

int make_folders_at(int dir, const std::filesystem::path& rest, base::FileSystem& files) {
  auto names = names_of(rest);
  if (!names) return -1;
  int current = files.duplicate(dir);
  for (const auto& part : *names) {
    if (current < 0) return -1;
    if (files.make_folder_at(current, part, 0777) != 0 && errno != EEXIST)
      return keep_errno_close(files, current, -1);
    current = keep_errno_close(files, current, files.open_at(current, part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW, 0));
  }
  return current < 0 ? -1 : keep_errno_close(files, current, 0);
}

}  // namespace fw::services
