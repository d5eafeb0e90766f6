#include "report_files.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "atomic_file.hpp"

namespace shell::pdf {

namespace fs = std::filesystem;

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

namespace {

[[noreturn]] void fail_with_errno() { throw FileError(os_error_text(errno)); }

// Creates a new file from a mkstemp-style template (XXXXXX anywhere), mode 0600.
int create_exclusive(std::string& path_template) {
  const int fd = g_mkstemp_full(path_template.data(), O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) fail_with_errno();
  return fd;
}

// Writes the bytes into a newly created file and closes it; on failure the file is gone.
void fill_new_file(int fd, const std::string& path, const std::string& bytes) {
  auto& files = base::real_file_system();
  try {
    base::write_all(files, fd, bytes, path);
  } catch (const base::FileError& e) {
    files.close(fd);
    files.remove_at(AT_FDCWD, path);
    throw FileError(os_error_text(e.error_number));
  }
  if (files.close(fd) != 0) {
    const int err = errno;
    files.remove_at(AT_FDCWD, path);
    throw FileError(os_error_text(err));
  }
}

}  // namespace

TemporaryPage::TemporaryPage(const std::string& html) {
  const std::string name = "lab_report_" + std::to_string(std::time(nullptr)) + "_XXXXXX.html";
  std::string path = (fs::path(g_get_tmp_dir()) / name).string();
  const int fd = create_exclusive(path);
  fill_new_file(fd, path, html);
  path_ = path;
}

TemporaryPage::~TemporaryPage() { remove(); }

void TemporaryPage::remove() {
  if (path_.empty()) return;
  base::real_file_system().remove_at(AT_FDCWD, path_);  // a page that cannot be removed is left; nothing depends on it
  path_.clear();
}

std::string TemporaryPage::uri() const {
  gchar* uri = g_filename_to_uri(path_.c_str(), nullptr, nullptr);
  if (!uri) throw FileError("the page's path is not absolute");
  std::string text(uri);
  g_free(uri);
  return text;
}

fs::path output_folder() {
  fs::path folder;
  // The XDG rules: the variable, then user-dirs.dirs, then ~/Downloads.
  if (const char* set = std::getenv("XDG_DOWNLOAD_DIR"); set && *set == '/') {
    folder = set;
  } else {
    // GLib caches the user folders and its reload is not thread-safe; re-read them here
    // for every request so a changed user-dirs.dirs is seen.
    static std::mutex user_dirs_mutex;
    std::lock_guard lock(user_dirs_mutex);
    g_reload_user_special_dirs_cache();
    if (const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) folder = downloads;
  }
  if (folder.empty()) {
    const char* home = std::getenv("HOME");
    folder = fs::path(home && *home == '/' ? home : g_get_home_dir()) / "Downloads";
  }
  // A folder that cannot be made fails the write that follows, with its own reason.
  base::real_file_system().make_folders(folder);
  return folder;
}

void write_file_atomically(const fs::path& target, const std::string& bytes) {
  try {
    base::write_file_atomically(target, bytes);
  } catch (const base::FileError& e) {
    throw FileError(os_error_text(e.error_number));
  }
}

}  // namespace shell::pdf
