// The real ostreldesk under Xvfb: its window as the window system sees it, the page from
// its own scheme, the setup line on stdout and in the log file, exit 0 on close, and the
// exit of a context that fails to build.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <thread>

#include "child_process.hpp"
#include "test_support.hpp"
// Last: Xlib's macros (None, Bool, Status) would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Environment {
  testsupport::TempDir dir;
  std::map<std::string, std::string> vars() const { return testsupport::child_env(dir.path()); }
  fs::path app_data() const { return dir / "data" / "com.ostrel.quarvel"; }
  fs::path log_file() const { return dir / "state" / "com.ostrel.quarvel" / "logs" / "Quarvel.log"; }
};

Window find_named(Display* display, Window parent, const std::string& name) {
  char* title = nullptr;
  if (XFetchName(display, parent, &title) && title) {
    bool match = name == title;
    XFree(title);
    if (match) return parent;
  }
  Window root, up, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) found = find_named(display, children[i], name);
  if (children) XFree(children);
  return found;
}

// Other programs' windows on the shared test display may close while the tree is walked; the
// default handler would end this test on the first "BadWindow".
int ignore_vanished_windows(Display*, XErrorEvent*) { return 0; }

Window wait_for_window(Display* display, const std::string& name, std::chrono::seconds timeout) {
  XSetErrorHandler(ignore_vanished_windows);
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    Window w = find_named(display, DefaultRootWindow(display), name);
    XWindowAttributes attributes{};
    if (w && XGetWindowAttributes(display, w, &attributes) && attributes.map_state == IsViewable) return w;
    std::this_thread::sleep_for(100ms);
  }
  return 0;
}

// What a window manager sends when the user clicks the close button.
void ask_to_close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XFlush(display);
}

TEST(DesktopProgram, OpensItsWindowWritesTheSetupLineAndExitsOnClose) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
  Environment env;
  // Command-line arguments are ignored.
  testsupport::ChildProcess program(OSTRELDESK_PATH, {"--unused", "argument"}, env.vars(), env.dir.path());

  Window window = wait_for_window(display, "Quarvel", 30s);
  ASSERT_NE(window, 0u) << program.err();
  XWindowAttributes attributes{};
  XGetWindowAttributes(display, window, &attributes);
  EXPECT_EQ(attributes.width, 1280);
  EXPECT_EQ(attributes.height, 720);
  XSizeHints hints{};
  long supplied = 0;
  ASSERT_TRUE(XGetWMNormalHints(display, window, &hints, &supplied));
  EXPECT_TRUE(hints.flags & PMinSize);
  EXPECT_EQ(hints.min_width, 800);
  EXPECT_EQ(hints.min_height, 600);

  const std::string ready = "Application data directory ready: " + env.app_data().string();
  auto line = program.wait_for_line("Application data directory ready: ", 20s);
  ASSERT_TRUE(line) << program.err();
  EXPECT_TRUE(line->ends_with("[ostreldesk_lib][INFO] " + ready)) << *line;
  EXPECT_TRUE(fs::is_directory(env.app_data()));
  std::string log = testsupport::read_file(env.log_file());
  EXPECT_NE(log.find("[ostreldesk_lib][INFO] " + ready + "\n"), std::string::npos) << log;
  struct stat st {};
  ASSERT_EQ(stat(env.log_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(log.find(testsupport::kTestPassphrase), std::string::npos);

  // Keep a picture of the window once the page has drawn something (more than one colour).
  fs::create_directories(OSTREL_TEST_ARTIFACTS);
  const std::string shot = std::string(OSTREL_TEST_ARTIFACTS) + "/ostreldesk-window.png";
  std::string colours;
  for (int attempt = 0; attempt < 40 && colours != "drawn"; ++attempt) {
    std::this_thread::sleep_for(500ms);
    auto grab = testsupport::run_program("/usr/bin/import", {"-window", std::to_string(window), shot});
    ASSERT_EQ(grab.exit_code, 0) << grab.err;
    auto count = testsupport::run_program("/usr/bin/convert", {shot, "-format", "%k", "info:"});
    colours = std::atoi(count.out.c_str()) > 1 ? "drawn" : count.out;
  }
  EXPECT_EQ(colours, "drawn") << "the window stayed one colour";

  ask_to_close(display, window);
  auto code = program.wait(15s);
  ASSERT_TRUE(code) << "still running after the close request";
  EXPECT_EQ(*code, 0) << program.err();
  XCloseDisplay(display);
}

// The bytes of every file in the folder; the shared-memory index is left out, as the first
// program's own reads may mark it.
std::map<std::string, std::string> folder_bytes(const fs::path& folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (entry.is_regular_file() && !name.ends_with("-shm")) bytes[name] = testsupport::read_file(entry.path());
  }
  return bytes;
}

