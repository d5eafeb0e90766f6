// The path, opener, event, app and process services, and the unavailable ones.
#include <sys/utsname.h>

#include <gtest/gtest.h>

#include "main_thread.hpp"
#include "service_harness.hpp"
#include "services.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using fw::Json;
using harness::call;
using harness::value_of;

// The expected folders are built from the harness's home folder, so the test checks the layout
// under that folder: lasting data goes to `.local/share`, while local data goes to `.local/state`
// with the logs in a subfolder of it.
TEST(Folders, ResolvedFromTheEnvironment) {
  const fs::path& home = harness::test_home();
  auto folders = fw::services::BaseFolders::from_environment("com.example.app");
  auto path = fw::services::path_service(folders);
  // Asks for a folder by name alone, so the answer is the base folder itself with nothing
  // appended.
  auto dir = [&](const char* name) { return value_of(path, "resolve_directory", {{"directory", name}}); };
  EXPECT_EQ(dir("appData"), (home / ".local/share/com.example.app").string());
  EXPECT_EQ(dir("appLocalData"), (home / ".local/state/com.example.app").string());
  EXPECT_EQ(dir("appLog"), (home / ".local/state/com.example.app/logs").string());
  EXPECT_EQ(dir("document"), (home / "Documents").string());
  EXPECT_EQ(dir("desktop"), (home / "Desktop").string());
  EXPECT_EQ(dir("download"), (home / "Downloads").string());
  EXPECT_EQ(dir("temp"), (home / "tmp").string());
  // The resource folder hangs on the running executable, not on the home folder. Reading
  // `/proc/self/exe` here keeps the expectation right wherever the test binary was built.
  EXPECT_EQ(dir("resource"), (fs::read_symlink("/proc/self/exe").parent_path() / "resources").string());
  // A `path` argument is appended to the folder, so appData with `bgimage/x.png` gives one joined
  // path.
  EXPECT_EQ(value_of(path, "resolve_directory", {{"directory", "appData"}, {"path", "bgimage/x.png"}}),
            (home / ".local/share/com.example.app/bgimage/x.png").string());
  // The name is refused although home is the parent of most folders above, and the error quotes
  // it.
  EXPECT_EQ(call(path, "resolve_directory", {{"directory", "home"}}).error(), "unknown base folder \"home\"");

  // No Documents folder configured: it cannot be resolved, Downloads falls back to the
  // working folder.
  folders.document.clear();
  folders.download = fs::current_path();
  // A second service is built after both fields are changed, so it sees the edited folders.
  auto bare = fw::services::path_service(folders);
  EXPECT_EQ(call(bare, "resolve_directory", {{"directory", "document"}}).error(),
            "the Documents folder cannot be resolved");
  // A folder that is not configured keeps its variable with an empty path. Were the key left out
  // instead, `at` would throw here.
  auto vars = folders.scope_variables();
  EXPECT_EQ(vars.at("$APPDATA"), home / ".local/share/com.example.app");
  EXPECT_TRUE(vars.at("$DOCUMENT").empty());
}

