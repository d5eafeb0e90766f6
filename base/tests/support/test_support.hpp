#pragma once
// Helpers for tests that run real programs against real files.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A fresh folder under the system temporary folder, removed when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when killed
  std::string out;
  std::string err;
};

// What a child is started with: argv (the program first) and this process's
// environment changed by env (an empty value unsets a variable).
struct ExecStrings {
  std::vector<std::string> argv;
  std::vector<std::string> env;
};
ExecStrings exec_strings(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env);
// The null-terminated pointer list execve takes; valid while strings lives.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// Runs a program with extra environment variables (an empty value unsets one) and
// collects its output. stdin is /dev/null.
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& content);

// The passphrase the tests key their databases with (handed over in OSTREL_DB_PASSPHRASE).
inline constexpr const char* kTestPassphrase = "t3st-Pass_phr4se";

// Creates an encrypted database (cipher_compatibility 3) and runs sql in it.
void make_encrypted_db(const std::filesystem::path& path, const std::string& sql,
                       const std::string& passphrase = kTestPassphrase);

// Creates a plain, unencrypted SQLite database.
void make_plain_db(const std::filesystem::path& path, const std::string& sql);

}  // namespace testsupport
