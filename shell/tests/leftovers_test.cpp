// The start's removal of leftover temporary files on real folders: only the program's own
// names, only in the data folder and beside a backup that was under way, and only when no other
// program of ours uses the folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "faulty_file_system.hpp"
#include "leftovers.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kDigits = "0123456789abcdef";

std::string temporary_of(const std::string& name, const std::string& companion = "") {
  return "." + name + ".tmp-" + kDigits + companion;
}

TEST(Leftovers, OnlyTheProgramsOwnTemporaryNames) {
  struct Case {
    std::string name;
    bool own;
  };
  const Case cases[] = {
      {temporary_of("ostrel.db"), true},
      {temporary_of("ostrel.db", "-wal"), true},
      {temporary_of("backup1.db", "-shm"), true},
      {temporary_of("backup1.db", "-journal"), true},
      {temporary_of("letterhead_config.json"), true},
      {temporary_of("ostrel.db.before-restore-20260101T000000Z"), true},
      // A backup's checked copy, and the atomic writer's file that becomes it.
      {std::string(".backup1.db.backup-") + kDigits, true},
      {std::string(".backup1.db.backup-") + kDigits + "-shm", true},
      {temporary_of(std::string(".backup1.db.backup-") + kDigits), true},
      {std::string("backup1.db.backup-") + kDigits, false},      // not hidden
      {".backup1.db.backup-0123456789abcde", false},             // 15 digits
      {std::string(".backup1.db.bak-") + kDigits, false},
      {"ostrel.db", false},
      {"ostrel.db-wal", false},
      {"ostrel.db.before-restore-20260101T000000Z", false},
      {std::string("ostrel.db.tmp-") + kDigits, false},         // not hidden
      {std::string("..tmp-") + kDigits, false},                  // no name
      {".ostrel.db.tmp-0123456789abcde", false},                 // 15 digits
      {".ostrel.db.tmp-0123456789abcdef0", false},               // 17 digits
      {".ostrel.db.tmp-0123456789ABCDEF", false},                // not the writer's digits
      {temporary_of("ostrel.db", "-wal-shm"), false},
      {".ostrel.db.tmp-0123456789abcdef.bak", false},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::is_own_temporary(c.name), c.own) << c.name;
}

// A data folder after kills during a restore, a letterhead save and a backup to the user's
// folder, beside files that must stay.
struct KilledFolder {
  testsupport::TempDir dir;
  fs::path data = dir / "data";
  fs::path backups = dir / "backups";
  std::set<fs::path> leftovers, kept;

  KilledFolder() {
    for (const auto& name : {temporary_of("ostrel.db"), temporary_of("ostrel.db", "-wal"),
                             temporary_of("ostrel.db", "-shm"), std::string("bgimage/") + temporary_of("letterhead_config.json")}) {
      leftovers.insert(data / name);
    }
    for (const auto& name : {std::string("ostrel.db"), std::string("ostrel.db-wal"), std::string("bgimage/bg_letterpad.png"),
                             std::string("notes.tmp-") + kDigits, "webview/" + temporary_of("storage")}) {
      kept.insert(data / name);
    }
    for (const auto& companion : {"", "-wal", "-shm"}) leftovers.insert(backups / temporary_of("backup1.db", companion));
    leftovers.insert(backups / (std::string(".backup1.db.backup-") + kDigits));
    leftovers.insert(backups / temporary_of(std::string(".backup1.db.backup-") + kDigits));
    kept.insert(backups / (std::string(".other.db.backup-") + kDigits));
    // The user's folder is never swept as a whole: another program's file stays.
    kept.insert(backups / temporary_of("other.db"));
    kept.insert(backups / "backup0.db");
    for (const auto& files : {leftovers, kept}) {
      for (const auto& file : files) {
        fs::create_directories(file.parent_path());
        testsupport::write_file(file, "x");
      }
    }
  }

  std::set<fs::path> present() const {
    std::set<fs::path> out;
    for (const auto& folder : {data, backups}) {
      for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.path().filename().string().starts_with(".backup-under-way-") &&
            entry.path().filename() != ".ostrel-in-use.lock") {
          out.insert(entry.path());
        }
      }
    }
    return out;
  }
};

// A backup killed half way: its record stays in the data folder, as the process ended
// without unwinding.
void kill_during_backup(const fs::path& data, const fs::path& destination) {
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    new shell::BackupUnderWay(data, destination);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
}

TEST(Leftovers, AStartAloneOnTheFolderRemovesThemAndNothingElse) {
  KilledFolder folder;
  kill_during_backup(folder.data, folder.backups / "backup1.db");
  auto use = shell::use_data_folder(folder.data);
  EXPECT_EQ(folder.present(), folder.kept);
  EXPECT_EQ(std::set<fs::path>(use.removed.begin(), use.removed.end()), folder.leftovers);
  // The record went with its files.
  for (const auto& entry : fs::directory_iterator(folder.data)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".backup-under-way-")) << entry.path();
  }
}

TEST(Leftovers, AFolderAnotherProgramUsesIsLeftAlone) {
  KilledFolder folder;
  kill_during_backup(folder.data, folder.backups / "backup1.db");
  // Another program uses the folder (the page host beside the desktop program), and writes a
  // backup now.
  int other = ::open((folder.data / ".ostrel-in-use.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::flock(other, LOCK_SH), 0);
  shell::BackupUnderWay writing(folder.data, folder.backups / "backup1.db");
  auto use = shell::use_data_folder(folder.data);
  EXPECT_TRUE(use.removed.empty());
  std::set<fs::path> all = folder.kept;
  all.insert(folder.leftovers.begin(), folder.leftovers.end());
  EXPECT_EQ(folder.present(), all);
  ::close(other);
}

TEST(Leftovers, AFinishedBackupLeavesNoRecord) {
  testsupport::TempDir dir;
  fs::create_directories(dir / "data");
  { shell::BackupUnderWay done(dir / "data", dir / "backup.db"); }
  EXPECT_TRUE(fs::is_empty(dir / "data"));
}

}  // namespace

namespace {

// A start's sweep with each of its file calls failing in turn: what it reports removed is
// gone, what it could not remove is still there, and the next start removes it.
TEST(Leftovers, AFailedRemovalIsNotReportedAndTheNextStartRemovesIt) {
  for (std::size_t index = 0;; ++index) {
    testsupport::TempDir dir;
    const std::vector<fs::path> temporaries = {dir / temporary_of("ostrel.db"), dir / temporary_of("ostrel.db", "-wal"),
                                               dir / "pdf" / temporary_of("report.pdf")};
    fs::create_directories(dir / "pdf");
    for (const auto& file : temporaries) testsupport::write_file(file, "left");
    testsupport::write_file(dir / "ostrel.db", "kept");
    testsupport::FaultyFileSystem files(index, EIO);
    std::vector<fs::path> removed;
    { removed = shell::use_data_folder(dir.path(), files).removed; }
    if (!files.failed) {
      EXPECT_EQ(removed.size(), temporaries.size());
      ASSERT_GT(index, 3u);
      return;
    }
    SCOPED_TRACE(*files.failed);
    for (const auto& file : temporaries) {
      const bool reported = std::find(removed.begin(), removed.end(), file) != removed.end();
      EXPECT_EQ(reported, !fs::exists(file)) << file;
    }
    { auto next = shell::use_data_folder(dir.path()); }
    for (const auto& file : temporaries) EXPECT_FALSE(fs::exists(file)) << file;
    EXPECT_EQ(testsupport::read_file(dir / "ostrel.db"), "kept");
  }
}

}  // namespace
