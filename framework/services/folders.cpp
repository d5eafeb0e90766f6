#include <glib.h>
#include <unistd.h>

#include <stdexcept>

#include "data_paths.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

fs::path user_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir ? fs::path(dir) : fs::path();
}

fs::path program_folder() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? fs::current_path() : exe.parent_path();
}

struct NamedFolder {
  int number;
  const char* name;
  fs::path BaseFolders::*member;
  const char* label;
};

// The numbers are those of the page's folder enumeration.
const NamedFolder kFolders[] = {
    {6, "Document", &BaseFolders::document, "Documents"},
    {7, "Download", &BaseFolders::download, "Downloads"},
    {11, "Resource", &BaseFolders::resource, "resource"},
    {12, "Temp", &BaseFolders::temp, "temporary"},
    {14, "AppData", &BaseFolders::app_data, "application-data"},
    {18, "Desktop", &BaseFolders::desktop, "Desktop"},
};

}  // namespace

BaseFolders BaseFolders::from_environment() {
  // GLib keeps the user folders once read; a changed environment must be seen.
  g_reload_user_special_dirs_cache();
  BaseFolders f;
  f.app_data = ostrel::app_data_dir();
  f.resource = program_folder() / "resources";
  f.document = user_dir(G_USER_DIRECTORY_DOCUMENTS);
  f.desktop = user_dir(G_USER_DIRECTORY_DESKTOP);
  f.download = user_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (f.download.empty()) f.download = fs::current_path();
  f.temp = g_get_tmp_dir();
  return f;
}

std::map<std::string, fs::path> BaseFolders::scope_variables() const {
  return {{"$APPDATA", app_data}, {"$RESOURCE", resource}, {"$DOCUMENT", document}, {"$DESKTOP", desktop}};
}

fs::path base_folder(const BaseFolders& folders, const Json& name) {
  for (const auto& f : kFolders) {
    bool named = name.is_number_integer() ? name.get<long long>() == f.number
                                          : name.is_string() && name.get<std::string>() == f.name;
    if (!named) continue;
    const fs::path& dir = folders.*(f.member);
    if (dir.empty()) throw std::runtime_error(std::string("the ") + f.label + " folder cannot be resolved");
    return dir;
  }
  throw std::invalid_argument("unknown base folder " + name.dump());
}

}  // namespace fw::services
