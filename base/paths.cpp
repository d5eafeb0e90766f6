/*
 * Works out where the program's files live, from the environment, the user database and
 * /proc/self/exe. The application folders are built on the XDG ones, which fall back to the home
 * folder; nothing is created here, so a returned path may not exist.
 */
#include "paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace base {

namespace fs = std::filesystem;

namespace {
fs::path home_dir() {
  // An empty HOME counts as unset.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::current_path();
}

fs::path xdg_dir(const char* var, const char* fallback_under_home) {
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return home_dir() / fallback_under_home;
}
}  // namespace

fs::path program_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path();
  return exe.parent_path();
}

fs::path xdg_data_home() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }

fs::path xdg_state_home() { return xdg_dir("XDG_STATE_HOME", ".local/state"); }

fs::path app_data_dir() { return xdg_data_home() / kAppIdentifier; }

fs::path app_local_data_dir() { return xdg_state_home() / kAppIdentifier; }

fs::path default_database_path() { return app_data_dir() / "ostrel.db"; }

bool on_read_only_file_system(const fs::path& place) {
  std::error_code ec;
  fs::path existing = place;
  // Climbs to what exists: for /a/b/c with only /a there, /a is asked. The root is its own parent,
  // which ends the climb; a relative path can run out to empty, and the answer is then false.
  while (!existing.empty() && !fs::exists(existing, ec)) {
    if (existing == existing.parent_path()) return false;
    existing = existing.parent_path();
  }
  struct statvfs info {};
  return !existing.empty() && ::statvfs(existing.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

}  // namespace base
