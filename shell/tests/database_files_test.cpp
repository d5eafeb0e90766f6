// Backup and restore of the database file against real keyed SQLCipher files: refused
// sources leave the live files as they were, a round trip brings the old rows back, and
// a restore killed at any step leaves the old or the new database, never a mix.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "database_files.hpp"
#include "faulty_file_system.hpp"
#include "keyed_db.hpp"
#include "leftovers.hpp"
#include "seed_fixture.hpp"
#include "test_support.hpp"

namespace fs = std::filesystem;
using testsupport::kTestPassphrase;
using testsupport::read_file;
using testsupport::write_file;

namespace {

const std::string kTables =
    "CREATE TABLE case_table (case_id INTEGER PRIMARY KEY, patient TEXT);"
    "CREATE TABLE centre (centre_number INTEGER PRIMARY KEY, centre_name TEXT);"
    "CREATE TABLE user (userid INTEGER PRIMARY KEY, username TEXT);";
const std::string kSchema =
    "PRAGMA journal_mode = WAL;" + kTables +
    "INSERT INTO centre VALUES (1, 'Main Lab');"
    "INSERT INTO user VALUES (1, 'quarvel');";

// A keyed database of this system with the given cases (and padding rows, so a
// truncated copy loses real pages).
void make_database(const fs::path& path, const std::vector<int>& cases, const std::string& passphrase = kTestPassphrase) {
  std::string sql = kSchema + "CREATE TABLE padding (text TEXT);";
  for (int id : cases) sql += "INSERT INTO case_table VALUES (" + std::to_string(id) + ", 'patient " + std::to_string(id) + "');";
  sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
         "INSERT INTO padding SELECT hex(randomblob(64)) FROM n;";
  testsupport::make_encrypted_db(path, sql, passphrase);
}

base::Connection open_keyed(const fs::path& path) {
  auto db = base::open_existing(path);
  if (!db) throw std::runtime_error("cannot open " + path.string());
  if (auto error = base::unlock(db->get(), kTestPassphrase)) throw std::runtime_error(*error);
  return std::move(*db);
}

void exec(sqlite3* db, const std::string& sql) {
  if (auto error = base::exec_sql(db, sql)) throw std::runtime_error(*error);
}

// The cases of a database as "1,2,3"; every page is read by the integrity check first.
std::string dump(const fs::path& path) {
  auto db = open_keyed(path);
  std::string out;
  auto collect = [](void* text, int, char** values, char**) {
    *static_cast<std::string*>(text) += std::string(values[0] ? values[0] : "") + ";";
    return 0;
  };
  if (auto error = base::exec_sql(db.get(), "PRAGMA quick_check;", collect, &out)) throw std::runtime_error(*error);
  if (auto error = base::exec_sql(db.get(),
                                    "SELECT group_concat(case_id, ',') FROM (SELECT case_id FROM case_table ORDER BY 1);",
                                    collect, &out)) {
    throw std::runtime_error(*error);
  }
  return out;
}

// Adds a case that stays in the write-ahead log: the writer ends without closing, as a
// crash would, so no checkpoint moves it into the main file.
void add_case_in_log(const fs::path& path, int id) {
  pid_t child = fork();
  if (child == 0) {
    auto db = open_keyed(path);
    exec(db.get(), "PRAGMA wal_autocheckpoint = 0; INSERT INTO case_table VALUES (" + std::to_string(id) + ", 'x');");
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_GT(fs::file_size(path.string() + "-wal"), 0u);
}

std::string bytes_or_missing(const fs::path& path) { return fs::exists(path) ? read_file(path) : "<missing>"; }

struct LiveFiles {
  std::string main, wal, shm;
  static LiveFiles of(const fs::path& live) {
    return {read_file(live), bytes_or_missing(live.string() + "-wal"), bytes_or_missing(live.string() + "-shm")};
  }
  bool operator==(const LiveFiles&) const = default;
};

class DatabaseFiles : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path live = dir / "ostrel.db";
  fs::path backup = dir / "backups" / "quarvel_backup_2026-12-15.db";
  // The schema a restored file is checked against: these tests' own small one.
  fs::path schema = dir / "schema" / "ostrel.db";
  void SetUp() override {
    fs::create_directories(backup.parent_path());
    fs::create_directories(schema.parent_path());
    testsupport::make_encrypted_db(schema, kTables, kTestPassphrase);
    make_database(live, {1});
  }
  std::vector<fs::path> leftovers() const {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      std::string name = entry.path().filename().string();
      if (name.find(".tmp-") != std::string::npos) out.push_back(entry.path());
    }
    return out;
  }
};

