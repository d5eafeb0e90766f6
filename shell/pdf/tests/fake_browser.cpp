// A stand-in browser for the failure tests: it speaks the DevTools pipe protocol (NUL-ended
// JSON, reading fd 3 and writing fd 4) and fails at the step named by FAKE_BROWSER_FAIL_AT:
//   start     exits before answering anything
//   tab       refuses Target.createTarget
//   navigate  reports a failed navigation
//   wait      dies while the page is being waited for
//   print     refuses Page.printToPDF
//   dispose   refuses Target.disposeBrowserContext
//   slow-dispose  answers Target.disposeBrowserContext after 300 ms
//   hang      never answers Page.printToPDF and ignores Browser.close
//   mute      never answers at all
// It starts a helper process in its group, as a real browser does, and appends what it
// saw (its pid, the helper's pid, its profile folder, its other arguments, whether the
// passphrase reached it, its open descriptors, each context made and disposed of) to
// FAKE_BROWSER_RECORD.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

std::string fail_at() {
  const char* v = std::getenv("FAKE_BROWSER_FAIL_AT");
  return v ? v : "";
}

void record(const std::string& line) {
  if (const char* path = std::getenv("FAKE_BROWSER_RECORD")) {
    std::ofstream(path, std::ios::app) << line << "\n";
  }
}

std::string open_descriptors() {
  std::string list;
  DIR* dir = opendir("/proc/self/fd");
  const int own = dirfd(dir);
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.' || std::atoi(e->d_name) == own) continue;
    list += std::string(list.empty() ? "" : ",") + e->d_name;
  }
  closedir(dir);
  return list;
}

void send(const json& message) {
  std::string bytes = message.dump();
  bytes.push_back('\0');
  if (write(4, bytes.data(), bytes.size()) < 0) _exit(5);
}

void answer(const json& call, const json& result) { send({{"id", call["id"]}, {"result", result}}); }

void refuse(const json& call, const std::string& message) {
  send({{"id", call["id"]}, {"error", {{"code", -32000}, {"message", message}}}});
}

}  // namespace

int main(int argc, char** argv) {
  std::fprintf(stderr, "fake browser: a harmless line on stderr\n");
  const std::string mode = fail_at();
  std::string profile, args;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--user-data-dir=", 16) == 0) profile = argv[i] + 16;
    else args += std::string(args.empty() ? "" : " ") + argv[i];
  }
  record("pid=" + std::to_string(getpid()));
  record("profile=" + profile);
  record("args=" + args);
  record(std::string("passphrase=") + (std::getenv("OSTREL_DB_PASSPHRASE") ? "present" : "absent"));
  record("fds=" + open_descriptors());
  if (mode == "start") return 1;

  const pid_t helper = fork();
  if (helper == 0) {
    close(3);
    close(4);
    for (;;) pause();
  }
  record("helper=" + std::to_string(helper));

  std::string pending;
  char buf[65536];
  while (true) {
    const ssize_t n = read(3, buf, sizeof buf);
    if (n <= 0) return 0;  // the shell closed the pipe
    pending.append(buf, static_cast<size_t>(n));
    size_t end;
    while ((end = pending.find('\0')) != std::string::npos) {
      const json call = json::parse(pending.substr(0, end));
      pending.erase(0, end + 1);
      const std::string method = call.value("method", "");
      if (mode == "mute") continue;
      if (method == "Browser.getVersion") {
        answer(call, {{"product", "FakeBrowser/1.0"}});
      } else if (method == "Target.createBrowserContext") {
        record("context=made");
        answer(call, {{"browserContextId", "CONTEXT-1"}});
      } else if (method == "Target.disposeBrowserContext") {
        if (mode == "slow-dispose") usleep(300'000);
        record("context=disposed");
        if (mode == "dispose") refuse(call, "Failed to dispose of the context");
        else answer(call, json::object());
      } else if (method == "Target.createTarget") {
        if (mode == "tab") refuse(call, "Failed to open a new tab");
        else answer(call, {{"targetId", "TARGET-1"}});
      } else if (method == "Target.attachToTarget") {
        answer(call, {{"sessionId", "SESSION-1"}});
      } else if (method == "Fetch.enable") {
        answer(call, json::object());
      } else if (method == "Page.navigate") {
        if (mode == "navigate") answer(call, {{"frameId", "F"}, {"loaderId", "L"}, {"errorText", "net::ERR_FILE_NOT_FOUND"}});
        else answer(call, {{"frameId", "F"}, {"loaderId", "L"}});
      } else if (method == "Runtime.evaluate") {
        if (mode == "wait") _exit(3);
        answer(call, {{"result", {{"type", "boolean"}, {"value", true}}}});
      } else if (method == "Page.printToPDF") {
        const json expected = {{"printBackground", true}, {"preferCSSPageSize", true}, {"marginTop", 0},
                               {"marginBottom", 0},       {"marginLeft", 0},          {"marginRight", 0}};
        if (mode == "hang") continue;
        if (mode == "print") refuse(call, "Printing failed");
        else if (call["params"] != expected) refuse(call, "unexpected print parameters " + call["params"].dump());
        else answer(call, {{"data", "JVBERi0xLjQKJWZha2UK"}});  // "%PDF-1.4\n%fake\n"
      } else if (method == "Browser.close") {
        if (mode == "hang") continue;
        answer(call, json::object());
        kill(helper, SIGTERM);
        return 0;
      } else {
        refuse(call, "'" + method + "' wasn't found");
      }
    }
  }
}
