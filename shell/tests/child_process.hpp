#pragma once
// A program started in the background, its output going to files, so a test can wait
// for a line while the program runs; and the environment such a program runs in.
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A child program's environment in the folder dir: its home and its data, state, cache and
// config folders there, the database keyed with the test passphrase.
std::map<std::string, std::string> child_env(const std::filesystem::path& dir);

class ChildProcess {
 public:
  // env: extra variables (an empty value unsets one). stdin is /dev/null.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env, const std::filesystem::path& output_dir);
  ~ChildProcess();  // kills the program if it still runs

  std::string out() const;
  std::string err() const;
  // The first whole stdout line that contains text, waiting up to timeout.
  std::optional<std::string> wait_for_line(const std::string& text, std::chrono::milliseconds timeout) const;
  // The exit code (128 + signal when killed), or nullopt when still running at timeout.
  std::optional<int> wait(std::chrono::milliseconds timeout);
  void signal(int sig) const;
  int pid() const { return pid_; }

 private:
  int pid_ = -1;
  std::optional<int> exit_code_;
  std::filesystem::path out_path_, err_path_;
};

}  // namespace testsupport