TEST_F(DatabaseFiles, RefusedRestoreSourcesLeaveTheLiveFilesAsTheyWere) {
  shell::backup_database(live, backup, kTestPassphrase);
  add_case_in_log(live, 2);
  const LiveFiles before = LiveFiles::of(live);
  ASSERT_NE(before.wal, "<missing>");

  fs::path garbage = dir / "garbage.db", plain = dir / "plain.db", other_key = dir / "other-key.db";
  fs::path truncated = dir / "truncated.db", folder = dir / "folder.db", link = dir / "link.db";
  fs::path foreign = dir / "foreign.db";
  write_file(garbage, std::string(8192, '\x5a'));
  testsupport::make_plain_db(plain, kSchema);
  make_database(other_key, {7}, "another-Passphr4");
  std::string good = read_file(backup);
  write_file(truncated, good.substr(0, good.size() / 2));
  fs::create_directory(folder);
  fs::create_symlink(live, link);
  testsupport::make_encrypted_db(foreign, "CREATE TABLE notes (text TEXT);");

  // The system would read the name only up to the NUL: the good backup.
  const fs::path cut(backup.string() + std::string("\0x", 2));
  for (const fs::path& source : {garbage, plain, other_key, live, link, truncated, folder, foreign,
                                 fs::path(live.string() + "-wal"), dir / "missing.db", cut}) {
    SCOPED_TRACE(source.filename().string());
    std::string reason;
    try {
      shell::restore_database(live, source, kTestPassphrase, schema);
    } catch (const std::runtime_error& e) {
      reason = e.what();
    }
    EXPECT_FALSE(reason.empty());
    // A refusal speaks of the file the user chose, never of the hidden copy it checked.
    EXPECT_EQ(reason.find(".restore"), std::string::npos) << reason;
    const bool the_live_files = source == live || source == link || source.string() == live.string() + "-wal";
    // A name with a NUL is refused as such: it is never echoed back.
    if (!the_live_files && source != cut) {
      EXPECT_NE(reason.find(source.string()), std::string::npos) << reason;
    }
    EXPECT_TRUE(LiveFiles::of(live) == before);
    EXPECT_TRUE(leftovers().empty());
  }
  EXPECT_EQ(dump(live), "ok;1,2;");
}

TEST_F(DatabaseFiles, RoundTripBringsTheBackedUpRowsBack) {
  add_case_in_log(live, 2);
  // A file of the same name is replaced; the case still in the log is in the backup.
  write_file(backup, "an older file");
  shell::backup_database(live, backup, kTestPassphrase);
  EXPECT_EQ(dump(backup), "ok;1,2;");
  EXPECT_EQ(fs::status(backup).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  add_case_in_log(live, 3);
  shell::restore_database(live, backup, kTestPassphrase, schema);
  EXPECT_FALSE(fs::exists(live.string() + "-wal"));
  EXPECT_FALSE(fs::exists(live.string() + "-shm"));
  EXPECT_EQ(dump(live), "ok;1,2;");
  EXPECT_TRUE(leftovers().empty());

  // The old database is kept beside it, with the case that was only in its log.
  std::vector<fs::path> safety;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    if (entry.path().filename().string().rfind("ostrel.db.before-restore-", 0) == 0) safety.push_back(entry.path());
  }
  ASSERT_EQ(safety.size(), 1u);
  EXPECT_EQ(dump(safety[0]), "ok;1,2,3;");
}