// These commands work on the text of a path, so folders that were never filled in are enough for
// them.
TEST(Path, TextCommands) {
  auto path = fw::services::path_service(fw::services::BaseFolders{});
  struct Case {
    const char* command;
    Json args;
    // Held as JSON so that one column can take both the texts and the booleans of `is_absolute`.
    Json expected;  // a text starting with "!" is a failure
  };
  // A join is normalized afterwards: `/a/b`, `c` and `../d.png` give `/a/b/c/../d.png`, then
  // `/a/b/d.png`. An absolute part discards what stands before it, and a trailing slash is
  // dropped. An extension comes without its dot and in its own case, and the leading dot of
  // `.bashrc` does not start one.
  const Case cases[] = {
      {"join", {{"paths", {"/a/b", "c", "../d.png"}}}, "/a/b/d.png"},
      {"join", {{"paths", {"a", "/abs", "x"}}}, "/abs/x"},
      {"join", {{"paths", {"a", "./b/"}}}, "a/b"},
      {"normalize", {{"path", "/a/./b/../c/"}}, "/a/c"},
      {"normalize", {{"path", ""}}, "."},
      {"dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"dirname", {{"path", "/"}}, "!"},
      {"dirname", {{"path", "c.txt"}}, "!"},
      {"basename", {{"path", "/a/b/c.txt"}}, "c.txt"},
      {"basename", {{"path", "/a/b/c.txt"}, {"ext", ".txt"}}, "c"},
      {"basename", {{"path", "/a/b/"}}, "b"},
      {"basename", {{"path", "/"}}, "!"},
      {"extname", {{"path", "/a/letterhead.PNG"}}, "PNG"},
      {"extname", {{"path", "/a/archive.tar.gz"}}, "gz"},
      {"extname", {{"path", "/a/.bashrc"}}, "!"},
      {"extname", {{"path", "/a/noext"}}, "!"},
      {"is_absolute", {{"path", "/a"}}, true},
      {"is_absolute", {{"path", "a/b"}}, false},
      {"resolve", {{"paths", {"/x", "y", "..", "z"}}}, "/x/z"},
      {"join", {{"paths", "not-a-list"}}, "!"},
  };
  for (const auto& c : cases) {
    auto a = call(path, c.command, c.args);
    // The type is tested first because `get<std::string>` throws on the boolean expectations.
    bool expect_failure = c.expected.is_string() && c.expected.get<std::string>() == "!";
    EXPECT_EQ(a.ok, !expect_failure) << c.command << " " << c.args.dump() << ": " << a.value.dump();
    if (!expect_failure) {
      EXPECT_EQ(a.value, c.expected) << c.command << " " << c.args.dump();
    }
  }
  // A relative path is resolved against the working folder, which is known only at run time and so
  // stays out of the table.
  EXPECT_EQ(value_of(path, "resolve", {{"paths", {"rel"}}}), (fs::current_path() / "rel").string());
  // A missing argument is answered with an error naming both the key and the full command.
  EXPECT_EQ(call(path, "basename", Json::object()).error(),
            "invalid args `path` for command `plugin:path|basename`: missing required key path");
}

TEST(Opener, AddressOutsideTheScopeIsRefusedUnopened) {
  auto opener = fw::services::opener_service(fw::UrlScope({"mailto:*", "tel:*", "http://*", "https://*"}, {}));
  // None of these schemes matches the four allowed patterns, and the refusal ends with the address
  // as it was given.
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    EXPECT_EQ(call(opener, "open_url", {{"url", url}}).error(), std::string("Not allowed to open url ") + url);
  }
  EXPECT_EQ(call(opener, "reveal_item_in_dir", {{"path", "/no/such/file"}}).error(),
            "no such file to show: /no/such/file");
  // The opener also carries script for the page; its presence is checked here, not its content.
  EXPECT_FALSE(opener.page_script.empty());
}

TEST(Event, ListenersAndEmission) {
  fw::Emitter emitter;
  std::vector<std::pair<std::string, Json>> seen;
  // Emissions are appended in the order they arrive, which lets the checks below compare them by
  // position.
  emitter.add_sink([&](const std::string& e, const Json& p) { seen.emplace_back(e, p); });
  auto event = fw::services::event_service(emitter);
  // The answer is the handler's own id, and the same id together with the event name takes the
  // listener away again.
  EXPECT_EQ(value_of(event, "listen", {{"event", fw::kCloseRequestedEvent}, {"handler", 7}}), 7);
  EXPECT_TRUE(emitter.has_listener(fw::kCloseRequestedEvent));
  value_of(event, "unlisten", {{"event", fw::kCloseRequestedEvent}, {"handler", 7}});
  EXPECT_FALSE(emitter.has_listener(fw::kCloseRequestedEvent));

  value_of(event, "emit", {{"event", "payment-updated"}, {"payload", {{"case_id", 3}}}});
  // The sink gets the event and payload but not the target, and a payload left out arrives as
  // null.
  value_of(event, "emit_to", {{"target", "main"}, {"event", "reset-new-case"}});
  // Fatal on a mismatch, since the next two lines index the vector.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (std::pair<std::string, Json>{"payment-updated", {{"case_id", 3}}}));
  EXPECT_EQ(seen[1], (std::pair<std::string, Json>{"reset-new-case", nullptr}));
}

