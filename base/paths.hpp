#pragma once
#include <filesystem>

namespace base {

// The program's identifier: the name of its folders under the XDG base folders.
inline constexpr const char* kAppIdentifier = "com.ostrel.quarvel";

// Folder of the running program file (the working folder when it cannot be read).
std::filesystem::path program_dir();

// $XDG_DATA_HOME, else ~/.local/share; $XDG_STATE_HOME, else ~/.local/state. A variable
// counts only when it holds an absolute path.
std::filesystem::path xdg_data_home();
std::filesystem::path xdg_state_home();

// The base folders joined with the program's identifier.
std::filesystem::path app_data_dir();
std::filesystem::path app_local_data_dir();

// ostrel.db in the application-data folder.
std::filesystem::path default_database_path();

// Whether the place, or the nearest folder above it that exists, lies on a file system mounted
// read-only: nothing can be written there, whatever the permissions say.
bool on_read_only_file_system(const std::filesystem::path& place);

}  // namespace base
