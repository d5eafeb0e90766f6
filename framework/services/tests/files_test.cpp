// The file and store services against real files.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "service_harness.hpp"
#include "services.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using fw::Json;
using harness::call;
using harness::value_of;

// Gives the nine permission bits alone. The struct starts zeroed, so a failed `stat` yields 0,
// which does not match the expected 0600.
int mode_of(const fs::path& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}

// Nothing but the named files is left in the folder: no temporary files.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // A directory iterator promises no order, so the names are sorted to be comparable with a fixed
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// Another process exchanging the names of a real folder and a link to an outside folder,
// over and over, until destroyed.
class FolderLinkSwap {
 public:
  // The constructor forks at once, so both names must already exist, one as the folder and the
  // other as the link. Callers check `started` before relying on the race.
  FolderLinkSwap(fs::path folder, fs::path link) : folder_(std::move(folder)), link_(std::move(link)) {
    pid_ = fork();
    if (pid_ == 0) {
      // The exchange is atomic, so neither name is missing at any moment. The child stays in this
      // loop until it is killed and therefore does not run the rest of the test.
      for (;;) ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    }
  }
  ~FolderLinkSwap() {
    // After a failed fork `pid_` is -1, and `kill` with -1 would signal every process the user may
    // signal. Otherwise the child is killed, which works even while it is stopped, and then reaped
    // so that no zombie remains.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would kill and reap the same process a second time.
  FolderLinkSwap(const FolderLinkSwap&) = delete;
  FolderLinkSwap& operator=(const FolderLinkSwap&) = delete;
  bool started() const { return pid_ > 0; }

  // act with the swapper held and the real folder under its own name: the race proves
  // nothing of a command that always fails.
  void held_still(const std::function<void()>& act) {
    // Sending SIGSTOP does not mean the child has stopped yet. Waiting with WUNTRACED returns once
    // it has, so no exchange can happen while `act` runs.
    int status = 0;
    ::kill(pid_, SIGSTOP);
    ::waitpid(pid_, &status, WUNTRACED);
    // The child may have been stopped with the names either way round. If the folder's name holds
    // the link, one more exchange puts the real folder back; the child can go on from either
    // state.
    if (fs::is_symlink(folder_)) ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE);
    act();
    ::kill(pid_, SIGCONT);
  }

 private:
  fs::path folder_, link_;
  // Stays -1 until the fork, which is also what a failed fork leaves.
  pid_t pid_ = -1;
};

// The members are initialized in the order they are declared, and each builds on those before it:
// the temporary folder, the application folder in it, the scope over that folder and the service
// over the scope.
class Files : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path app = dir / "app";
  // One pattern covers entries directly in the folder, the other those further down; the folder
  // itself matches neither. The scope is shared with the service, so a path admitted later through
  // this pointer counts for commands that follow.
  std::shared_ptr<fw::FileScope> scope =
      std::make_shared<fw::FileScope>(std::vector<std::string>{"$APPDATA/*", "$APPDATA/**/*"},
                                      std::vector<std::string>{}, std::map<std::string, fs::path>{{"$APPDATA", app}});
  fw::Service files = fw::services::fs_service(scope);

  void SetUp() override { fs::create_directories(app); }
  // Joins without normalizing, so a name with `..` reaches the service as written.
  std::string at(const std::string& name) const { return (app / name).string(); }
};

