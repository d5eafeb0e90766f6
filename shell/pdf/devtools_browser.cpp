#include "devtools_browser.hpp"

#include <fcntl.h>
#include <glib.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include "report_files.hpp"

extern char** environ;

namespace shell::pdf {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kCloseTimeout = 5s;
constexpr auto kExitWait = 5s;

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

long remaining_ms(Browser::Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Browser::Clock::now());
  return std::max<long>(0, left.count());
}

// The child's exit, when it has exited, without reaping it.
std::string exit_status_text(pid_t pid, std::chrono::milliseconds wait) {
  const auto deadline = Browser::Clock::now() + wait;
  while (true) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) {
      if (info.si_code == CLD_EXITED) return " (exit code " + std::to_string(info.si_status) + ")";
      return " (killed by signal " + std::to_string(info.si_status) + ")";
    }
    if (Browser::Clock::now() >= deadline) return "";
    std::this_thread::sleep_for(10ms);
  }
}

bool wait_for_exit(pid_t pid, std::chrono::milliseconds wait) {
  return !exit_status_text(pid, wait).empty();
}

// Whether a process of the group still runs. Killed helpers may linger as zombies of
// init, which never write to the profile again; those don't count.
bool group_has_live_process(pid_t group) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const size_t after_name = line.rfind(')');
    if (after_name == std::string::npos) continue;
    std::istringstream fields(line.substr(after_name + 1));
    char state = 0;
    long parent = 0, process_group = 0;
    fields >> state >> parent >> process_group;
    if (process_group == group && state != 'Z' && state != 'X') return true;
  }
  return false;
}

// Everything the child needs, built before fork: after it only async-signal-safe calls run.
struct ChildPlan {
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::vector<char*> argv;
  std::vector<char*> envp;

  void seal() {
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

ChildPlan plan_child(const fs::path& exe, const fs::path& profile) {
  ChildPlan plan;
  plan.args = {exe.string(), "--headless", "--remote-debugging-pipe", "--user-data-dir=" + profile.string()};
  if (geteuid() == 0) plan.args.push_back("--no-sandbox");  // Chromium refuses its sandbox as root
  // Beside the tab's own request filter: every network request of any frame or worker
  // goes to a proxy that is not there, loopback included.
  for (const char* flag : {"--disable-gpu", "--no-first-run", "--disable-background-networking",
                           "--disable-component-update", "--disable-sync", "--proxy-server=http://127.0.0.1:1",
                           "--proxy-bypass-list=<-loopback>", "about:blank"}) {
    plan.args.push_back(flag);
  }
  for (char** e = environ; *e; ++e) {
    if (std::strncmp(*e, "OSTREL_DB_PASSPHRASE=", 21) != 0) plan.env.push_back(*e);  // the secret stays here
  }
  plan.seal();
  return plan;
}

[[noreturn]] void run_child(const ChildPlan& plan, pid_t parent, int browser_in, int browser_out, int null_fd) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  signal(SIGPIPE, SIG_DFL);
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(127);
  // Lift the three above the target numbers first, so no dup2 overwrites another.
  const int in = fcntl(browser_in, F_DUPFD_CLOEXEC, 10);
  const int out = fcntl(browser_out, F_DUPFD_CLOEXEC, 10);
  const int null = fcntl(null_fd, F_DUPFD_CLOEXEC, 10);
  if (in < 0 || out < 0 || null < 0) _exit(127);
  if (dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || dup2(in, 3) < 0 || dup2(out, 4) < 0) _exit(127);
  syscall(SYS_close_range, 5U, ~0U, 0U);  // nothing of another request's reaches this browser
  execve(plan.argv[0], plan.argv.data(), plan.envp.data());
  _exit(127);
}

}  // namespace

