#pragma once
#include <filesystem>

namespace ostrel {

inline constexpr const char* kAppIdentifier = "com.ostrel.quarvel";

// $XDG_DATA_HOME (else ~/.local/share) joined with the program's identifier.
std::filesystem::path app_data_dir();

// $XDG_STATE_HOME (else ~/.local/state) joined with the program's identifier.
std::filesystem::path app_local_data_dir();

// ostrel.db in the application-data folder.
std::filesystem::path default_database_path();

}  // namespace ostrel
