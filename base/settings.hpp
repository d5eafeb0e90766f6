#pragma once
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace base {

// Thrown when a required setting is missing or malformed; the message names the
// setting and never carries its value.
struct SettingError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The settings file installed beside the programs.
std::filesystem::path settings_file_path();

// One value of the settings file, or nullopt when the file or the name is absent.
std::optional<std::string> read_setting(const std::filesystem::path& file, const std::string& name);

// The database passphrase: OSTREL_DB_PASSPHRASE when set, else db_passphrase of the
// settings file. Exactly 16 printable ASCII characters without a single quote.
std::string db_passphrase();

// Checks a passphrase's form; the error text names the setting, not the value.
void validate_passphrase(const std::string& value, const std::string& source);

}  // namespace base