TEST(DesktopProgram, ASecondStartOnTheSameFolderSaysSoAndLeavesTheDatabaseAlone) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
  Environment env;
  auto vars = env.vars();
  vars["OSTREL_DB_PASSPHRASE"] = "";  // the build's own, which keys the seed the page copies
  testsupport::ChildProcess first(OSTRELDESK_PATH, {}, vars, env.dir.path());
  ASSERT_NE(wait_for_window(display, "Quarvel", 30s), 0u) << first.err();
  // The first program's page has opened, keyed and migrated its database, and its sign-in
  // form has written the session file: its start-up writes are done.
  auto deadline = std::chrono::steady_clock::now() + 60s;
  for (const char* line : {"DB connection READY.", "Sign-in form shown"}) {
    while (testsupport::read_file(env.log_file()).find(line) == std::string::npos) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the first program's page never logged " << line;
      std::this_thread::sleep_for(100ms);
    }
  }
  ASSERT_TRUE(fs::exists(env.app_data() / "ostrel.db"));
  const std::string taken = "The database connection opened ahead was taken by the page";
  // No database before the page copied the seed: nothing was opened ahead.
  EXPECT_EQ(testsupport::read_file(env.log_file()).find("opened ahead"), std::string::npos);
  auto before = folder_bytes(env.app_data());

  auto second = testsupport::run_program(OSTRELDESK_PATH, {}, vars);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.err, "Quarvel is already running on " + env.app_data().string() +
                            "; its window was brought forward.\n");
  EXPECT_EQ(folder_bytes(env.app_data()), before) << "the second start touched the data folder";
  EXPECT_FALSE(first.wait(0ms)) << "the first program ended";

  ask_to_close(display, wait_for_window(display, "Quarvel", 5s));
  ASSERT_TRUE(first.wait(15s));
  // Once the first has ended, the folder is free again.
  testsupport::ChildProcess third(OSTRELDESK_PATH, {}, vars, env.dir.path());
  EXPECT_NE(wait_for_window(display, "Quarvel", 30s), 0u) << third.err();
  // A later start keys its database while the page starts, and the page takes that connection.
  deadline = std::chrono::steady_clock::now() + 60s;
  while (testsupport::read_file(env.log_file()).find(taken) == std::string::npos) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << testsupport::read_file(env.log_file());
    std::this_thread::sleep_for(100ms);
  }
  third.signal(SIGTERM);
  third.wait(15s);
  XCloseDisplay(display);
}

