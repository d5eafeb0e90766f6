#pragma once
// Where a file chooser that names no folder starts: the user's Pictures folder for one that
// picks images, else Documents (the XDG user folders, as configured), else the home folder;
// never the program's working folder. Call on the main thread.
#include <filesystem>
#include <string>
#include <vector>

namespace fw {

std::filesystem::path chooser_start_folder(bool images);
// True when every extension of the filters names an image (and there is one at all).
bool image_extensions(const std::vector<std::vector<std::string>>& extensions);

}  // namespace fw
