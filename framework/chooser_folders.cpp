/*
 * Picks the folder a file chooser opens in, and tells from its filters whether it is choosing
 * images.
 */
#include "chooser_folders.hpp"

#include <glib.h>

#include <cctype>
#include <cstdlib>
#include <set>

namespace fw {

namespace fs = std::filesystem;

fs::path chooser_start_folder(bool images) {
  const char* configured = g_get_user_special_dir(images ? G_USER_DIRECTORY_PICTURES : G_USER_DIRECTORY_DOCUMENTS);
  std::error_code ec;
  // An unset folder is null, and the error_code overload reports a failed lookup as false instead
  // of throwing.
  if (configured && *configured == '/' && fs::is_directory(configured, ec)) return configured;
  const char* home = std::getenv("HOME");
  return home && *home == '/' ? fs::path(home) : fs::path(g_get_home_dir());
}

bool image_extensions(const std::vector<std::vector<std::string>>& extensions) {
  static const std::set<std::string> kImages = {"png", "jpg", "jpeg", "gif", "bmp", "webp", "svg"};
  bool any = false;
  for (const auto& filter : extensions) {
    for (std::string ext : filter) {
      for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      // One other extension settles it: {"PNG", "jpg"} gives true, {"png", "pdf"} false, and no
      // extensions at all false.
      if (!kImages.count(ext)) return false;
      any = true;
    }
  }
  return any;
}

}  // namespace fw
