#include "database_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "atomic_file.hpp"
#include "keyed_db.hpp"
#include "made_at_open.hpp"
#include "temporary_names.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

#ifdef OSTREL_TEST_HOOKS
std::function<void(const std::string&)> restore_step_hook, backup_step_hook;
void step_done(const std::string& step) {
  if (restore_step_hook) restore_step_hook(step);
}
void backup_step_done(const std::string& step) {
  if (backup_step_hook) backup_step_hook(step);
}
#else
void step_done(const std::string&) {}
void backup_step_done(const std::string&) {}
#endif

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

[[noreturn]] void fail_errno(const std::string& what, const fs::path& path) {
  fail("failed to " + what + " " + path.string() + ": " + std::strerror(errno));
}

fs::path with_suffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

void remove_quietly(base::FileSystem& files, const fs::path& file) { files.remove_at(AT_FDCWD, file.string()); }

// A path handed over as text may hold a NUL, where the system would cut it short and
// act on another file than the one named.
void refuse_nul(const fs::path& path, const std::string& what) {
  if (path.native().find('\0') != std::string::npos) fail(what + " must not contain a NUL character");
}

// A backup goes only where nothing is or a regular file is: never over a device, a folder,
// a link or anything else the name may stand for.
void refuse_unless_regular_or_absent(base::FileSystem& files, const fs::path& destination) {
  struct stat st {};
  if (files.status_at(AT_FDCWD, destination.string(), st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return;
    fail_errno("look at", destination);
  }
  if (S_ISDIR(st.st_mode)) fail(destination.string() + " is a folder");
  if (!S_ISREG(st.st_mode)) fail(destination.string() + " is not a regular file");
}

// A name in dir that nothing has, the backup copy's temporary name beside name.
std::string fresh_name_beside(base::FileSystem& files, int dir, const std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string fresh = base::temporary_name(name, base::TemporaryKind::backup_copy);
    struct stat st {};
    if (files.status_at(dir, fresh, st, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) return fresh;
  }
  fail("cannot find a free name beside " + name);
}

// Puts the finished file fresh (a name of ours in dir) in place of name, replacing only a
// regular file or nothing, whatever the name comes to stand for meanwhile: a rename that
// refuses an existing name, else an exchange of the two names, after which what stood at
// name is looked at under our name: a regular file goes, anything else is exchanged back.
void place_replacing_only_a_regular_file(base::FileSystem& files, int dir, const std::string& fresh,
                                         const std::string& name, const fs::path& shown) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (files.rename_new_at(dir, fresh, name) == 0) return;
    if (errno != EEXIST) fail_errno("write", shown);
    if (files.exchange_at(dir, fresh, name) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile: the name is free again
      fail_errno("write", shown);
    }
    struct stat st {};
    if (files.status_at(dir, fresh, st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      files.remove_at(dir, fresh);
      return;
    }
    files.exchange_at(dir, fresh, name);
    fail(shown.string() + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file"));
  }
  fail("cannot write " + shown.string() + ": its name keeps changing");
}

// Whether path names the live file or one of its companions, also through a link.
bool is_live_file(const fs::path& path, const fs::path& live) {
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec) resolved = fs::absolute(path);
  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path companion = with_suffix(live, suffix);
    fs::path canonical = fs::weakly_canonical(companion, ec);
    if (!ec && canonical == resolved) return true;
    if (fs::exists(companion, ec) && fs::exists(path, ec) && fs::equivalent(path, companion, ec)) return true;
  }
  return false;
}