// A file where the logs folder should be: the window opens all the same, and the reason and
// the records go to standard error. The page host starts too.
TEST(DesktopProgram, ALogFolderThatCannotBeMadeDoesNotStopTheStart) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
  Environment env;
  const fs::path logs = env.log_file().parent_path();
  fs::create_directories(logs.parent_path());
  testsupport::write_file(logs, "not a folder");
  const std::string reason = "The log folder " + logs.string() + " cannot be used (Not a directory)";

  testsupport::ChildProcess program(OSTRELDESK_PATH, {}, env.vars(), env.dir.path());
  Window window = wait_for_window(display, "Quarvel", 30s);
  ASSERT_NE(window, 0u) << program.err();
  ASSERT_TRUE(program.wait_for_line("Application data directory ready: ", 20s)) << program.err();
  const std::string err = program.err();
  auto told = [&](const std::string& text) {
    std::size_t n = 0;
    for (auto at = text.find(reason); at != std::string::npos; at = text.find(reason, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(told(err), 1u) << err;
  EXPECT_NE(err.find(reason + "; this run logs to standard error only.\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[ostreldesk_lib][INFO] Application data directory ready: " + env.app_data().string()),
            std::string::npos)
      << err;
  ask_to_close(display, window);
  auto code = program.wait(15s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0) << program.err();
  EXPECT_EQ(testsupport::read_file(logs), "not a folder");

  testsupport::ChildProcess host(OSTREL_PAGEHOST_PATH, {"--port", "0"}, env.vars(), env.dir.path());
  EXPECT_TRUE(host.wait_for_line("PAGEHOST_URL=", 30s)) << host.err();
  EXPECT_EQ(told(host.err()), 1u) << host.err();
  XCloseDisplay(display);
}

// Temporary files in the data folder: a start that finds the folder in use by a page host
// leaves them (the host may be writing them); the next start alone removes them and logs each.
TEST(DesktopProgram, AStartAloneOnTheFolderRemovesTheLeftoverTemporaryFiles) {
  Display* display = XOpenDisplay(nullptr);
  ASSERT_NE(display, nullptr) << "needs a display (run under xvfb-run)";
  Environment env;
  const std::vector<fs::path> leftovers = {env.app_data() / ".ostrel.db.tmp-0123456789abcdef",
                                           env.app_data() / ".ostrel.db.tmp-0123456789abcdef-shm",
                                           env.app_data() / "bgimage" / ".letterhead_config.json.tmp-00000000deadbeef"};
  // The files appear while a page host runs on the folder, as its own writes would.
  testsupport::ChildProcess host(OSTREL_PAGEHOST_PATH, {"--port", "0"}, env.vars(), env.dir.path());
  ASSERT_TRUE(host.wait_for_line("PAGEHOST_URL=", 30s)) << host.err();
  fs::create_directories(env.app_data() / "bgimage");
  for (const auto& file : leftovers) testsupport::write_file(file, "left by a kill");
  const fs::path own = env.app_data() / "bgimage" / "letterhead_config.json";
  testsupport::write_file(own, "{}");
  {
    testsupport::ChildProcess beside(OSTRELDESK_PATH, {}, env.vars(), env.dir.path());
    ASSERT_NE(wait_for_window(display, "Quarvel", 30s), 0u) << beside.err();
    ASSERT_TRUE(beside.wait_for_line("Application data directory ready: ", 20s)) << beside.err();
    for (const auto& file : leftovers) EXPECT_TRUE(fs::exists(file)) << file;
    ask_to_close(display, wait_for_window(display, "Quarvel", 5s));
    ASSERT_TRUE(beside.wait(15s));
  }
  host.signal(SIGTERM);
  ASSERT_TRUE(host.wait(15s));

  testsupport::ChildProcess alone(OSTRELDESK_PATH, {}, env.vars(), env.dir.path());
  Window window = wait_for_window(display, "Quarvel", 30s);
  ASSERT_NE(window, 0u) << alone.err();
  ASSERT_TRUE(alone.wait_for_line("Application data directory ready: ", 20s)) << alone.err();
  for (const auto& file : leftovers) {
    EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_NE(alone.out().find("[ostreldesk_lib][INFO] Removed the leftover temporary file " + file.string() + "\n"),
              std::string::npos)
        << alone.out();
  }
  EXPECT_EQ(testsupport::read_file(own), "{}");
  ask_to_close(display, window);
  ASSERT_TRUE(alone.wait(15s));
  XCloseDisplay(display);
}

TEST(DesktopProgram, AContextThatFailsToBuildExits101WithOneLine) {
  Environment env;
  auto result = testsupport::run_program(BROKEN_CONTEXT_PATH, {}, env.vars());
  EXPECT_EQ(result.exit_code, 101);
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.err.rfind("the generated application context failed during its creation: ", 0), 0u)
      << result.err;
  // Start-up stopped before the application was built: no log, no data folder.
  EXPECT_FALSE(fs::exists(env.log_file()));
  EXPECT_FALSE(fs::exists(env.app_data()));
}

// A first start with the data folder on a read-only file system: no data can be kept, so the
// program ends, saying on standard error and in the log what happened and what to do.
class DesktopProgramReadOnly : public ::testing::Test {
 protected:
  Environment env;
  fs::path data = env.dir / "data";
  bool mounted = false;

  void SetUp() override {
    fs::create_directories(data);
    if (::mount("none", data.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a file system here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) ::umount2(data.c_str(), MNT_DETACH);
  }
};

TEST_F(DesktopProgramReadOnly, AFirstStartSaysTheFolderIsReadOnlyAndWhatToDo) {
  auto result = testsupport::run_program(OSTRELDESK_PATH, {}, env.vars());
  EXPECT_EQ(result.exit_code, 101);
  const std::string said = "The data folder " + env.app_data().string() +
                           " is read-only. Make the folder writable (or start Quarvel on a writable disk), then try again.";
  EXPECT_NE(result.err.find(said), std::string::npos) << result.err;
  ASSERT_TRUE(fs::exists(env.log_file()));
  EXPECT_NE(testsupport::read_file(env.log_file()).find("[ostreldesk_lib][ERROR] " + said), std::string::npos)
      << testsupport::read_file(env.log_file());
}

}  // namespace