TEST_F(Files, WholeFileRoundTrips) {
  // "\0\xff" survives as base64.
  value_of(files, "mkdir", {{"path", at("bgimage")}, {"recursive", true}});
  // Binary content travels as base64 text in both directions, so the read must give back exactly
  // the text that was written.
  value_of(files, "write_file", {{"path", at("bgimage/letterhead.png")}, {"data", "AP9hYg=="}});
  EXPECT_EQ(value_of(files, "read_file", {{"path", at("bgimage/letterhead.png")}}), "AP9hYg==");
  // A new file is readable and writable by its owner alone.
  EXPECT_EQ(mode_of(app / "bgimage/letterhead.png"), 0600);

  // Mixed line endings and a last line without one must come back unchanged, since whole-file text
  // is not converted.
  value_of(files, "write_text_file", {{"path", at("notes.txt")}, {"data", "one\r\ntwo\nthree"}});
  EXPECT_EQ(value_of(files, "read_text_file", {{"path", at("notes.txt")}}), "one\r\ntwo\nthree");
  // Overwriting replaces the whole file and leaves no temporary file behind.
  value_of(files, "write_text_file", {{"path", at("notes.txt")}, {"data", "new"}});
  EXPECT_EQ(testsupport::read_file(app / "notes.txt"), "new");
  EXPECT_EQ(names_in(app), (std::vector<std::string>{"bgimage", "notes.txt"}));

  EXPECT_EQ(value_of(files, "exists", {{"path", at("notes.txt")}}), true);
  EXPECT_EQ(value_of(files, "exists", {{"path", at("missing.txt")}}), false);
  // The size is that of the replacement text, 3 bytes for "new". The lower bound also pins the
  // unit: a time in seconds is about a thousand times smaller than one in milliseconds and would
  // fail it.
  Json st = value_of(files, "stat", {{"path", at("notes.txt")}});
  EXPECT_EQ(st["size"], 3);
  EXPECT_EQ(st["isFile"], true);
  EXPECT_EQ(st["isDirectory"], false);
  EXPECT_GT(st["mtime"].get<long long>(), 1600000000000LL);
  EXPECT_EQ(value_of(files, "read_dir", {{"path", at("bgimage")}}),
            Json::parse(R"([{"name":"letterhead.png","isDirectory":false,"isFile":true,"isSymlink":false}])"));

  value_of(files, "write_text_file", {{"path", at("lines.txt")}, {"data", "a\r\nb\n\nc"}});
  // Opening answers with an id, and each further call gives a pair of the line and an end flag.
  // From `a\r\nb\n\nc` come "a" without its carriage return, "b", an empty line and "c" although
  // no newline ends it, then null with true.
  Json rid = value_of(files, "read_text_file_lines", {{"path", at("lines.txt")}});
  std::vector<Json> got;
  for (;;) {
    Json next = value_of(files, "read_text_file_lines_next", {{"rid", rid}});
    // Stored before the flag is tested, so the closing pair is part of the comparison.
    got.push_back(next);
    if (next[1] == true) break;
  }
  EXPECT_EQ(Json(got), Json::parse(R"([["a",false],["b",false],["",false],["c",false],[null,true]])"));

  value_of(files, "remove", {{"path", at("notes.txt")}});
  EXPECT_FALSE(fs::exists(app / "notes.txt"));
  EXPECT_FALSE(call(files, "remove", {{"path", at("bgimage")}}).ok);  // not empty
  value_of(files, "remove", {{"path", at("bgimage")}, {"recursive", true}});
  EXPECT_FALSE(fs::exists(app / "bgimage"));
}

// The outside file and the database both exist, so a refusal here cannot come from a missing file.
// Each case names the path that the error must quote.
TEST_F(Files, EveryPathIsChecked) {
  fs::create_directories(dir / "outside");
  testsupport::write_file(dir / "outside/secret.txt", "s");
  testsupport::write_file(app / "ostrel.db", "db");
  const std::string out = (dir / "outside/secret.txt").string();
  struct Case {
    const char* command;
    Json args;
    std::string refused;
  };
  // The error quotes the path as given, with its `..` still in it. A copy is checked at both ends,
  // and either one alone is enough to refuse it. The last two show that a wildcard does not take
  // in a name starting with a dot, and that a relative name is refused even though that file
  // exists in the application folder.
  const Case cases[] = {
      {"read_file", {{"path", out}}, out},
      {"read_text_file", {{"path", out}}, out},
      {"write_file", {{"path", out}, {"data", ""}}, out},
      {"write_text_file", {{"path", at("../outside/new.txt")}, {"data", "x"}}, at("../outside/new.txt")},
      {"exists", {{"path", out}}, out},
      {"stat", {{"path", out}}, out},
      {"read_dir", {{"path", (dir / "outside").string()}}, (dir / "outside").string()},
      {"remove", {{"path", out}}, out},
      {"read_text_file_lines", {{"path", out}}, out},
      {"mkdir", {{"path", app.string()}, {"recursive", true}}, app.string()},  // the folder itself
      {"copy_file", {{"fromPath", out}, {"toPath", at("copy.txt")}}, out},
      {"copy_file", {{"fromPath", at("ostrel.db")}, {"toPath", out}}, out},
      {"read_file", {{"path", at(".hidden")}}, at(".hidden")},
      {"read_file", {{"path", "ostrel.db"}}, "ostrel.db"},
  };
  for (const auto& c : cases) {
    auto a = call(files, c.command, c.args);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.error(), "forbidden path: " + c.refused) << c.command;
  }
  // The error alone does not show that nothing happened, so the outside file and both possible
  // targets are looked at too.
  EXPECT_EQ(testsupport::read_file(dir / "outside/secret.txt"), "s");
  EXPECT_FALSE(fs::exists(app / "copy.txt"));
  EXPECT_FALSE(fs::exists(dir / "outside/new.txt"));

  // These two commands answer as unavailable even for a path inside the scope.
  for (const char* handle_command : {"open", "write"}) {
    EXPECT_EQ(call(files, handle_command, {{"path", at("ostrel.db")}}).error(),
              std::string("plugin:fs|") + handle_command + " is not available in this program");
  }
}

