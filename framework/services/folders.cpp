/*
 * Works out the program's base folders from the XDG locations, the user's special folders and the
 * program's own folder, then answers lookups by name. BaseFolders::from_environment gathers the
 * paths, base_folder finds a name in a table whose functions pick or derive a path from them, and
 * scope_variables offers four of them under $ names. A special folder that is not set may stay
 * empty in the gathered value; only base_folder turns that into an error.
 */
#include <glib.h>
#include <unistd.h>

#include <stdexcept>

#include "paths.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

// GLib answers null for a folder the user has not set, and a path cannot be built from null, so
// that case becomes an empty path.
fs::path user_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? fs::path(dir) : fs::path();
}

struct NamedFolder {
  const char* name;
  fs::path (*folder)(const BaseFolders&);
  const char* label;
};

const NamedFolder kFolders[] = {
    {"appData", [](const BaseFolders& f) { return f.app_data; }, "application-data"},
    {"appLocalData", [](const BaseFolders& f) { return f.app_local_data; }, "local application-data"},
    {"appLog", [](const BaseFolders& f) { return f.app_local_data / "logs"; }, "log"},
    {"resource", [](const BaseFolders& f) { return f.resource; }, "resource"},
    {"document", [](const BaseFolders& f) { return f.document; }, "Documents"},
    {"desktop", [](const BaseFolders& f) { return f.desktop; }, "Desktop"},
    {"download", [](const BaseFolders& f) { return f.download; }, "Downloads"},
    {"temp", [](const BaseFolders& f) { return f.temp; }, "temporary"},
};

}  // namespace

BaseFolders BaseFolders::from_environment(const std::string& identifier) {
  // GLib keeps the user folders once read; a changed environment must be seen.
  g_reload_user_special_dirs_cache();
  BaseFolders f;
  f.app_data = base::xdg_data_home() / identifier;
  f.app_local_data = base::xdg_state_home() / identifier;
  f.resource = base::program_dir() / "resources";
  f.document = user_dir(G_USER_DIRECTORY_DOCUMENTS);
  f.desktop = user_dir(G_USER_DIRECTORY_DESKTOP);
  f.download = user_dir(G_USER_DIRECTORY_DOWNLOAD);
  // Download gets a fallback, so unlike document and desktop it is not left empty when the user
  // has not set it.
  if (f.download.empty()) f.download = fs::current_path();
  f.temp = g_get_tmp_dir();
  return f;
}

// Values are passed on as they are: an unset document or desktop folder appears here as an empty
// path, where base_folder would throw.
std::map<std::string, fs::path> BaseFolders::scope_variables() const {
  return {{"$APPDATA", app_data}, {"$RESOURCE", resource}, {"$DOCUMENT", document}, {"$DESKTOP", desktop}};
}

fs::path base_folder(const BaseFolders& folders, const std::string& name) {
  for (const auto& f : kFolders) {
    if (name != f.name) continue;
    fs::path dir = f.folder(folders);
    // An unset user folder has no path; "logs" alone would be relative.
    if (dir.empty() || !dir.is_absolute())
      throw std::runtime_error(std::string("the ") + f.label + " folder cannot be resolved");
    return dir;
  }
  throw std::invalid_argument("unknown base folder \"" + name + "\"");
}

}  // namespace fw::services