base::Connection open_keyed(const fs::path& file, int flags, const std::string& passphrase) {
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  base::Connection db(raw);
  if (rc != SQLITE_OK || !raw) {
    fail("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  }
  if (base::unlock(db.get(), passphrase)) fail("cannot key " + file.string());
  sqlite3_busy_timeout(db.get(), 5000);
  return db;
}

// The rows of a statement as text, every column joined by "|".
std::vector<std::string> rows_of(sqlite3* db, const std::string& sql) {
  std::vector<std::string> rows;
  auto collect = [](void* out, int columns, char** values, char**) {
    std::string row;
    for (int i = 0; i < columns; ++i) row += (i ? "|" : "") + std::string(values[i] ? values[i] : "NULL");
    static_cast<std::vector<std::string>*>(out)->push_back(row);
    return 0;
  };
  if (auto error = base::exec_sql(db, sql, collect, &rows)) fail(*error);
  return rows;
}

// A full checkpoint whose row shows the log written out completely: busy 0 and every
// frame of the log checkpointed.
void checkpoint_fully(sqlite3* db) {
  auto rows = rows_of(db, "PRAGMA wal_checkpoint(TRUNCATE);");
  if (rows.size() != 1) fail("the checkpoint gave no result");
  int busy = -1, log = -1, done = -2;
  if (std::sscanf(rows[0].c_str(), "%d|%d|%d", &busy, &log, &done) != 3 || busy != 0 || log != done) {
    fail("the database is in use: the checkpoint could not finish (" + rows[0] + ")");
  }
}

std::uintmax_t size_or_zero(const fs::path& file) {
  std::error_code ec;
  auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// The live database held against every other connection while a restore copies it and
// renames the restored file over it. Its own connection, in exclusive locking mode, takes
// the file's exclusive lock at BEGIN EXCLUSIVE: only when no other connection has the
// database open, and from then on none can read or write it until the hold ends. A foreign
// connection waits (its busy timeout) and then fails, or finds the restored file.
class ExclusiveHold {
 public:
  ExclusiveHold(base::FileSystem& files, const fs::path& live, const std::string& passphrase)
      : files_(files), db_(open_keyed(live, SQLITE_OPEN_READWRITE, passphrase)) {
    // Closing must never remove a log or shared-memory file by name: by then the names
    // belong to the restored database.
    int persist = 1;
    sqlite3_file_control(db_.get(), "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    if (auto error = base::exec_sql(db_.get(), "PRAGMA locking_mode = EXCLUSIVE;")) fail(*error);
    begin_exclusive();
    // The file's lock stays with the connection between transactions, so no one else can
    // add to the log while it is written into the main file.
    base::exec_sql(db_.get(), "ROLLBACK;");
    checkpoint_fully(db_.get());
    begin_exclusive();
    if (size_or_zero(with_suffix(live, "-wal")) != 0) fail("the database is busy: its log did not stay empty");
    old_file_ = files_.open(live, O_RDWR, 0);
    if (old_file_ < 0) fail_errno("open", live);
  }
  ~ExclusiveHold() {
    if (old_file_ >= 0) files_.close(old_file_);
  }
  ExclusiveHold(const ExclusiveHold&) = delete;
  ExclusiveHold& operator=(const ExclusiveHold&) = delete;

  // After the rename: a connection that opened the old file and waits for the lock would
  // read its pages beside the restored file's log. The old file (its content is in the
  // safety copy) is emptied in place, size kept, so such a connection fails on the first
  // page it reads there instead of writing from old pages into the restored database.
  void release_replaced() {
    struct stat st {};
    if (files_.status_of(old_file_, st) == 0 && st.st_size > 0 && files_.punch_hole(old_file_, 0, st.st_size) != 0) {
      static const char zeros[1 << 16] = {};
      for (off_t at = 0; at < st.st_size; at += sizeof zeros) {
        const size_t n = static_cast<size_t>(std::min<off_t>(sizeof zeros, st.st_size - at));
        if (files_.write_at(old_file_, zeros, n, at) < 0) break;
      }
    }
    files_.sync_data(old_file_);
  }

 private:
  base::FileSystem& files_;
  base::Connection db_;
  int old_file_ = -1;

  void begin_exclusive() {
    if (auto error = base::exec_sql(db_.get(), "BEGIN EXCLUSIVE;")) {
      fail("the database cannot be restored now: " + *error);
    }
  }
};

// A read-only open of a WAL file may leave an empty log and shared-memory file behind.
void tidy_after_reading(base::FileSystem& files, const fs::path& file) {
  if (size_or_zero(with_suffix(file, "-wal")) == 0) remove_quietly(files, with_suffix(file, "-wal"));
  remove_quietly(files, with_suffix(file, "-shm"));
}

// Each table of a database with its columns.
using Columns = std::map<std::string, std::set<std::string>>;

Columns columns_of(sqlite3* db) {
  Columns columns;
  for (const auto& row : rows_of(db, "SELECT m.name || '|' || c.name FROM sqlite_master AS m, pragma_table_info(m.name) AS c "
                                     "WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite^_%' ESCAPE '^';")) {
    const auto bar = row.rfind('|');
    columns[row.substr(0, bar)].insert(row.substr(bar + 1));
  }
  return columns;
}

Columns columns_of_schema(base::FileSystem& files, const fs::path& schema, const std::string& passphrase) {
  try {
    auto db = open_keyed(schema, SQLITE_OPEN_READONLY, passphrase);
    Columns columns = columns_of(db.get());
    if (columns.empty()) fail("it holds no table");
    tidy_after_reading(files, schema);
    return columns;
  } catch (const std::exception& e) {
    tidy_after_reading(files, schema);
    fail("cannot read this version's schema from " + schema.string() + ": " + e.what());
  }
}

// The first table or column of expected that source lacks and that the page's open would
// not make, as "the table t" or "the column t.c"; nullopt when there is none.
std::optional<std::string> first_missing(const Columns& source, const Columns& expected) {
  auto made_table = [](const std::string& table) {
    return std::find(made_at_open::kTables.begin(), made_at_open::kTables.end(), table) != made_at_open::kTables.end();
  };
  auto made_column = [](const std::string& table, const std::string& column) {
    return std::find(made_at_open::kColumns.begin(), made_at_open::kColumns.end(),
                     std::pair<std::string_view, std::string_view>(table, column)) != made_at_open::kColumns.end();
  };
  // The tables it has first: a file that holds a table by name only is named by that.
  for (const auto& [table, columns] : expected) {
    auto found = source.find(table);
    if (found == source.end()) continue;
    for (const auto& column : columns) {
      if (!found->second.count(column) && !made_column(table, column)) return "the column " + table + "." + column;
    }
  }
  for (const auto& [table, columns] : expected) {
    if (!source.count(table) && !made_table(table)) return "the table " + table;
  }
  return std::nullopt;
}

std::string utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

#ifdef OSTREL_TEST_HOOKS
void set_restore_step_hook(std::function<void(const std::string& step)> hook) { restore_step_hook = std::move(hook); }
void set_backup_step_hook(std::function<void(const std::string& step)> hook) { backup_step_hook = std::move(hook); }
#endif

namespace {

void validate_with(base::FileSystem& files, const fs::path& file, const std::string& passphrase, const fs::path& shown_as,
                   const fs::path& schema) {
  std::error_code ec;
  const std::string name = (shown_as.empty() ? file : shown_as).string();
  if (!fs::is_regular_file(file, ec)) fail(name + " is not a file");
  // Read first: a schema that cannot be read must not look like a fault of the file.
  const Columns expected = schema.empty() ? Columns{} : columns_of_schema(files, schema, passphrase);
  auto tidy = [&] { tidy_after_reading(files, file); };
  try {
    auto db = open_keyed(file, SQLITE_OPEN_READONLY, passphrase);
    std::vector<std::string> check;
    try {
      check = rows_of(db.get(), "PRAGMA quick_check;");
    } catch (const std::exception& e) {
      fail(name + " is not a database encrypted with this system's passphrase: " + e.what());
    }
    if (check != std::vector<std::string>{"ok"}) {
      fail(name + " failed its integrity check: " + (check.empty() ? "no answer" : check[0]));
    }
    auto tables = rows_of(db.get(),
                          "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                          "('case_table', 'centre', 'user');");
    if (tables != std::vector<std::string>{"3"}) fail(name + " is not a database of this system");
    if (auto missing = first_missing(columns_of(db.get()), expected)) {
      fail(name + " is not a database of this version: it lacks " + *missing);
    }
  } catch (...) {
    tidy();
    throw;
  }
  tidy();
}

}  // namespace

void validate_database(const fs::path& file, const std::string& passphrase, const fs::path& shown_as,
                       const fs::path& schema) {
  validate_with(base::real_file_system(), file, passphrase, shown_as, schema);
}

void backup_database(const fs::path& live, const fs::path& destination, const std::string& passphrase,
                     base::FileSystem& files) {
  refuse_nul(destination, "the backup destination");
  if (destination.empty() || !destination.is_absolute()) fail("the backup destination must be an absolute path");
  std::error_code ec;
  if (!fs::is_regular_file(live, ec)) fail("no database file at " + live.string());
  if (is_live_file(destination, live)) fail("a backup cannot be written over the live database");
  refuse_unless_regular_or_absent(files, destination);
  fs::path folder = destination.parent_path();
  if (!fs::is_directory(folder, ec)) fail("the folder " + folder.string() + " does not exist");

  auto db = open_keyed(live, SQLITE_OPEN_READWRITE, passphrase);
  // With the write lock held no frame can enter the log, so the main file alone is the
  // whole database while it is copied. A writer between the checkpoint and the lock
  // sends us round again.
  bool locked = false;
  for (int attempt = 0; attempt < 3 && !locked; ++attempt) {
    checkpoint_fully(db.get());
    if (auto error = base::exec_sql(db.get(), "BEGIN IMMEDIATE;")) fail("cannot lock the database: " + *error);
    if (size_or_zero(with_suffix(live, "-wal")) == 0) {
      locked = true;
    } else {
      base::exec_sql(db.get(), "ROLLBACK;");
    }
  }
  if (!locked) fail("the database is in use: its log did not stay empty");
  // The checked copy gets a fresh name of its own in the destination's folder; only from
  // there, by the folder's descriptor, does it take the destination's name.
  const int dir = files.open_folder(folder);
  if (dir < 0) {
    base::exec_sql(db.get(), "ROLLBACK;");
    fail_errno("open the folder", folder);
  }
  struct Closing {
    base::FileSystem& files;
    int fd;
    ~Closing() { files.close(fd); }
  } closing{files, dir};
  const std::string name = destination.filename().string();
  const fs::path fresh = folder / fresh_name_beside(files, dir, name);
  std::optional<base::AtomicFile> copy;
  try {
    copy.emplace(fresh, files);
    copy->copy_from(live);
    copy->finish();
    backup_step_done("temporary copy");
  } catch (...) {
    base::exec_sql(db.get(), "ROLLBACK;");
    throw;
  }
  base::exec_sql(db.get(), "ROLLBACK;");
  validate_with(files, copy->temporary_path(), passphrase, {}, {});
  backup_step_done("check");
  try {
    copy->commit();
    backup_step_done("checked copy");
    place_replacing_only_a_regular_file(files, dir, fresh.filename().string(), name, destination);
  } catch (...) {
    // Our copy (a failed folder sync comes after its rename), unless a failed exchange left
    // the other entry under our name.
    struct stat st {};
    if (files.status_at(dir, fresh.filename(), st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      files.remove_at(dir, fresh.filename());
    throw;
  }
  if (files.sync(dir) != 0) fail_errno("write", destination);
}

void restore_database(const fs::path& live, const fs::path& source, const std::string& passphrase,
                      const fs::path& schema, base::FileSystem& files) {
  refuse_nul(source, "the backup file's path");
  std::error_code ec;
  if (source.empty() || !source.is_absolute()) fail("the backup file must be an absolute path");
  if (is_live_file(source, live)) fail("the live database cannot be restored over itself");
  if (!fs::is_regular_file(source, ec)) fail(source.string() + " is not a file");

  // The copy that will become the database is the one checked, so a source that
  // changes meanwhile cannot slip past the check.
  base::AtomicFile restored(live, files);
  restored.copy_from(source);
  restored.finish();
  step_done("temporary copy");
  // The user chose the source: the copy's hidden name would tell them nothing.
  validate_with(files, restored.temporary_path(), passphrase, source, schema);

  fs::path safety;
  std::optional<ExclusiveHold> hold;
  try {
    if (fs::exists(live, ec)) {
      hold.emplace(files, live, passphrase);
      safety = with_suffix(live, (".before-restore-" + utc_stamp()).c_str());
      base::copy_file_atomically(live, safety, files);
      step_done("safety copy");
    }
    // The log is empty after the checkpoint; a stale one must not be replayed into the
    // restored file.
    for (const char* suffix : {"-wal", "-shm"}) {
      fs::path companion = with_suffix(live, suffix);
      if (files.remove_at(AT_FDCWD, companion) != 0 && errno != ENOENT) fail_errno("remove", companion);
    }
    step_done("wal and shm removal");
    restored.commit();
    step_done("rename");
    if (hold) hold->release_replaced();
  } catch (...) {
    if (restored.renamed() && !safety.empty()) base::copy_file_atomically(safety, live, files);
    throw;
  }
}

}  // namespace shell
