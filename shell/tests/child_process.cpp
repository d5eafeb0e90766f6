/*
 * Runs a program with fork and execve, its output going to two files, and watches it by polling
 * every 50 ms: the stdout file for a line, waitpid for the end. The exit code is the shared state:
 * once it is set the child has been reaped, and its pid is not used for kill or waitpid again.
 */
#include "child_process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <stdexcept>
#include <thread>

#include "test_support.hpp"

namespace testsupport {

std::map<std::string, std::string> child_env(const std::filesystem::path& dir) {
  return {{"HOME", dir.string()},
          {"XDG_DATA_HOME", (dir / "data").string()},
          {"XDG_STATE_HOME", (dir / "state").string()},
          {"XDG_CACHE_HOME", (dir / "cache").string()},
          {"XDG_CONFIG_HOME", (dir / "config").string()},
          {"OSTREL_DB_PASSPHRASE", kTestPassphrase}};
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const std::filesystem::path& output_dir)
    : out_path_(output_dir / "child.out"), err_path_(output_dir / "child.err") {
  // Built before the fork, because a child forked from a threaded process should not allocate
  // memory. The strings must outlive the pointers in argv and envp.
  ExecStrings strings = exec_strings(program, args, env);
  std::vector<char*> argv = c_strings(strings.argv);
  std::vector<char*> envp = c_strings(strings.env);

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails; _exit leaves the exit handlers and unflushed buffers copied
    // from the parent alone.
    _exit(127);
  }
}

ChildProcess::~ChildProcess() {
  if (!exit_code_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

// The child creates the file itself after the fork, so it may not exist yet.
std::string ChildProcess::out() const { return std::filesystem::exists(out_path_) ? read_file(out_path_) : ""; }
std::string ChildProcess::err() const { return std::filesystem::exists(err_path_) ? read_file(err_path_) : ""; }

std::optional<std::string> ChildProcess::wait_for_line(const std::string& text,
                                                       std::chrono::milliseconds timeout) const {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    std::istringstream lines(out());
    std::string line;
    while (std::getline(lines, line)) {
      // A last line without its newline sets eof and is passed over, so "rea" is not returned
      // while "ready" is still being written; the next round reads the file again from its start.
      if (line.find(text) != std::string::npos && !lines.eof()) return line;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout) {
  if (exit_code_) return exit_code_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // A program ended by SIGKILL, signal 9, gives 128 + 9 = 137.
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_code_;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

void ChildProcess::signal(int sig) const {
  // After the child is reaped its pid may belong to another process.
  if (!exit_code_) kill(pid_, sig);
}

}  // namespace testsupport
