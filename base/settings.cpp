/*
 * Finds the database passphrase and refuses a malformed one before it is used. db_passphrase asks
 * the environment first, then the name = value lines of the settings file beside the program, and
 * a value from either passes through validate_passphrase; problems are thrown as SettingError.
 */
#include "settings.hpp"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "paths.hpp"

namespace base {

namespace fs = std::filesystem;

namespace {
constexpr const char* kPassphraseEnv = "OSTREL_DB_PASSPHRASE";
constexpr const char* kPassphraseName = "db_passphrase";

std::string trim(const std::string& s) {
  const char* ws = " \t\r\n";
  auto b = s.find_first_not_of(ws);
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}
}  // namespace

fs::path settings_file_path() { return program_dir() / "ostrel.conf"; }

std::optional<std::string> read_setting(const fs::path& file, const std::string& name) {
  std::ifstream in(file);
  if (!in) return std::nullopt;
  std::string line;
  while (std::getline(in, line)) {
    std::string t = trim(line);
    if (t.empty() || t[0] == '#') continue;
    auto eq = t.find('=');
    if (eq == std::string::npos) continue;
    // The split is at the first equals sign, so x = a=b gives a=b. The first matching line wins,
    // and a name with nothing after the sign gives an empty string, not nullopt.
    if (trim(t.substr(0, eq)) == name) return trim(t.substr(eq + 1));
  }
  return std::nullopt;
}

void validate_passphrase(const std::string& value, const std::string& source) {
  if (value.empty()) throw SettingError("database passphrase setting " + source + " is empty");
  // size() counts bytes, so 16 letters with an accented UTF-8 one among them come to at least 17
  // and are refused here.
  if (value.size() != 16) {
    throw SettingError("database passphrase setting " + source + " must be 16 characters long");
  }
  for (unsigned char c : value) {
    if (c < 0x20 || c > 0x7E) {
      throw SettingError("database passphrase setting " + source + " must be printable ASCII");
    }
    if (c == '\'') {
      throw SettingError("database passphrase setting " + source + " must not contain a single quote");
    }
  }
}

std::string db_passphrase() {
  // A variable set to nothing is still set: it fails validation rather than falling through to the
  // file. Its value is not trimmed, unlike the file's.
  if (const char* env = std::getenv(kPassphraseEnv)) {
    std::string value = env;
    validate_passphrase(value, kPassphraseEnv);
    return value;
  }
  fs::path file = settings_file_path();
  std::optional<std::string> value = read_setting(file, kPassphraseName);
  std::string source = std::string(kPassphraseName) + " in " + file.string();
  if (!value) {
    throw SettingError("database passphrase setting " + source + " is missing (or set " + kPassphraseEnv + ")");
  }
  validate_passphrase(*value, source);
  return *value;
}

}  // namespace base