TEST_F(Files, CopyToAPickedFileAndFailuresLeaveNoHalfFile) {
  // Compared whole after the copy, so a copy that ends early would show.
  testsupport::write_file(app / "ostrel.db", std::string(300000, 'd'));
  fs::create_directories(dir / "backups");
  const std::string backup = (dir / "backups/ostrel-backup.db").string();
  // The source is inside the scope, so the refusal comes from the destination alone.
  EXPECT_EQ(call(files, "copy_file", {{"fromPath", at("ostrel.db")}, {"toPath", backup}}).error(),
            "forbidden path: " + backup);
  // The service was built before this call and still takes the new path, because both hold the
  // same scope.
  scope->admit(backup);  // what a save-dialog pick does
  value_of(files, "copy_file", {{"fromPath", at("ostrel.db")}, {"toPath", backup}});
  EXPECT_EQ(testsupport::read_file(backup), std::string(300000, 'd'));
  EXPECT_EQ(mode_of(backup), 0600);

  // A folder stands where the copy should go: the copy fails, the folder stays whole.
  fs::create_directories(app / "taken/inner");
  // The destination is inside the scope, so the check passes and the write itself fails. The name
  // listing below shows that the failed copy left no temporary file behind.
  auto a = call(files, "copy_file", {{"fromPath", at("ostrel.db")}, {"toPath", at("taken")}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error().find("failed to write " + at("taken")), std::string::npos) << a.error();
  EXPECT_TRUE(fs::is_directory(app / "taken/inner"));
  EXPECT_EQ(names_in(app), (std::vector<std::string>{"ostrel.db", "taken"}));
  // A path under a regular file cannot be written.
  EXPECT_FALSE(call(files, "write_text_file", {{"path", at("ostrel.db/x")}, {"data", "x"}}).ok);
  // The path is allowed but holds no file, so this failure comes from the reading.
  EXPECT_FALSE(call(files, "read_file", {{"path", at("missing.db")}}).ok);
}

class Store : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fw::services::BaseFolders folders;
  fw::Service store;

  // The folder's path is set before the service is built from it. The folder itself is not
  // created, which leaves that to the store's first write.
  Store() {
    folders.app_data = dir / "com.ostrel.quarvel";
    store = fw::services::store_service(folders);
  }
  // Adds the store's id to the command's arguments. `args` is taken by value, so the caller's
  // object is not changed.
  Json on(Json rid, const char* command, Json args = Json::object()) {
    args["rid"] = rid;
    return value_of(store, command, args);
  }
  // Reads from the disk and not through the service, so a value held only in memory cannot pass
  // for a saved one.
  Json file(const std::string& name) const { return Json::parse(testsupport::read_file(folders.app_data / name)); }
};