TEST_F(DatabaseFiles, BackupOnlyWritesOrReplacesARegularFile) {
  add_case_in_log(live, 2);
  const LiveFiles before = LiveFiles::of(live);
  const fs::path folder = backup.parent_path();
  fs::create_symlink(live, dir / "link.db");
  write_file(dir / "unrelated.txt", "kept");
  fs::create_symlink(dir / "unrelated.txt", folder / "link-to-file.db");
  fs::create_directory_symlink(dir.path(), folder / "link-to-folder.db");
  ASSERT_EQ(::mkfifo((folder / "fifo.db").c_str(), 0600), 0);
  std::vector<fs::path> destinations = {live, fs::path(live.string() + "-wal"), fs::path(live.string() + "-shm"),
                                        dir / "link.db", folder, fs::path("relative.db"), folder / "link-to-file.db",
                                        folder / "link-to-folder.db", folder / "fifo.db",
                                        fs::path(backup.string() + std::string("\0x", 2)), dir / "missing" / "b.db"};
  // A device, where this system lets the test make one.
  if (::mknod((folder / "device.db").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) destinations.push_back(folder / "device.db");
  for (const fs::path& destination : destinations) {
    SCOPED_TRACE(destination.string());
    EXPECT_THROW(shell::backup_database(live, destination, kTestPassphrase), std::runtime_error);
  }
  EXPECT_EQ(read_file(live).size(), before.main.size());
  EXPECT_EQ(dump(live), "ok;1,2;");
  EXPECT_TRUE(leftovers().empty());
  EXPECT_FALSE(fs::exists(backup));  // the name before the NUL
  EXPECT_TRUE(fs::is_symlink(folder / "link-to-file.db"));
  EXPECT_EQ(read_file(dir / "unrelated.txt"), "kept");
  EXPECT_TRUE(fs::is_symlink(folder / "link-to-folder.db"));
  EXPECT_TRUE(fs::is_fifo(folder / "fifo.db"));
  if (fs::exists(folder / "device.db")) EXPECT_TRUE(fs::is_character_file(folder / "device.db"));
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

// The destination's name and a device node (a pipe where no device can be made) swap names
// just before each file call of a backup in turn, as another program could at any moment: each
// backup replaces the regular file or is refused, and the node is never replaced.
TEST_F(DatabaseFiles, BackupNeverReplacesANodeSwappedIntoItsName) {
  const fs::path folder = backup.parent_path(), other = folder / "other";
  write_file(backup, "an older file");
  if (::mknod(other.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
    ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
  }
  struct stat node {};
  ASSERT_EQ(::lstat(other.c_str(), &node), 0);
  auto node_kept = [&] {
    for (const fs::path& name : {backup, other}) {
      struct stat st {};
      if (::lstat(name.c_str(), &st) == 0 && st.st_ino == node.st_ino && st.st_mode == node.st_mode) return true;
    }
    return false;
  };
  auto swap_names = [&] {
    ASSERT_EQ(::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0);
  };
  std::size_t calls = 0;
  {
    testsupport::FaultyFileSystem files;
    shell::backup_database(live, backup, kTestPassphrase, files);
    calls = files.calls.size();
  }
  ASSERT_GT(calls, 5u) << "too few file calls went through the seam";
  int written = 0;
  for (std::size_t index = 0; index < calls; ++index) {
    SCOPED_TRACE("names swapped before call " + std::to_string(index));
    testsupport::FaultyFileSystem files;
    files.before_call = [&](std::size_t call) {
      if (call == index) swap_names();
    };
    try {
      shell::backup_database(live, backup, kTestPassphrase, files);
      ++written;
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(node_kept());
    if (!node_kept()) {
      // Put back for the next call.
      fs::remove(other);
      if (::mknod(other.c_str(), node.st_mode, node.st_rdev) != 0) ASSERT_EQ(::mkfifo(other.c_str(), 0600), 0);
      ASSERT_EQ(::lstat(other.c_str(), &node), 0);
    }
    // The regular file under the destination's name again for the next backup.
    if (!fs::is_regular_file(fs::symlink_status(backup))) swap_names();
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(backup)));
  }
  // A swap after the copy has taken the name leaves a good backup, under the other name.
  EXPECT_GT(written, 0);
  EXPECT_NO_THROW(shell::backup_database(live, backup, kTestPassphrase));
  EXPECT_EQ(dump(backup), "ok;1;");
  EXPECT_TRUE(node_kept());
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == backup.filename() || name == "other") << name;
  }
}

// Whether a failure of this call (as the faulty file system writes it down) must be raised:
// every call that opens, writes, syncs or renames. A failed look or close, or a removal of a
// file the operation made, may be passed over.
bool must_be_raised(const std::string& call) {
  const std::string what = call.substr(0, call.find(' '));
  static const std::set<std::string> raised = {"open_folder", "create_new_at", "open",          "write",
                                               "sync",        "rename_at",     "rename_new_at", "exchange_at"};
  return raised.count(what) > 0;
}

