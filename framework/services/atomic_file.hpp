#pragma once
// Whole-file writes that a crash cannot leave half done: the data goes to a temporary
// file beside the target, is flushed, and is renamed over it. The file gets mode 0600
// (the services' files hold laboratory data). Failures throw std::runtime_error.
#include <filesystem>
#include <string_view>

namespace fw::services {

void write_file_atomically(const std::filesystem::path& path, std::string_view data);

// Copies the content of from, open as from_fd (read from where it is, not rewound), over
// to (a database restore must never leave half a file). from names the source in errors.
void copy_file_atomically(int from_fd, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace fw::services
