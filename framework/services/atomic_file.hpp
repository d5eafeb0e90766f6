#pragma once
// Whole-file writes that a crash cannot leave half done: the data goes to a temporary
// file beside the target, is flushed, and is renamed over it. The file gets mode 0600
// (the services' files hold laboratory data). Failures throw std::runtime_error.
#include <filesystem>
#include <string>
#include <string_view>

namespace fw::services {

void write_file_atomically(const std::filesystem::path& path, std::string_view data);

// The same on the name inside the open folder dir: the temporary file is made, and renamed
// over name, in that folder, whatever its path has come to mean. shown names it in errors.
void write_file_atomically_at(int dir, const std::string& name, const std::filesystem::path& shown,
                              std::string_view data);

// Copies the content of from, open as from_fd (read from where it is, not rewound), over
// the file name in the open folder dir (a database restore must never leave half a file).
// from and to name the two files in errors.
void copy_file_atomically_at(int from_fd, const std::filesystem::path& from, int dir, const std::string& name,
                             const std::filesystem::path& to);

}  // namespace fw::services