// The own temporary files in folder.
std::vector<std::string> temporaries_in(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (shell::is_own_temporary(entry.path().filename().string())) out.push_back(entry.path().filename().string());
  }
  return out;
}

// Runs operation once with each of its file calls failing in turn (EIO), until a run has no
// call left to fail; check looks at the files after each run, told whether it raised.
void fail_each_call(const std::function<void(base::FileSystem&)>& operation,
                    const std::function<void(const std::string& call, bool raised)>& check) {
  for (std::size_t index = 0;; ++index) {
    testsupport::FaultyFileSystem files(index, EIO);
    std::string reason;
    try {
      operation(files);
    } catch (const std::runtime_error& e) {
      reason = e.what();
    }
    if (!files.failed) {
      EXPECT_EQ(reason, "") << "a run with no failing call";
      ASSERT_GT(index, 5u) << "too few file calls went through the seam";
      return;
    }
    const std::string call = *files.failed;
    SCOPED_TRACE("call " + std::to_string(index) + ": " + call);
    if (must_be_raised(call)) {
      EXPECT_NE(reason.find(std::strerror(EIO)), std::string::npos) << "not raised: " << reason;
    }
    check(call, !reason.empty());
  }
}

// A backup whose file calls fail one at a time: the live database keeps its rows, the
// destination is the older file or the whole backup, and no temporary file stays beside it
// (but one whose own removal failed).
TEST_F(DatabaseFiles, ABackupFailingAtAnyFileCallLeavesTheLiveDatabaseAndTheOlderFile) {
  add_case_in_log(live, 2);
  const fs::path folder = backup.parent_path();
  write_file(backup, "an older file");
  fail_each_call([&](base::FileSystem& files) { shell::backup_database(live, backup, kTestPassphrase, files); },
                 [&](const std::string& call, bool raised) {
                   EXPECT_EQ(dump(live), "ok;1,2;");
                   if (!raised || read_file(backup) != "an older file") EXPECT_EQ(dump(backup), "ok;1,2;");
                   const auto left = temporaries_in(folder);
                   if (!call.starts_with("remove_at")) EXPECT_EQ(left, std::vector<std::string>{});
                   for (const auto& name : left) fs::remove(folder / name);
                   for (const auto& entry : fs::directory_iterator(folder)) {
                     if (entry.path() != backup) fs::remove(entry.path());
                   }
                   write_file(backup, "an older file");
                 });
}

// A restore whose file calls fail one at a time: a restore that fails leaves the live database
// with its own rows (one that succeeds, the restored rows), and no temporary file stays in the
// data folder but one whose own removal failed, which the next start removes.
TEST_F(DatabaseFiles, ARestoreFailingAtAnyFileCallLeavesTheLiveDatabaseAsItWas) {
  make_database(backup, {5, 6});
  const std::string fresh = dump(backup);
  add_case_in_log(live, 2);
  fail_each_call(
      [&](base::FileSystem& files) { shell::restore_database(live, backup, kTestPassphrase, schema, files); },
      [&](const std::string& call, bool raised) {
        EXPECT_EQ(dump(live), raised ? "ok;1,2;" : fresh);
        if (!call.starts_with("remove_at")) EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
        { auto start = shell::use_data_folder(dir.path()); }
        EXPECT_EQ(temporaries_in(dir.path()), std::vector<std::string>{});
        for (const auto& entry : fs::directory_iterator(dir.path())) {
          if (entry.path().filename().string().starts_with("ostrel.db")) fs::remove(entry.path());
        }
        make_database(live, {1});
        add_case_in_log(live, 2);
      });
}