TEST(App, FactsAndUnavailableServices) {
  auto app = fw::services::app_service({"Quarvel", "0.3.151", "com.ostrel.quarvel", "1.0.0"});
  EXPECT_EQ(value_of(app, "name"), "Quarvel");
  EXPECT_EQ(value_of(app, "version"), "0.3.151");
  EXPECT_EQ(value_of(app, "identifier"), "com.ostrel.quarvel");
  EXPECT_EQ(value_of(app, "framework_version"), "1.0.0");
  // A fact without a value is answered with null rather than with an error.
  EXPECT_EQ(value_of(app, "bundle_type"), nullptr);
  // The platform text is the system name and machine type joined by a space, such as "Linux
  // x86_64", so it is read from the machine running the test.
  struct utsname u {};
  ASSERT_EQ(::uname(&u), 0);
  EXPECT_EQ(value_of(app, "platform"), std::string(u.sysname) + " " + u.machine);

  // Commands are grouped by the plugin in their name: the two menu commands share one service, and
  // `get_db_key` has no plugin and adds none, so five names give three services in the order they
  // were listed.
  auto services = fw::services::unavailable_services(
      {"plugin:menu|new", "plugin:menu|popup", "plugin:tray|new", "plugin:resources|close", "get_db_key"});
  ASSERT_EQ(services.size(), 3u);
  EXPECT_EQ(services[0].name, "menu");
  EXPECT_EQ(services[0].commands.size(), 2u);
  EXPECT_EQ(call(services[2], "close", {{"rid", 1}}).error(), "plugin:resources|close is not available in this program");
}

TEST(Process, ExitEndsTheMainLoopWithItsCode) {
  auto process = fw::services::process_service();
  // The exit is asked for before the loop runs and the command returns normally, so the code has
  // to be kept until `run_main_loop` starts and hands it back.
  value_of(process, "exit", {{"code", 3}});
  EXPECT_EQ(fw::run_main_loop(), 3);
}

// The probe plays an installer on a copy of itself, then restarts (see restart_probe.cpp).
TEST(Process, RestartStartsTheProgramFileOnDiskWithTheSameArguments) {
  struct Case {
    const char* mode;
    // The whole marker file is compared, so an additional line from a second start would fail the
    // test too.
    std::string expected;  // after the marker line "probe"
  } cases[] = {
      // The file at the program's path now is the installed one; the replaced image does
      // not start again, and no descriptor but the standard three reaches the new one.
      {"replace", "installed {marker} replace\n"},
      // Nothing to start: the restart is refused and the program runs on.
      {"remove", "refused: failed to restart the program: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new folder for each mode, because one mode exchanges the program file and the other
    // deletes it.
    testsupport::TempDir dir;
    fs::path program = dir / "ostreldesk", marker = dir / "marker";
    // The probe works on a copy so that the built binary stays intact for the next mode and the
    // next run.
    fs::copy_file(RESTART_PROBE_PATH, program);
    auto result = testsupport::run_program(program.string(), {marker.string(), c.mode});
    // Zero is expected in both modes: a refused restart lets the probe run on to a normal end.
    EXPECT_EQ(result.exit_code, 0) << result.err;
    std::string expected = c.expected;
    // The marker's path is known only once the temporary folder exists, so it is filled in here.
    // The placeholder is 8 characters long, and an expectation without it stays as it is.
    if (auto at = expected.find("{marker}"); at != std::string::npos) expected.replace(at, 8, marker.string());
    EXPECT_EQ(testsupport::read_file(marker), "probe\n" + expected);
  }
}

}  // namespace
