/*
 * Gives tests a scratch folder, child processes with captured output, whole-file reads and writes,
 * and ready-made databases. Running a program goes through three steps: the argument and
 * environment strings are built, pointer lists are laid over them, and a forked child executes the
 * program while the parent drains its pipes. Setup problems in the folder and database helpers are
 * thrown as exceptions, so a test stops there.
 */
#include "test_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "keyed_db.hpp"

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string tmpl = (fs::temp_directory_path() / "ostrel-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and tmpl then
  // holds the real name.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // The error code overload reports a failed removal without throwing, which in a destructor would
  // end the process.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

ExecStrings exec_strings(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    // Splits at the first equals sign, so "A=b=c" keeps the value "b=c".
    if (eq != std::string::npos) merged[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) merged.erase(k); else merged[k] = v;
  }
  ExecStrings strings;
  for (const auto& [k, v] : merged) strings.env.push_back(k + "=" + v);
  strings.argv.push_back(program);
  strings.argv.insert(strings.argv.end(), args.begin(), args.end());
  return strings;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::map<std::string, std::string>& env) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec drops the child's original pipe ends at execve; the dup2 copies on 1 and 2 don't
  // inherit the flag and stay open.
  if (pipe2(out_pipe, O_CLOEXEC) || pipe2(err_pipe, O_CLOEXEC)) throw std::runtime_error("pipe failed");

  // Built before the fork, so the child needs no memory allocation between fork and execve.
  ExecStrings strings = exec_strings(program, args, env);
  std::vector<char*> argv = c_strings(strings.argv);
  std::vector<char*> envp = c_strings(strings.env);

  pid_t pid = fork();
  if (pid == 0) {
    int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    // execve does no PATH search, so program must be a path to the file.
    execve(program.c_str(), argv.data(), envp.data());
    // Leaves without running the exit handlers or flushing the stream buffers copied from the
    // parent.
    _exit(127);
  }
  // While the parent holds a write end, its own reads would never reach end of file.
  close(out_pipe[1]);
  close(err_pipe[1]);
  ProcessResult result;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  while (open_count > 0) {
    // Waiting on both pipes at once keeps the child from blocking on a full stderr pipe while the
    // parent waits for stdout.
    if (poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, n);
      } else {
        close(fds[i].fd);
        // poll ignores negative descriptors, so the finished pipe drops out while the other
        // continues.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child killed by signal 9 gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void write_file(const fs::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
}

namespace {
void make_db(const fs::path& path, const std::string& sql, const std::string* passphrase) {
  auto conn = base::open_or_create(path);
  if (!conn) throw std::runtime_error("cannot create " + path.string());
  if (passphrase) {
    // The key has to be set before the first statement touches the database. A returned value here
    // is the error text.
    if (auto err = base::unlock(conn->get(), *passphrase)) throw std::runtime_error(*err);
  }
  if (auto err = base::exec_sql(conn->get(), sql)) throw std::runtime_error(*err);
}
}  // namespace

void make_encrypted_db(const fs::path& path, const std::string& sql, const std::string& passphrase) {
  make_db(path, sql, &passphrase);
}

void make_plain_db(const fs::path& path, const std::string& sql) { make_db(path, sql, nullptr); }

}  // namespace testsupport