TEST_F(Store, CommandsAndAutosave) {
  // The folder is made when the first change is written.
  Json rid = value_of(store, "load", {{"path", "my-store.bin"}, {"autoSave", true}});
  // Loading the same path again gives the id already in use, so both callers work on one store.
  EXPECT_EQ(value_of(store, "load", {{"path", "my-store.bin"}}), rid);  // already loaded
  EXPECT_EQ(value_of(store, "get_store", {{"path", "my-store.bin"}}), rid);
  // Asking for a store that was not loaded gives null and does not load it.
  EXPECT_EQ(value_of(store, "get_store", {{"path", "other.json"}}), nullptr);

  on(rid, "set", {{"key", "isAuthenticated"}, {"value", true}});
  on(rid, "set", {{"key", "currentUser"}, {"value", {{"userid", 1}, {"username", "quarvel"}}}});
  on(rid, "set", {{"key", "password"}, {"value", "old"}});
  // Autosave: written before the command answered, without a save.
  EXPECT_EQ(file("my-store.bin")["isAuthenticated"], true);
  // The answer pairs the value with whether the key was found, so a stored null can be told from a
  // missing key.
  EXPECT_EQ(on(rid, "get", {{"key", "currentUser"}}), Json::parse(R"([{"userid":1,"username":"quarvel"},true])"));
  EXPECT_EQ(on(rid, "get", {{"key", "nothing"}}), Json::parse("[null,false]"));
  EXPECT_EQ(on(rid, "has", {{"key", "password"}}), true);
  // Delete tells whether there was something to remove, which is why the same call answers false
  // the second time.
  EXPECT_EQ(on(rid, "delete", {{"key", "password"}}), true);
  EXPECT_EQ(on(rid, "delete", {{"key", "password"}}), false);
  EXPECT_FALSE(file("my-store.bin").contains("password"));
  // The keys come sorted, not in the order they were set: `isAuthenticated` was set first and is
  // listed second. `values` and `entries` follow the same order, so index 1 means that key below.
  EXPECT_EQ(on(rid, "keys"), Json::parse(R"(["currentUser","isAuthenticated"])"));
  EXPECT_EQ(on(rid, "length"), 2);
  EXPECT_EQ(on(rid, "values")[1], true);
  EXPECT_EQ(on(rid, "entries")[1], Json::parse(R"(["isAuthenticated",true])"));

  struct stat st {};
  ASSERT_EQ(stat((folders.app_data / "my-store.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);
  EXPECT_EQ(names_in(folders.app_data), std::vector<std::string>{"my-store.bin"});

  // A change made by someone else comes in with reload.
  testsupport::write_file(folders.app_data / "my-store.bin", R"({"rememberMe": true})");
  // Reload replaces what is in memory and does not merge, so the two earlier keys are gone.
  on(rid, "reload");
  EXPECT_EQ(on(rid, "keys"), Json::parse(R"(["rememberMe"])"));
  on(rid, "clear");
  // Clearing is a change like any other and is saved at once, which leaves an empty object in the
  // file rather than no file.
  EXPECT_EQ(file("my-store.bin"), Json::object());

  // Another service instance (the next run) reads what was written.
  Json settings = value_of(store, "load", {{"path", "user-settings.json"}});
  // This store was loaded without an `autoSave` argument and no save follows, so the next instance
  // finds the value only because autosave is on by default.
  on(settings, "set", {{"key", "storedCaseID"}, {"value", 42}});
  auto next_run = fw::services::store_service(folders);
  Json again = value_of(next_run, "load", {{"path", "user-settings.json"}});
  EXPECT_EQ(value_of(next_run, "get", {{"rid", again}, {"key", "storedCaseID"}}), Json::parse("[42,true]"));
}

TEST_F(Store, WithoutAutosaveOnlySaveWrites) {
  Json rid = value_of(store, "load", {{"path", "sub/manual.json"}, {"autoSave", false}});
  on(rid, "set", {{"key", "a"}, {"value", 1}});
  EXPECT_FALSE(fs::exists(folders.app_data / "sub/manual.json"));
  // Save also has to create the missing subfolder `sub`.
  on(rid, "save");
  EXPECT_EQ(file("sub/manual.json"), Json::parse(R"({"a":1})"));
}

TEST_F(Store, RefusalsAndFailures) {
  // The check looks at where a name leads: `a/../../b.json` starts inside but comes down to
  // `../b.json`, and `.` is the folder itself, not a file in it.
  for (const char* name : {"../escape.json", "/etc/x.json", "", "a/../../b.json", "."}) {
    auto a = call(store, "load", {{"path", name}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.error().find("inside the application-data folder"), std::string::npos) << a.error();
  }
  EXPECT_EQ(call(store, "get", {{"rid", 999}, {"key", "x"}}).error(), "no store is loaded with the id 999");

  fs::create_directories(folders.app_data);
  testsupport::write_file(folders.app_data / "broken.json", "{not json");
  // The load fails instead of starting with an empty store; with one, the first autosaved change
  // would overwrite the file.
  EXPECT_NE(call(store, "load", {{"path", "broken.json"}}).error().find("does not hold a JSON object"),
            std::string::npos);

  // A folder where the file should be: the change is refused, not reported as saved.
  Json rid = value_of(store, "load", {{"path", "blocked.json"}});
  // Made after the load, which succeeds while no file exists yet, so the failure comes from the
  // autosave inside `set`.
  fs::create_directories(folders.app_data / "blocked.json/inner");
  auto a = call(store, "set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
  EXPECT_FALSE(a.ok);
  EXPECT_NE(a.error().find("failed to write"), std::string::npos) << a.error();
  EXPECT_TRUE(fs::is_directory(folders.app_data / "blocked.json/inner"));
}

}  // namespace

namespace {

TEST_F(Store, LinksOutOfTheFolderAreRefused) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  testsupport::write_file(outside / "store.json", R"({"kept":true})");
  fs::create_directories(folders.app_data);
  fs::create_directory_symlink(outside, folders.app_data / "lnk_dir");
  // One name leads to an existing file and the other to one that would be created, so both reading
  // through the link and creating through it are covered.
  for (const char* name : {"lnk_dir/store.json", "lnk_dir/new.json"}) {
    auto a = call(store, "load", {{"path", name}});
    EXPECT_FALSE(a.ok) << name;
    EXPECT_NE(a.error().find("inside the application-data folder"), std::string::npos) << a.error();
  }
  EXPECT_EQ(testsupport::read_file(outside / "store.json"), R"({"kept":true})");
  EXPECT_FALSE(fs::exists(outside / "new.json"));
}

// While another process swaps a link to an outside file in and out, no read returns it.
TEST_F(Files, ReadsNeverFollowALinkSwappedInAfterTheCheck) {
  const fs::path outside = dir / "outside.txt";
  testsupport::write_file(outside, "OUTSIDE");
  testsupport::write_file(app / "inside.txt", "INSIDE");
  testsupport::write_file(app / "target.txt", "INSIDE");
  pid_t swapper = fork();
  if (swapper == 0) {
    // Both side names and both targets are prepared before the loop, so the loop itself consists
    // of file calls alone.
    const std::string link = (app / ".swap-link").string(), copy = (app / ".swap-file").string();
    const std::string target = (app / "target.txt").string(), inside = (app / "inside.txt").string();
    // The link and the file are each made under a side name and renamed over the target, so the
    // target's name exists throughout. The hard link brings back the inside content without
    // writing a file anew.
    for (;;) {
      ::symlink(outside.c_str(), link.c_str());
      ::rename(link.c_str(), target.c_str());
      ::link(inside.c_str(), copy.c_str());
      ::rename(copy.c_str(), target.c_str());
    }
  }
  ASSERT_GT(swapper, 0);
  int outside_reads = 0, inside_reads = 0;
  for (int i = 0; i < 2000; ++i) {
    auto a = call(files, "read_text_file", {{"path", at("target.txt")}});
    // A failed read is accepted, since the link may be in place at that moment; what counts is
    // which content a successful read returns.
    if (a.ok && a.value == "OUTSIDE") ++outside_reads;
    if (a.ok && a.value == "INSIDE") ++inside_reads;
  }
  ::kill(swapper, SIGKILL);
  ::waitpid(swapper, nullptr, 0);
  EXPECT_EQ(outside_reads, 0);
  // Without this, a service that refused every read would pass the test.
  EXPECT_GT(inside_reads, 0);
}

// While another process swaps a folder of the scope with a link to an outside folder (both
// names exchanged at once), no write, copy, folder creation or removal lands outside.
TEST_F(Files, WritesNeverFollowAFolderSwappedForALinkAfterTheCheck) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(app / "sub");
  fs::create_directory_symlink(outside, app / ".swap");
  testsupport::write_file(app / "inside.txt", "INSIDE");
  // The real folder, whichever of its two names it has at the moment.
  const int real = ::open((app / "sub").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The descriptor was opened before the swapping began, so it stays tied to the real folder while
  // its name changes.
  ASSERT_GE(real, 0);
  FolderLinkSwap swap(app / "sub", app / ".swap");
  ASSERT_TRUE(swap.started());
  auto under_sub = [&](const std::string& name) { return at("sub/" + name); };
  // Puts a file and a folder with a file of the name on both sides before a removal.
  auto plant = [&](const std::string& name) {
    // The real folder is reached through its descriptor with a relative name. The outside folder
    // gets an absolute path, for which the kernel ignores the folder argument.
    for (int folder : {real, static_cast<int>(AT_FDCWD)}) {
      const std::string base = folder == real ? name : (outside / name).string();
      ::close(::openat(folder, base.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
      ::mkdirat(folder, (base + ".d").c_str(), 0700);
      ::close(::openat(folder, (base + ".d/kept").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
    }
  };
  struct Kind {
    const char* name;
    std::function<Json(int)> args;  // the command's arguments for try i
    // Tells whether try `i` reached the outside folder. For the writing commands that means
    // something appeared there, for the removals that something planted is gone.
    std::function<bool(int)> outside_touched;
    // Runs before each try. It does nothing by default, and the removals use it to plant what they
    // are to remove.
    std::function<void(int)> before = [](int) {};
  };
  // Looks at the entry itself without following it, so even a dangling link counts as present.
  auto there = [&](const std::string& name) { return fs::exists(fs::symlink_status(outside / name)); };
  // Each try has a name of its own, such as `w0` and `w1`, so an earlier result is not mistaken
  // for a later one. The recursive `mkdir` is judged by its first folder, since that alone would
  // already be a change outside. The recursive removal is judged by the file inside the planted
  // folder, which would go first.
  const Kind kinds[] = {
      {"write_text_file", [&](int i) { return Json{{"path", under_sub("w" + std::to_string(i))}, {"data", "x"}}; },
       [&](int i) { return there("w" + std::to_string(i)); }},
      {"write_file", [&](int i) { return Json{{"path", under_sub("b" + std::to_string(i))}, {"data", "AP8="}}; },
       [&](int i) { return there("b" + std::to_string(i)); }},
      {"copy_file", [&](int i) { return Json{{"fromPath", at("inside.txt")}, {"toPath", under_sub("c" + std::to_string(i))}}; },
       [&](int i) { return there("c" + std::to_string(i)); }},
      {"mkdir", [&](int i) { return Json{{"path", under_sub("m" + std::to_string(i))}}; },
       [&](int i) { return there("m" + std::to_string(i)); }},
      {"mkdir", [&](int i) { return Json{{"path", under_sub("p" + std::to_string(i) + "/q")}, {"recursive", true}}; },
       [&](int i) { return there("p" + std::to_string(i)); }},
      {"remove", [&](int i) { return Json{{"path", under_sub("r" + std::to_string(i))}}; },
       [&](int i) { return !there("r" + std::to_string(i)); }, [&](int i) { plant("r" + std::to_string(i)); }},
      {"remove", [&](int i) { return Json{{"path", under_sub("t" + std::to_string(i) + ".d")}, {"recursive", true}}; },
       [&](int i) { return !there("t" + std::to_string(i) + ".d/kept"); }, [&](int i) { plant("t" + std::to_string(i)); }},
  };
  // With the swapper held the command must work. (How often it wins during the race depends
  // on the machine's load.)
  constexpr int kTries = 500;
  for (const auto& kind : kinds) {
    int outside_hits = 0;
    for (int i = 0; i < kTries; ++i) {
      kind.before(i);
      // The answer is ignored because a refusal is a proper outcome while the link is in place;
      // the outside folder is what gets checked.
      call(files, kind.name, kind.args(i));
      if (kind.outside_touched(i)) ++outside_hits;
    }
    EXPECT_EQ(outside_hits, 0) << kind.name << " " << kind.args(0).dump();
    // Try number 500 comes after the race's 0 to 499, so its name is unused, and a plain `mkdir`
    // does not fail on a leftover. Planting happens inside the hold as well, before the command
    // that needs it.
    swap.held_still([&] {
      kind.before(kTries);
      EXPECT_TRUE(call(files, kind.name, kind.args(kTries)).ok) << kind.name << " " << kind.args(kTries).dump();
    });
  }
  ::close(real);
}

// While a folder of the scope and a link to an outside folder swap names, no listing, no
// metadata and no existence answer tells of the outside folder.
TEST_F(Files, MetadataNeverFollowsAFolderSwappedForALink) {
  const fs::path outside = dir / "outside";
  fs::create_directories(outside);
  fs::create_directories(app / "sub");
  fs::create_directory_symlink(outside, app / ".swap");
  // The same name has 7777 bytes outside and 6 inside, so the size in a `stat` answer tells which
  // folder it came from.
  testsupport::write_file(outside / "same.txt", std::string(7777, 'o'));
  testsupport::write_file(outside / "outside-only.txt", "o");
  testsupport::write_file(app / "sub/same.txt", "inside");
  struct Kind {
    const char* command;
    std::string path;
    // The first recognizes an answer that describes the outside folder, the second the right
    // answer while the real folder is in place.
    std::function<bool(const Json&)> told_of_outside, told_of_inside;
  };
  auto lists = [](const Json& listing, const char* name) {
    for (const auto& entry : listing) {
      if (entry["name"] == name) return true;
    }
    return false;
  };
  // For `same.txt` a true answer to `exists` fits both folders, so its race check cannot fail, and
  // the case counts through the held check. `outside-only.txt` exists on one side, which makes a
  // true answer telling.
  const Kind kinds[] = {
      {"read_dir", at("sub"), [&](const Json& v) { return lists(v, "outside-only.txt"); },
       [&](const Json& v) { return lists(v, "same.txt") && !lists(v, "outside-only.txt"); }},
      {"stat", at("sub/same.txt"), [](const Json& v) { return v["size"] == 7777; },
       [](const Json& v) { return v["size"] == 6 && v["isFile"] == true; }},
      {"exists", at("sub/outside-only.txt"), [](const Json& v) { return v == true; },
       [](const Json& v) { return v == false; }},
      {"exists", at("sub/same.txt"), [](const Json&) { return false; }, [](const Json& v) { return v == true; }},
  };
  // Started after all files are in place, because `sub` may lead to the outside folder from here
  // on.
  FolderLinkSwap swap(app / "sub", app / ".swap");
  ASSERT_TRUE(swap.started());
  constexpr int kTries = 500;
  for (const auto& kind : kinds) {
    int outside_answers = 0;
    for (int i = 0; i < kTries; ++i) {
      auto a = call(files, kind.command, {{"path", kind.path}});
      // Errors are not counted, as an error carries no listing or metadata to judge.
      if (a.ok && kind.told_of_outside(a.value)) ++outside_answers;
    }
    EXPECT_EQ(outside_answers, 0) << kind.command << " " << kind.path;
    // Shows that the real folder gives the right answer, which a command that fails throughout the
    // race would not.
    swap.held_still([&] {
      auto a = call(files, kind.command, {{"path", kind.path}});
      EXPECT_TRUE(a.ok && kind.told_of_inside(a.value)) << kind.command << " " << kind.path << " " << a.value.dump();
    });
  }
}

// A store loaded before a folder of its path became a link: no later write or read goes
// through the link, neither once nor while the folder and the link swap names.
TEST_F(Store, WritesAfterTheLoadStayInTheFolder) {
  const fs::path outside = dir / "outside", sub = folders.app_data / "sub";
  fs::create_directories(outside);
  fs::create_directories(sub);
  testsupport::write_file(outside / "s.json", R"({"kept":true})");
  // Compares the names as well as the content, so a temporary file left there counts as a write
  // even when `s.json` is unchanged.
  auto outside_untouched = [&] {
    return names_in(outside) == std::vector<std::string>{"s.json"} &&
           testsupport::read_file(outside / "s.json") == R"({"kept":true})";
  };
  Json rid = value_of(store, "load", {{"path", "sub/s.json"}});
  // The autosave writes the file while `sub` is still a real folder, so the store is in working
  // order before the folder is replaced.
  on(rid, "set", {{"key", "k"}, {"value", 0}});

  // Once: the folder moved away and a link put in its name.
  fs::rename(sub, folders.app_data / "real-sub");
  fs::create_directory_symlink(outside, sub);
  // All three use the path checked at load time, so each has to notice that `sub` is a link by
  // now. The key and value matter to `set` alone.
  for (const char* command : {"set", "save", "reload"}) {
    auto a = call(store, command, {{"rid", rid}, {"key", "k"}, {"value", 1}});
    EXPECT_FALSE(a.ok) << command;
  }
  EXPECT_TRUE(outside_untouched());
  // Removes the link and not the folder behind it, which frees the name for the real folder to
  // return.
  fs::remove(sub);
  fs::rename(folders.app_data / "real-sub", sub);
  // Memory went from 0 to 1 although the write failed, and the refused reload did not put the old
  // value back.
  EXPECT_EQ(on(rid, "get", {{"key", "k"}}), Json::parse("[1,true]"));  // the refused change stays in memory

  // Raced: each write that lands outside is counted and undone.
  auto put_outside_back = [&] {
    // The names are collected into a list first, so entries are not deleted while the folder is
    // being iterated.
    for (const auto& name : names_in(outside)) fs::remove_all(outside / name);
    testsupport::write_file(outside / "s.json", R"({"kept":true})");
  };
  put_outside_back();
  fs::create_directory_symlink(outside, folders.app_data / ".swap");
  // Starts only now, because the steps above need `sub` to stay as it was put.
  FolderLinkSwap swap(sub, folders.app_data / ".swap");
  ASSERT_TRUE(swap.started());
  constexpr int kTries = 500;
  int outside_writes = 0;
  for (int i = 0; i < kTries; ++i) {
    // A refused write is fine here; what is counted is a change in the outside folder.
    call(store, "set", {{"rid", rid}, {"key", "k"}, {"value", i}});
    if (!outside_untouched()) {
      ++outside_writes;
      // Without restoring it, one stray write would be counted again in every later try.
      put_outside_back();
    }
  }
  EXPECT_EQ(outside_writes, 0) << "of " << kTries;
  swap.held_still([&] {
    EXPECT_TRUE(call(store, "set", {{"rid", rid}, {"key", "k"}, {"value", kTries}}).ok);
    // Read straight from the disk, so the accepted change is shown to have reached the real
    // folder.
    EXPECT_EQ(file("sub/s.json")["k"], kTries);
  });
}

// A recursive removal takes a link inside the folder away, never what it points at.
TEST_F(Files, RecursiveRemovalNeverFollowsALink) {
  fs::create_directories(dir / "outside/deep");
  testsupport::write_file(dir / "outside/deep/secret.txt", "s");
  fs::create_directories(app / "tree/inner");
  // One link leads to a folder and sits a level down, the other leads to a file at the top, so
  // both kinds are met during the removal.
  fs::create_directory_symlink(dir / "outside", app / "tree/inner/folder-link");
  fs::create_symlink(dir / "outside/deep/secret.txt", app / "tree/file-link");
  value_of(files, "remove", {{"path", at("tree")}, {"recursive", true}});
  // Checks the entry without following it, so a leftover link named `tree` would be noticed as
  // well.
  EXPECT_FALSE(fs::exists(fs::symlink_status(app / "tree")));
  EXPECT_EQ(testsupport::read_file(dir / "outside/deep/secret.txt"), "s");
  EXPECT_TRUE(fs::is_directory(dir / "outside/deep"));
}

// Readers the page never reads to the end are closed past a cap, not kept for good.
TEST_F(Files, UnreadLineReadersDoNotUseUpDescriptors) {
  value_of(files, "write_text_file", {{"path", at("lines.txt")}, {"data", "a\nb\n"}});
  // Listing the folder opens a descriptor that is counted too, but it is part of both counts and
  // drops out of the difference.
  auto open_descriptors = [] { return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator{}); };
  const auto before = open_descriptors();
  Json first, last;
  for (int i = 0; i < 1014; ++i) {
    last = value_of(files, "read_text_file_lines", {{"path", at("lines.txt")}});
    // The first id belongs to the oldest reader, the one expected to be closed once the cap is
    // passed.
    if (i == 0) first = last;
  }
  // Of 1014 readers opened and not read to the end, at most 64 may still hold a descriptor.
  EXPECT_LE(open_descriptors() - before, 64);
  // The newest reader survives the cap and still starts at the first line.
  EXPECT_EQ(value_of(files, "read_text_file_lines_next", {{"rid", last}}), Json::parse(R"(["a", false])"));
  // The oldest reader was dropped: its id is answered with an error that names it, not with an
  // end-of-file pair that would look like an empty file.
  auto dropped = call(files, "read_text_file_lines_next", {{"rid", first}});
  EXPECT_FALSE(dropped.ok);
  EXPECT_NE(dropped.error().find("no line reader has the id " + first.dump()), std::string::npos) << dropped.error();
  // Ordinary reads still get a descriptor after all those readers.
  EXPECT_EQ(value_of(files, "read_text_file", {{"path", at("lines.txt")}}), "a\nb\n");
}

}  // namespace