fs::path find_browser_executable() {
  if (const char* chrome = std::getenv("CHROME"); chrome && *chrome && is_file(chrome)) return chrome;
  static const char* const kNames[] = {
      "google-chrome-stable", "google-chrome-beta", "google-chrome-dev", "google-chrome-unstable",
      "chromium",             "chromium-browser",   "microsoft-edge-stable", "microsoft-edge-beta",
      "microsoft-edge-dev",   "chrome",             "chrome-browser",  "msedge",
      "microsoft-edge"};
  std::vector<fs::path> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string entry;
    std::istringstream in(path);
    while (std::getline(in, entry, ':')) {
      if (!entry.empty()) dirs.emplace_back(entry);
    }
  }
  for (const char* name : kNames) {
    for (const fs::path& dir : dirs) {
      const fs::path candidate = dir / name;
      if (is_file(candidate) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  throw BrowserError("Could not auto detect a chrome executable");
}

std::unique_ptr<Browser> Browser::launch(std::chrono::milliseconds answer_timeout) {
  static std::once_flag ignore_sigpipe;
  std::call_once(ignore_sigpipe, [] { signal(SIGPIPE, SIG_IGN); });  // a dead browser is an error, not a signal

  const fs::path exe = find_browser_executable();
  std::unique_ptr<Browser> browser(new Browser);

  GError* error = nullptr;
  gchar* profile = g_dir_make_tmp("ostrel-browser-XXXXXX", &error);
  if (!profile) {
    const std::string message = error->message;
    g_error_free(error);
    throw BrowserError("cannot create the browser profile folder: " + message);
  }
  browser->profile_dir_ = profile;
  g_free(profile);

  int to_browser[2], from_browser[2];
  if (pipe2(to_browser, O_CLOEXEC) != 0) throw BrowserError(os_error_text(errno));
  if (pipe2(from_browser, O_CLOEXEC) != 0) {
    const int err = errno;
    close(to_browser[0]);
    close(to_browser[1]);
    throw BrowserError(os_error_text(err));
  }
  browser->to_browser_ = to_browser[1];
  browser->from_browser_ = from_browser[0];
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);

  const ChildPlan plan = plan_child(exe, browser->profile_dir_);
  const pid_t parent = getpid();
  const pid_t pid = null_fd < 0 ? -1 : fork();
  if (pid == 0) run_child(plan, parent, to_browser[0], from_browser[1], null_fd);
  const int fork_error = errno;
  close(to_browser[0]);
  close(from_browser[1]);
  if (null_fd >= 0) close(null_fd);
  if (pid < 0) throw BrowserError(os_error_text(fork_error));
  setpgid(pid, pid);  // also here, so the group exists before anything signals it
  browser->pid_ = pid;
  fcntl(browser->to_browser_, F_SETFL, fcntl(browser->to_browser_, F_GETFL) | O_NONBLOCK);

  browser->call("Browser.getVersion", nlohmann::json::object(), "", answer_timeout);
  return browser;
}

Browser::~Browser() { shut_down(); }

nlohmann::json Browser::call(const std::string& method, const nlohmann::json& params, const std::string& session_id,
                             std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  const long id = next_id_++;
  nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!session_id.empty()) message["sessionId"] = session_id;
  send(message, deadline);
  while (true) {
    nlohmann::json answer = receive(deadline, method);
    if (answer.value("method", "") == "Fetch.requestPaused") {
      answer_paused_request(answer, deadline);
      continue;
    }
    const auto answer_id = answer.find("id");
    if (answer_id == answer.end() || !answer_id->is_number_integer() || answer_id->get<long>() != id) continue;
    if (const auto err = answer.find("error"); err != answer.end()) {
      const auto text = err->find("message");
      throw ProtocolError(text != err->end() && text->is_string() ? text->get<std::string>() : err->dump());
    }
    const auto result = answer.find("result");
    return result != answer.end() ? *result : nlohmann::json::object();
  }
}

void Browser::answer_paused_request(const nlohmann::json& event, Clock::time_point deadline) {
  const auto& params = event.value("params", nlohmann::json::object());
  const std::string url = params.value("request", nlohmann::json::object()).value("url", "");
  const bool allowed = allow_request_ && allow_request_(url);
  nlohmann::json answer = {{"id", next_id_++},
                           {"method", allowed ? "Fetch.continueRequest" : "Fetch.failRequest"},
                           {"params", {{"requestId", params.value("requestId", "")}}}};
  if (!allowed) answer["params"]["errorReason"] = "BlockedByClient";
  if (event.contains("sessionId")) answer["sessionId"] = event["sessionId"];
  send(answer, deadline);  // its reply has an id no call waits for, so it is passed over
}

BrowserError Browser::lost(const std::string& why) {
  responsive_ = false;
  return BrowserError(why);
}

void Browser::send(const nlohmann::json& message, Clock::time_point deadline) {
  if (to_browser_ < 0 || !responsive_) throw BrowserError("the browser no longer answers");
  std::string bytes = message.dump();
  bytes.push_back('\0');
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::write(to_browser_, bytes.data() + sent, bytes.size() - sent);
    if (n >= 0) {
      sent += static_cast<size_t>(n);
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EPIPE) throw lost("the browser closed the connection" + exit_status_text(pid_, 1s));
    if (errno != EAGAIN) throw BrowserError(os_error_text(errno));
    pollfd p{to_browser_, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(remaining_ms(deadline))) == 0) {
      throw lost("the browser took no message for " + message.value("method", std::string()));
    }
  }
}

nlohmann::json Browser::receive(Clock::time_point deadline, const std::string& waiting_for) {
  while (true) {
    if (const size_t end = pending_.find('\0'); end != std::string::npos) {
      nlohmann::json message = nlohmann::json::parse(pending_.begin(), pending_.begin() + end, nullptr, false);
      pending_.erase(0, end + 1);
      if (message.is_discarded() || !message.is_object()) throw BrowserError("the browser sent a malformed message");
      return message;
    }
    pollfd p{from_browser_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(remaining_ms(deadline)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) throw BrowserError(os_error_text(errno));
    if (ready == 0) throw lost("the browser did not answer " + waiting_for + " in time");
    char buf[65536];
    const ssize_t n = ::read(from_browser_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw BrowserError(os_error_text(errno));
    if (n == 0) throw lost("the browser closed the connection" + exit_status_text(pid_, 1s));
    pending_.append(buf, static_cast<size_t>(n));
  }
}

void Browser::shut_down() {
  // A browser that dropped the pipe or missed a deadline gets no second chance.
  const bool answered_close = pid_ > 0 && responsive_ && [&] {
    try {
      call("Browser.close", nlohmann::json::object(), "", kCloseTimeout);
      return true;
    } catch (const BrowserError&) {
      return false;
    }
  }();
  if (to_browser_ >= 0) close(to_browser_);
  if (from_browser_ >= 0) close(from_browser_);
  to_browser_ = from_browser_ = -1;
  if (pid_ > 0) {
    if (answered_close) wait_for_exit(pid_, kExitWait);
    // The leader is still unreaped here, so its group id cannot have been reused.
    killpg(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    const auto deadline = Clock::now() + 2s;
    while (group_has_live_process(pid_) && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    pid_ = -1;
  }
  if (!profile_dir_.empty()) {
    std::error_code ec;
    fs::remove_all(profile_dir_, ec);
    profile_dir_.clear();
  }
}

}  // namespace shell::pdf
