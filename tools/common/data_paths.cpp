/*
 * Works out the per-user folders and the database path from the environment, with the home folder
 * as fallback; it creates no folder and does not check that the results exist.
 */
#include "data_paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace ostrel {

namespace fs = std::filesystem;

namespace {
fs::path home_dir() {
  // An empty HOME counts as unset; the user's password entry comes next, then the working
  // directory.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return fs::current_path();
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdg_dir(const char* var, const char* fallback_under_home) {
  if (const char* v = std::getenv(var); v && *v == '/') return v;
  return home_dir() / fallback_under_home;
}
}  // namespace

fs::path app_data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share") / kAppIdentifier; }

fs::path app_local_data_dir() { return xdg_dir("XDG_STATE_HOME", ".local/state") / kAppIdentifier; }

fs::path default_database_path() { return app_data_dir() / "ostrel.db"; }

}  // namespace ostrel