// A restore is checked against the schema of this version's seed: a file that lacks a table
// or a column the program reads is refused and the live file stays as it was; one that lacks
// only what the page's open makes (an older database) is restored.
TEST(RestoreSchema, AFileLackingWhatTheProgramReadsIsRefused) {
  testsupport::TempDir dir;
  const fs::path seed = dir / "seed.db", live = dir / "ostrel.db";
  seedtest::build_seed(seed);
  struct Case {
    const char* name;
    std::string change;  // applied to a copy of the seed; "" starts from an empty file
    std::string refusal;  // empty: restored
  } cases[] = {
      {"the three tables, none of their columns",
       "CREATE TABLE case_table (x); CREATE TABLE centre (x); CREATE TABLE user (x);", "the column case_table."},
      {"every table of the seed, none of its columns", "", "the column "},
      {"one column the program reads dropped", "ALTER TABLE patient DROP COLUMN first_name;",
       "the column patient.first_name"},
      {"a table the program reads dropped", "DROP TABLE result;", "the table result"},
      {"only what an open makes missing (an older file)",
       "ALTER TABLE centre DROP COLUMN bill_margin; ALTER TABLE case_table DROP COLUMN report_date;"
       "ALTER TABLE user DROP COLUMN email; DROP TABLE case_deletion_log; ALTER TABLE case_lab DROP COLUMN applied_rate;",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path source = dir / "source.db";
    fs::remove(source);
    if (std::string(c.name).starts_with("every table")) {
      std::string sql;
      auto db = seedtest::open_keyed(seed);
      for (const auto& row : seedtest::query(db.get(), "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'"))
        sql += "CREATE TABLE \"" + row[0] + "\" (x);";
      testsupport::make_encrypted_db(source, sql, kTestPassphrase);
    } else if (std::string(c.name).starts_with("the three")) {
      testsupport::make_encrypted_db(source, c.change, kTestPassphrase);
    } else {
      fs::copy_file(seed, source);
      auto db = seedtest::open_keyed(source);
      seedtest::exec(db.get(), c.change);
    }
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(live.string() + suffix);
    fs::copy_file(seed, live);
    const std::string before = read_file(live);
    std::string reason;
    try {
      shell::restore_database(live, source, kTestPassphrase, seed);
    } catch (const std::runtime_error& e) {
      reason = e.what();
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(reason, "");
      EXPECT_EQ(read_file(live), read_file(source));
    } else {
      EXPECT_NE(reason.find("it lacks " + c.refusal), std::string::npos) << reason;
      EXPECT_NE(reason.find(source.string()), std::string::npos) << reason;
      EXPECT_TRUE(read_file(live) == before);
      EXPECT_FALSE(fs::exists(live.string() + "-wal"));
    }
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      const std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
      if (name.starts_with("ostrel.db.before-restore-")) fs::remove(entry.path());
    }
  }
  // Without its schema no file is restored.
  EXPECT_THROW(shell::restore_database(live, seed, kTestPassphrase, dir / "missing.db"), std::runtime_error);
}

// A writer of another program, outside the page's queue, keeps adding cases (a connection
// of its own for each, waiting up to 5 s for a lock) while the database is restored again
// and again. Each case it was told is written is in the database or in one of the safety
// copies: none is lost between the two files, and the database stays whole.
TEST_F(DatabaseFiles, RestoreWhileAnotherProgramWritesLosesNoWrite) {
  make_database(backup, {1});
  int reports[2];
  ASSERT_EQ(::pipe(reports), 0);
  pid_t writer = fork();
  if (writer == 0) {
    ::close(reports[0]);
    for (int id = 1000;; ++id) {
      auto db = base::open_existing(live);
      if (!db || base::unlock(db->get(), kTestPassphrase)) continue;
      sqlite3_busy_timeout(db->get(), 5000);
      if (!base::exec_sql(db->get(), "INSERT INTO case_table VALUES (" + std::to_string(id) + ", 'w');")) {
        (void)!::write(reports[1], &id, sizeof id);
      }
      *db = base::Connection();
      ::usleep(2000);  // a console program's pace, not a tight loop
    }
  }
  ::close(reports[1]);
  std::set<int> kept;
  auto collect = [&kept](const fs::path& file) {
    auto db = open_keyed(file);
    auto add = [](void* out, int, char** values, char**) {
      static_cast<std::set<int>*>(out)->insert(std::atoi(values[0]));
      return 0;
    };
    base::exec_sql(db.get(), "SELECT case_id FROM case_table;", add, &kept);
  };
  int restored = 0, refused = 0;
  for (int round = 0; round < 12; ++round) {
    try {
      shell::restore_database(live, backup, kTestPassphrase, schema);
      ++restored;
    } catch (const std::runtime_error& e) {
      ++refused;
      // Under load the writer can hold its lock past any of the three waits: each says so.
      const std::string why = e.what();
      EXPECT_TRUE(why.find("the database is busy") != std::string::npos ||
                  why.find("the database is in use") != std::string::npos ||
                  why.find("the database cannot be restored now") != std::string::npos)
          << why;
    }
    // Each safety copy is read before the next restore, in the same second, replaces it.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().rfind("ostrel.db.before-restore-", 0) == 0) {
        collect(entry.path());
        fs::remove(entry.path());
      }
    }
  }
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  std::set<int> written;
  for (int id; ::read(reports[0], &id, sizeof id) == sizeof id;) written.insert(id);
  ::close(reports[0]);
  EXPECT_EQ(dump(live).substr(0, 3), "ok;");
  collect(live);
  std::vector<int> lost;
  for (int id : written) {
    if (!kept.count(id)) lost.push_back(id);
  }
  EXPECT_EQ(lost, std::vector<int>{}) << written.size() << " written, " << restored << " restores, " << refused << " refused";
  EXPECT_GT(written.size(), 0u);
  EXPECT_GT(restored, 0);
}

