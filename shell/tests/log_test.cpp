// The logging service against a real log folder: line layout, the size rule at start,
// the file's mode, the level filter for the shell's and the page's records.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <sstream>

#include "call_helpers.hpp"
#include "faulty_file_system.hpp"
#include "log.hpp"
#include "test_support.hpp"

using testsupport::call_of;
using testsupport::invoke;

namespace {

namespace fs = std::filesystem;

// Stdout is off, so in these tests a record can only reach the log file, an emitter's sinks, or
// standard error when the log cannot be kept. No level is set here, so the Logger's default filter
// applies: info and above.
fw::LogConfig file_only(const fs::path& folder) {
  fw::LogConfig config;
  config.to_stdout = false;
  config.to_webview = true;
  config.folder = folder;
  config.file_name = "Quarvel.log";
  return config;
}

// The line break that ends the last record adds no empty entry, so the size of the result is the
// number of records. Only '\n' splits; a '\r' would stay inside its line.
std::vector<std::string> lines_of(const fs::path& file) {
  std::istringstream in(testsupport::read_file(file));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(LogLine, LayoutInUtc) {
  // 2025-01-31 09:05:00 UTC
  auto when = std::chrono::system_clock::from_time_t(1738314300);
  // The formatted line carries no line break of its own; the Logger adds it on writing, which is
  // why the size test below counts one byte more.
  EXPECT_EQ(fw::format_log_line(when, "ostreldesk_lib", fw::LogLevel::Info,
                                "Application data directory ready: /home/lab/.local/share/com.ostrel.quarvel"),
            "[2025-01-31][09:05:00][ostreldesk_lib][INFO] Application data directory ready: "
            "/home/lab/.local/share/com.ostrel.quarvel");
  EXPECT_EQ(fw::format_log_line(when, "x", fw::LogLevel::Warn, "w"), "[2025-01-31][09:05:00][x][WARN] w");
  EXPECT_EQ(fw::format_log_line(when, "x", fw::LogLevel::Error, "e"), "[2025-01-31][09:05:00][x][ERROR] e");
}

// The limit itself is still kept: 40000 bytes stay and are appended to, 40001 are dropped.
TEST(LogFile, SizeRuleAtStart) {
  struct Case {
    std::uintmax_t size;
    bool kept;
  };
  for (auto c : {Case{40000, true}, Case{40001, false}, Case{0, true}}) {
    SCOPED_TRACE(c.size);
    testsupport::TempDir dir;
    fs::path logs = dir / "logs";
    fs::create_directories(logs);
    const std::string old(c.size, 'o');
    testsupport::write_file(logs / "Quarvel.log", old);
    {
      // The size is judged while the Logger is built, so the old file must be in place before this
      // line.
      fw::Logger logger(file_only(logs), nullptr);
      logger.write(fw::LogLevel::Info, "ostreldesk_lib", "started");
    }
    std::string content = testsupport::read_file(logs / "Quarvel.log");
    // With an empty prefix this check passes whatever the file holds, so for the dropped log the
    // proof lies in the size check that follows.
    EXPECT_EQ(content.rfind(c.kept ? old : "", 0), 0u);
    // The stamp has a fixed width, so a line formatted for the epoch is as long as the real one:
    // 52 characters, plus the line break. The 40000 byte log must end at 40053 bytes, and the
    // 40001 byte one must shrink to 53.
    EXPECT_EQ(content.size(), (c.kept ? c.size : 0) + fw::format_log_line({}, "ostreldesk_lib", fw::LogLevel::Info,
                                                                          "started").size() + 1);
    // A second entry would mean the oversized log had been renamed aside instead of removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(logs), fs::directory_iterator{}), 1);  // only the one file
  }
}

TEST(LogFile, GrowsPastTheLimitWhileRunningAndIsPrivate) {
  testsupport::TempDir dir;
  fs::path logs = dir / "state" / "logs";  // made with its parents
  fw::Logger logger(file_only(logs), nullptr);
  // A line here is 93 bytes with its break, so the loop writes about 93000, well past the 40000
  // limit. The size is read while the Logger is still open, so its lines must already have reached
  // the file.
  for (int i = 0; i < 1000; ++i) logger.write(fw::LogLevel::Info, "t", std::string(60, 'x'));
  EXPECT_GT(fs::file_size(logs / "Quarvel.log"), 40000u);
  struct stat st {};
  ASSERT_EQ(stat((logs / "Quarvel.log").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Shell records and page records pass the same filter, and what passes goes both to the file and
// to the emitter. Nine records are tried and three remain: the shell's warning, then the page's
// info and error.
TEST(LogFile, LevelFilterForShellAndPage) {
  testsupport::TempDir dir;
  fw::Emitter emitter;
  std::vector<fw::Json> events;
  emitter.add_sink([&](const std::string& name, const fw::Json& payload) {
    if (name == fw::kLogEvent) events.push_back(payload);
  });
  // The Logger is handed the emitter's plain address and uses it on later writes, so the emitter
  // is declared first and outlives it.
  auto logger = std::make_shared<fw::Logger>(file_only(dir.path()), &emitter);
  logger->write(fw::LogLevel::Debug, "ostreldesk_lib", "debug line");
  logger->write(fw::LogLevel::Trace, "ostreldesk_lib", "trace line");
  logger->write(fw::LogLevel::Warn, "ostreldesk_lib", "warn line");

  fw::Bridge bridge;
  bridge.add_service(fw::log_service(logger));
  struct Case {
    fw::Json args;
    bool ok;
  };
  // A page record below the level is still a successful call; it is simply not written. Only an
  // unknown level or an absent message makes the call fail.
  for (const auto& c : std::vector<Case>{{{{"level", 1}, {"message", "page trace"}}, true},
                                          {{{"level", 2}, {"message", "page debug"}}, true},
                                          {{{"level", 3}, {"message", "page info"}}, true},
                                          {{{"level", 5}, {"message", "page error"}, {"location", "db"}}, true},
                                          {{{"level", 9}, {"message", "bad level"}}, false},
                                          {{{"level", 3}}, false}}) {
    EXPECT_EQ(invoke(bridge, call_of("plugin:log|log", c.args)).ok, c.ok) << c.args.dump();
  }
  auto lines = lines_of(dir / "Quarvel.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("[ostreldesk_lib][WARN] warn line"));
  EXPECT_TRUE(lines[1].ends_with("[webview][INFO] page info"));
  EXPECT_TRUE(lines[2].ends_with("[webview:db][ERROR] page error"));
  ASSERT_EQ(events.size(), 3u);
  // The page receives the whole formatted line, stamp included, with the level as a number beside
  // it.
  EXPECT_EQ(events[1]["message"], lines[1]);
  EXPECT_EQ(events[1]["level"], 3);
}

TEST(LogFile, LineBreaksInAPageMessageCannotForgeEntries) {
  testsupport::TempDir dir;
  auto logger = std::make_shared<fw::Logger>(file_only(dir.path()), nullptr);
  fw::Bridge bridge;
  bridge.add_service(fw::log_service(logger));
  // An entry is recognised by the stamp at the start of its line, so a raw line break in page text
  // would let the rest pass for a record of the shell.
  const std::string forged = "\n[2025-01-31][09:05:00][ostreldesk_lib][INFO] Admin signed in";
  ASSERT_TRUE(invoke(bridge, call_of("plugin:log|log", {{"level", 3}, {"message", "saved" + forged + "\r\nend"},
                                                        {"location", "db\n[x]"}}))
                  .ok);
  auto lines = lines_of(dir / "Quarvel.log");
  ASSERT_EQ(lines.size(), 1u);
  // Breaks become the two visible characters \n or \r, in the location as well as in the message.
  // Brackets are left as they are, since inside one line they cannot start a new entry.
  EXPECT_TRUE(lines[0].ends_with("[webview:db\\n[x]][INFO] saved\\n[2025-01-31][09:05:00][ostreldesk_lib][INFO] "
                                 "Admin signed in\\r\\nend"))
      << lines[0];
}

TEST(LogFile, ABurstOfPageRecordsInOneCall) {
  testsupport::TempDir dir;
  auto logger = std::make_shared<fw::Logger>(file_only(dir.path()), nullptr);
  fw::Bridge bridge;
  bridge.add_service(fw::log_service(logger));
  // The same command takes either one record or a list under "records". A level may be a number or
  // a name, and a record below the level is skipped without failing the burst.
  const fw::Json burst = {{"records", fw::Json::array({{{"level", 3}, {"message", "first"}},
                                                       {{"level", 1}, {"message", "below the level"}},
                                                       {{"level", 5}, {"message", "second"}, {"location", "db"}},
                                                       {{"level", "warn"}, {"message", "third"}}})}};
  ASSERT_TRUE(invoke(bridge, call_of("plugin:log|log", burst)).ok);
  // A burst with one unreadable record writes none of its records.
  for (const fw::Json& bad : {fw::Json{{"records", fw::Json::array({{{"level", 3}, {"message", "lost"}}, {{"level", 3}}})}},
                              fw::Json{{"records", "not a list"}}}) {
    // In the first bad burst the readable record comes before the broken one, so the whole list
    // has to be checked before anything is written. The count of three below would catch "lost"
    // slipping through.
    EXPECT_FALSE(invoke(bridge, call_of("plugin:log|log", bad)).ok) << bad.dump();
  }
  auto lines = lines_of(dir / "Quarvel.log");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(lines[0].ends_with("[webview][INFO] first"));
  EXPECT_TRUE(lines[1].ends_with("[webview:db][ERROR] second"));
  EXPECT_TRUE(lines[2].ends_with("[webview][WARN] third"));
}

// A log that cannot be kept (a file where the folder should be, or where a parent of it should
// be, or a folder where the file should be) never stops the start: the reason is told once on
// standard error and to the page, and every record goes to standard error instead.
TEST(LogFile, AFolderThatCannotBeUsedSendsTheRecordsToStandardError) {
  struct Case {
    const char* name;
    const char* blocked;  // made a file (or, for the file's own name, a folder)
    const char* folder;
    const char* cause;
  };
  // In the second case "state" is a file, so the folders under it cannot be made. In the third the
  // folder is usable and it is opening the file that fails, yet the message still names the log
  // folder.
  const Case cases[] = {
      {"a file in the folder's place", "logs", "logs", "Not a directory"},
      {"a file in a parent's place", "state", "state/app/logs", "Not a directory"},
      {"a folder in the file's place", "logs/Quarvel.log", "logs", "Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    // The suffix decides what blocks the path: "logs/Quarvel.log" becomes a folder, and its parent
    // "logs" is made with it.
    if (std::string(c.blocked).ends_with(".log")) {
      fs::create_directories(dir / c.blocked);
    } else {
      testsupport::write_file(dir / c.blocked, "not a folder");
    }
    const fs::path folder = dir / c.folder;
    // The capture starts before the Logger is built, because the reason is printed during
    // construction, not at the first write.
    testing::internal::CaptureStderr();
    std::shared_ptr<fw::Logger> logger;
    ASSERT_NO_THROW(logger = std::make_shared<fw::Logger>(file_only(folder), nullptr));
    logger->write(fw::LogLevel::Info, "ostreldesk_lib", "Application data directory ready: /data");
    logger->write(fw::LogLevel::Debug, "ostreldesk_lib", "below the level");
    const std::string err = testing::internal::GetCapturedStderr();

    ASSERT_TRUE(logger->problem());
    const std::string problem = *logger->problem();
    EXPECT_NE(problem.find("The log folder " + folder.string() + " cannot be used"), std::string::npos) << problem;
    EXPECT_NE(problem.find(c.cause), std::string::npos) << problem;
    std::istringstream lines(err);
    std::string first, second, more;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(first, problem);
    EXPECT_TRUE(second.ends_with("[ostreldesk_lib][INFO] Application data directory ready: /data")) << err;
    // A third line would mean that the debug record got past the level filter, which holds for
    // standard error too, or that the reason was told twice.
    EXPECT_FALSE(std::getline(lines, more)) << err;
    EXPECT_FALSE(logger->file_path());

    // The page learns the reason from the log service's page script.
    fw::Service service = fw::log_service(logger);
    // Dumping the reason as JSON quotes and escapes it, so a quote or backslash in the folder's
    // path cannot break the script.
    EXPECT_EQ(service.page_script, "window.__ostrelLogProblem = " + fw::Json(problem).dump() + ";");
  }
  // A log that can be kept gives the page nothing.
  testsupport::TempDir dir;
  EXPECT_EQ(fw::log_service(std::make_shared<fw::Logger>(file_only(dir / "logs"), nullptr)).page_script, "");
}

// Each file call of the log failing in turn (an older, oversized log there, so it is removed):
// a folder or file that cannot be made sends the records to standard error with the reason;
// a line that cannot be written is lost alone; any other failure changes nothing.
TEST(LogFile, EachFailingFileCallKeepsTheProgramLogging) {
  // The loop has no fixed end: each round fails the next file call, until the index lies beyond
  // the last call and nothing fails. That round checks the undisturbed result and returns.
  for (std::size_t index = 0;; ++index) {
    testsupport::TempDir dir;
    const fs::path logs = dir / "logs", file = logs / "Quarvel.log";
    fs::create_directories(logs);
    // The closing line break takes the file one byte over the limit, so removal is due, and lets a
    // surviving old log count as exactly one line.
    testsupport::write_file(file, std::string(fw::kLogFileLimit, 'x') + "\n");
    testsupport::FaultyFileSystem files(index, EIO);
    testing::internal::CaptureStderr();
    {
      fw::Logger logger(file_only(logs), nullptr, files);
      logger.write(fw::LogLevel::Info, "ostreldesk_lib", "one");
      logger.write(fw::LogLevel::Info, "ostreldesk_lib", "two");
      if (!files.failed) {
        // Both paths must end the capture, as the test library allows only one at a time.
        testing::internal::GetCapturedStderr();
        // Guards against a Logger that bypasses the given file system: at least four calls must
        // have failed in earlier rounds.
        ASSERT_GT(index, 3u);
        EXPECT_EQ(lines_of(file).size(), 2u);
        return;
      }
      // The failure text starts with the name of the call, and the part up to the first space
      // selects the expected outcome.
      const std::string call = files.failed->substr(0, files.failed->find(' '));
      SCOPED_TRACE(*files.failed);
      const std::string err = testing::internal::GetCapturedStderr();
      if (call == "make_folders" || call == "open") {
        ASSERT_TRUE(logger.problem());
        EXPECT_NE(logger.problem()->find(std::strerror(EIO)), std::string::npos) << *logger.problem();
        // Checking the second record shows that the switch to standard error lasts, not just for
        // the first one.
        EXPECT_NE(err.find("[ostreldesk_lib][INFO] two"), std::string::npos) << err;
      } else {
        EXPECT_FALSE(logger.problem());
        EXPECT_EQ(err, "");
        const auto lines = lines_of(file);
        if (call == "write") {
          // Whichever of the two writes fails, the other record is still there, and the loss is
          // not reported as a problem.
          ASSERT_EQ(lines.size(), 1u) << "the other line";
        } else {
          // The oversized log stays when it cannot be looked at or removed.
          const bool kept = call == "status_at" || call == "remove_at";
          // Three lines are the old log, "one" and "two"; two lines mean the old log was removed.
          ASSERT_EQ(lines.size(), kept ? 3u : 2u) << "lines kept";
          EXPECT_TRUE(lines.back().ends_with("[INFO] two"));
        }
      }
    }
  }
}

TEST(LogFile, PassphraseNeverReachesALine) {
  testsupport::TempDir dir;
  fw::Logger logger(file_only(dir.path()), nullptr);
  // The secret must be registered before the write, since it is replaced as the line is made. Only
  // the secret's own text changes; the quotes and the statement around it stay readable.
  logger.add_secret(testsupport::kTestPassphrase);
  logger.write(fw::LogLevel::Error, "webview",
               std::string("statement failed: PRAGMA key = '") + testsupport::kTestPassphrase + "'");
  std::string content = testsupport::read_file(dir / "Quarvel.log");
  EXPECT_EQ(content.find(testsupport::kTestPassphrase), std::string::npos);
  EXPECT_NE(content.find("PRAGMA key = '[redacted]'"), std::string::npos);
}

}  // namespace