// A backup to a folder of the user's, killed by another process after one of its steps, ten
// times: the next start removes every temporary file it left beside its destination, and
// leaves the user's own files there (another name's leftover among them) as they were.
TEST_F(DatabaseFiles, ABackupKilledMidWayLeavesNothingAfterTheNextStart) {
  testsupport::TempDir user;
  const std::map<std::string, std::string> users_files = {
      {"quarvel_backup_2026-01-01.db", "an older backup"},
      {"notes.txt", "notes"},
      {".report.pdf.backup-0123456789abcdef", "not of this backup"},
  };
  for (const auto& [name, bytes] : users_files) write_file(user / name, bytes);
  std::set<std::string> users_names;
  for (const auto& [name, bytes] : users_files) users_names.insert(name);
  auto names = [&] {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(user.path())) out.insert(entry.path().filename().string());
    return out;
  };
  const char* steps[] = {"temporary copy", "check", "checked copy"};
  for (int round = 0; round < 10; ++round) {
    const char* step = steps[round % 3];
    SCOPED_TRACE(step);
    const fs::path destination = user / ("backup-" + std::to_string(round) + ".db");
    int reached[2];
    ASSERT_EQ(::pipe(reached), 0);
    pid_t child = fork();
    if (child == 0) {
      shell::set_backup_step_hook([&](const std::string& done) {
        if (done != step) return;
        (void)!::write(reached[1], "x", 1);
        for (;;) ::pause();
      });
      shell::BackupUnderWay record(dir.path(), destination);
      try {
        shell::backup_database(live, destination, kTestPassphrase);
      } catch (...) {
      }
      _exit(3);
    }
    ::close(reached[1]);
    char sign = 0;
    ASSERT_EQ(::read(reached[0], &sign, 1), 1) << "the backup did not reach its step";
    ::close(reached[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_NE(names(), users_names) << "the kill left nothing to clean";

    { auto start = shell::use_data_folder(dir.path()); }
    EXPECT_EQ(names(), users_names);
    for (const auto& [name, bytes] : users_files) EXPECT_EQ(read_file(user / name), bytes) << name;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_FALSE(entry.path().filename().string().starts_with(".backup-under-way-")) << entry.path();
    }
  }
}

// The restore runs in a child that a test-build hook kills right after one step.
TEST_F(DatabaseFiles, RestoreKilledAfterAnyStepLeavesTheOldOrTheNewDatabase) {
  make_database(backup, {5, 6});
  const std::string fresh = dump(backup);
  for (const char* step : {"temporary copy", "safety copy", "wal and shm removal", "rename"}) {
    SCOPED_TRACE(step);
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(live.string() + suffix);
    make_database(live, {1});
    add_case_in_log(live, 2);
    const std::string old = "ok;1,2;";
    pid_t child = fork();
    if (child == 0) {
      shell::set_restore_step_hook([step](const std::string& done) {
        if (done == step) kill(getpid(), SIGKILL);
      });
      try {
        shell::restore_database(live, backup, kTestPassphrase, schema);
      } catch (...) {
        _exit(3);
      }
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    std::string now = dump(live);
    EXPECT_TRUE(now == old || now == fresh) << now;
    if (std::string(step) == "rename") EXPECT_EQ(now, fresh);
    if (std::string(step) == "temporary copy") EXPECT_EQ(now, old);
    for (const auto& leftover : leftovers()) fs::remove(leftover);
  }
}

}  // namespace
