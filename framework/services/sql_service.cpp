// The SQL access service. Each load is one SQLCipher connection with its own thread and
// handle, owned by the page that loaded it: the page keys it with PRAGMA key once, and
// every later statement on the handle runs on that same connection, in the order the
// calls arrived.
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>

#include "args.hpp"
#include "paths.hpp"
#include "services.hpp"
#include "sql_rows.hpp"
#include "text.hpp"

namespace fw::services {

namespace {

constexpr const char* kPrefix = "sqlite:";
constexpr int kWarn = 4;  // fw::LogLevel::Warn

// A keying statement: its text holds the passphrase, so it is neither logged nor kept.
bool is_keying_statement(const std::string& query) {
  std::string lower = query;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("key") != std::string::npos &&
         (lower.find("pragma") != std::string::npos || lower.find("attach") != std::string::npos);
}

// Statements prepared once and run again by their text: the page asks the same texts over and
// over, and a statement on a table with triggers compiles their programs at every prepare.
// One cache per connection thread, as each handle is used and closed on its own thread only. A
// statement is taken out while it runs and put back reset, so none in the cache holds a lock.
class StatementCache {
 public:
  static constexpr std::size_t kLimit = 128;
  StatementCache() = default;
  StatementCache(const StatementCache&) = delete;
  StatementCache& operator=(const StatementCache&) = delete;
  ~StatementCache() {
    for (auto& entry : order_) sqlite3_finalize(entry.stmt);
  }

  // The statement kept for this text on this handle, taken out of the cache; null when none.
  sqlite3_stmt* take(sqlite3* db, const char* text) {
    auto found = by_text_.find(text);
    if (found == by_text_.end() || found->second->db != db) return nullptr;
    sqlite3_stmt* stmt = found->second->stmt;
    order_.erase(found->second);
    by_text_.erase(found);
    return stmt;
  }

  // Keeps a statement that ran to its end (the least used one goes when the cache is full).
  void give_back(sqlite3* db, std::string text, sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (by_text_.count(text) != 0) {
      sqlite3_finalize(stmt);
      return;
    }
    order_.push_front({db, text, stmt});
    by_text_.emplace(std::move(text), order_.begin());
    if (order_.size() > kLimit) {
      sqlite3_finalize(order_.back().stmt);
      by_text_.erase(order_.back().text);
      order_.pop_back();
    }
  }

  // Before a handle closes: its statements go with it.
  void forget(sqlite3* db) {
    for (auto entry = order_.begin(); entry != order_.end();) {
      if (entry->db != db) {
        ++entry;
        continue;
      }
      sqlite3_finalize(entry->stmt);
      by_text_.erase(entry->text);
      entry = order_.erase(entry);
    }
  }

 private:
  struct Entry {
    sqlite3* db;
    std::string text;
    sqlite3_stmt* stmt;
  };
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> by_text_;
};

StatementCache& statement_cache() {
  thread_local StatementCache cache;
  return cache;
}

// Every close of a handle: its kept statements are finalized first, or the engine would keep
// the file open until they were.
void close_database(sqlite3* db) {
  if (!db) return;
  statement_cache().forget(db);
  sqlite3_close_v2(db);
}

// Whose turn it is to write each database file, among this program's connections. The
// engine's own wait for a lock polls, so a window saving back to back takes the lock again
// before a waiting window looks: here the transactions that wait get the lock in the order
// they asked for it.
class WriteTurns {
 public:
  explicit WriteTurns(std::function<void(const std::string&)> in_line) : in_line_(std::move(in_line)) {}

  // False when the ones before it did not finish within `limit`.
  bool take(const std::string& file, const void* who, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    Line& line = lines_[file];
    if (line.holder == who) return true;
    line.waiting.push_back(who);
    if (in_line_) in_line_(file);
    bool mine = changed_.wait_for(lock, limit, [&] { return !line.holder && line.waiting.front() == who; });
    line.waiting.erase(std::find(line.waiting.begin(), line.waiting.end(), who));
    if (mine) {
      line.holder = who;
    } else {
      changed_.notify_all();  // the next in line may be first now
    }
    return mine;
  }

  void give_back(const void* who) {
    std::lock_guard lock(mutex_);
    for (auto& [file, line] : lines_) {
      if (line.holder == who) line.holder = nullptr;
    }
    changed_.notify_all();
  }

 private:
  struct Line {
    const void* holder = nullptr;
    std::deque<const void*> waiting;
  };
  std::function<void(const std::string&)> in_line_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, Line> lines_;
};

// The busy time-out the page set on the connection.
std::chrono::milliseconds busy_timeout(sqlite3* db) {
  sqlite3_stmt* stmt = nullptr;
  long long ms = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA busy_timeout", -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
    ms = sqlite3_column_int64(stmt, 0);
  }
  sqlite3_finalize(stmt);
  return std::chrono::milliseconds(ms);
}

// BEGIN IMMEDIATE or BEGIN EXCLUSIVE: a transaction that takes the write lock at once.
bool begins_writing(const std::string& query) {
  std::string head;
  for (char c : query) {
    if (c == ';') break;
    head.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  }
  auto first = head.find_first_not_of(" \t\r\n");
  if (first == std::string::npos || head.compare(first, 5, "BEGIN") != 0) return false;
  return head.find("IMMEDIATE") != std::string::npos || head.find("EXCLUSIVE") != std::string::npos;
}

constexpr int kInfo = 3;  // fw::LogLevel::Info

// Opens an existing file; the error text names the path. The file must exist: an empty new
// file would take the place of the real one. Only the connection's own thread ever touches it,
// so the engine's per-call locking is left out.
std::optional<std::string> open_file(const std::filesystem::path& path, sqlite3*& db) {
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // A file the engine could open for reading only is refused too: nothing could be saved in it.
  bool read_only = rc == SQLITE_OK && sqlite3_db_readonly(db, "main") == 1;
  if (rc == SQLITE_OK && !read_only) return std::nullopt;
  // The engine says only "unable to open database file" (or nothing) where the file system is
  // read-only; the page tells the user why and what to do by the words "read-only".
  std::string error = base::on_read_only_file_system(path)
                          ? "unable to open database file: the folder of " + path.string() + " is on a read-only file system"
                      : read_only ? "the database file is read-only: " + path.string()
                                  : (db ? base::utf8_lossy(sqlite3_errmsg(db)) : sqlite3_errstr(rc)) + std::string(": ") + path.string();
  close_database(db);
  db = nullptr;
  return error;
}

// Whether the text begins with these statements, each exactly as written, blanks around them.
bool begins_with_statements(const std::string& query, const std::vector<std::string>& statements) {
  auto blanks = [&](size_t at) { return std::min(query.find_first_not_of(" \t\r\n", at), query.size()); };
  size_t at = blanks(0);
  for (const auto& statement : statements) {
    if (query.compare(at, statement.size(), statement) != 0) return false;
    at = blanks(at + statement.size());
  }
  return true;
}

// One connection and the thread that owns it. Tasks run in order; close runs after
// every task posted before it, then the thread ends.
class Connection {
 public:
  using Task = std::function<void(sqlite3*& db)>;
  using Identity = std::pair<dev_t, ino_t>;

  Connection(std::shared_ptr<WriteTurns> turns, std::string file) : state_(std::make_shared<State>()) {
    state_->turns = std::move(turns);
    state_->file = std::move(file);
    std::thread([state = state_] { work(*state); }).detach();
  }

  // On the connection's thread, before a statement that begins a writing transaction: waits
  // for the other connections of the file that asked first. The turn is given back once the
  // transaction has ended (after the task that ended it).
  void wait_turn(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) return;  // already in a transaction: the engine decides
    // A turn still held is of a transaction that ended earlier in this task: the next one goes
    // to the back of the line.
    if (state_->holding) {
      state_->holding = false;
      state_->turns->give_back(state_.get());
    }
    if (!state_->turns->take(state_->file, state_.get(), busy_timeout(db))) throw std::runtime_error("database is locked");
    state_->holding = true;
  }

  // On the connection's thread, right after the open: the file it now has.
  void opened(const std::filesystem::path& path) {
    state_->path = path;
    state_->opened_file = identity_of(path);
  }

  // The connection opened ahead, given to a load: kept only if the load's first statement
  // begins with the keying it was opened with (see settle).
  void expect_keying(std::vector<std::string> keying) { state_->keying = std::move(keying); }

  // On the connection's thread, before the first statement of a load that took the connection
  // opened ahead: another key (or no keying statement first) gets a fresh connection, exactly
  // what the load would have had, and the key used ahead is forgotten with its connection.
  // Nothing when none was expected; else whether the connection opened ahead stays.
  std::optional<bool> settle(sqlite3*& db, const std::string& query) {
    if (state_->keying.empty()) return std::nullopt;
    bool same = begins_with_statements(query, state_->keying) && still_opened();
    state_->keying.clear();
    if (same) return true;
    close_database(db);
    db = nullptr;
    if (auto error = open_file(state_->file, db)) throw std::runtime_error(*error);
    opened(state_->file);
    return false;
  }

  bool is_opened() const { return still_opened(); }

  // Before a statement that writes: the path must still name the file that was opened. A file
  // put in its place (a copy renamed over it) must not take this connection's pages or log.
  void refuse_if_replaced() const {
    if (!still_opened()) {
      throw std::runtime_error("the database file " + state_->path.string() +
                               " was replaced by another file while the program had it open: nothing more is saved "
                               "to it. Restart the program to work on the file now there, or use Restore.");
    }
  }

  void post(Task task) {
    {
      std::lock_guard lock(state_->mutex);
      state_->tasks.push_back(std::move(task));
    }
    state_->ready.notify_one();
  }

  // Closes the database once the tasks before it have run; done runs afterwards. The engine
  // does not checkpoint a file that was replaced, and leaves its log under the path's name,
  // where the next open would read it into the replacement: the log is written into the old
  // file (through the connection's own descriptors) and emptied first.
  void close(std::function<void()> done = {}) {
    post([state = state_, done = std::move(done)](sqlite3*& db) {
      if (db && !state->path.empty() && !still_opened(*state)) {
        sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE);", nullptr, nullptr, nullptr);
      }
      close_database(db);
      db = nullptr;
      if (done) done();
    });
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
    }
    state_->ready.notify_one();
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Task> tasks;
    bool closing = false;
    sqlite3* db = nullptr;
    std::shared_ptr<WriteTurns> turns;
    std::string file;
    bool holding = false;  // the write turn; only the connection's thread reads or sets it
    // These too: the opened file, by device and inode.
    std::filesystem::path path;
    std::optional<Identity> opened_file;
    std::vector<std::string> keying;  // of the connection opened ahead, until its first statement
  };
  std::shared_ptr<State> state_;

  static std::optional<Identity> identity_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return Identity(st.st_dev, st.st_ino);
  }
  static bool still_opened(const State& state) {
    return state.opened_file && identity_of(state.path) == state.opened_file;
  }
  bool still_opened() const { return still_opened(*state_); }

  static void work(State& state) {
    for (;;) {
      Task task;
      {
        std::unique_lock lock(state.mutex);
        state.ready.wait(lock, [&] { return !state.tasks.empty() || state.closing; });
        if (state.tasks.empty()) return;  // closing, and the close task has run
        task = std::move(state.tasks.front());
        state.tasks.pop_front();
      }
      task(state.db);
      if (state.holding && (!state.db || sqlite3_get_autocommit(state.db))) {
        state.holding = false;
        state.turns->give_back(&state);
      }
    }
  }
};

std::string engine_error(sqlite3* db) { return base::utf8_lossy(sqlite3_errmsg(db)); }

void bind_value(sqlite3_stmt* stmt, int index, const Json& value) {
  if (value.is_null()) {
    sqlite3_bind_null(stmt, index);
  } else if (value.is_boolean()) {
    // Integers 1/0: an integer column stores them as they are, a text column as "1"/"0";
    // both forms read as set/clear everywhere. (A float would become "1.0" in a text column.)
    sqlite3_bind_int64(stmt, index, value.get<bool>() ? 1 : 0);
  } else if (value.is_number()) {
    sqlite3_bind_double(stmt, index, value.get<double>());
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  } else {
    std::string text = value.dump();
    sqlite3_bind_text64(stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  }
}

bool only_blanks(const char* text) {
  for (; *text; ++text) {
    if (!std::isspace(static_cast<unsigned char>(*text)) && *text != ';') return false;
  }
  return true;
}

// Rows of a part sent ahead of the answer: large enough that its own costs (a chunk, a parse
// call in the page) do not count, small enough that the page reads the first rows while the
// engine makes the rest.
constexpr size_t kPartBytes = size_t{256} << 10;

// The rows' JSON text (each statement's column names, then its rows; see RowWriter), one after
// another in the one buffer the transport sends. With a responder that takes parts, each full
// part goes ahead as an array of its own.
class RowsText {
 public:
  explicit RowsText(const Responder* parts = nullptr) : parts_(parts && parts->takes_parts() ? parts : nullptr) {
    text_.push_back('[');
  }
  // Where the next item (names or a row) goes, after its separating comma.
  JsonText& next_item() {
    if (parts_ && text_.size() >= kPartBytes) {
      parts_->send_part(finish());
      text_.push_back('[');
      items_ = 0;
    }
    if (items_++) text_.push_back(',');
    return text_;
  }
  JsonText finish() {
    text_.push_back(']');
    return std::move(text_);
  }

 private:
  const Responder* parts_;
  JsonText text_;
  size_t items_ = 0;
};

struct Outcome {
  explicit Outcome(const Responder* parts) : rows(parts) {}
  RowsText rows;
  long long rows_affected = 0;
};

// A statement while it runs: put back in the cache once it ran to its end (when it is one to
// keep), finalized otherwise.
class KeptStatement {
 public:
  KeptStatement(StatementCache& cache, sqlite3* db, sqlite3_stmt* stmt, std::string kept_as)
      : cache_(cache), db_(db), stmt_(stmt), kept_as_(std::move(kept_as)) {}
  KeptStatement(const KeptStatement&) = delete;
  KeptStatement& operator=(const KeptStatement&) = delete;
  ~KeptStatement() {
    if (!stmt_) return;
    if (done_ && !kept_as_.empty()) {
      cache_.give_back(db_, std::move(kept_as_), stmt_);
    } else {
      sqlite3_finalize(stmt_);
    }
  }
  explicit operator bool() const { return stmt_ != nullptr; }
  sqlite3_stmt* get() const { return stmt_; }
  void ran_to_its_end() { done_ = true; }

 private:
  StatementCache& cache_;
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string kept_as_;
  bool done_ = false;
};

// Runs every statement of the text, binding the values positionally across them; rows go
// ahead in parts when `parts` takes them. Throws the engine's message on failure.
Outcome run_statements(const Connection& connection, sqlite3* db, const std::string& query, const Json& values,
                       bool collect_rows, const Responder* parts = nullptr) {
  Outcome out(parts);
  const char* tail = query.c_str();
  size_t next_value = 0;
  StatementCache& cache = statement_cache();
  while (*tail) {
    // The last statement of a text (most texts hold one) is kept by the text for the next call.
    const char* rest = nullptr;
    sqlite3_stmt* raw = cache.take(db, tail);
    std::string kept_as;
    if (raw) {
      kept_as = tail;
      rest = tail + kept_as.size();
    } else {
      if (sqlite3_prepare_v2(db, tail, -1, &raw, &rest) != SQLITE_OK) throw std::runtime_error(engine_error(db));
      if (raw && only_blanks(rest) && !is_keying_statement(tail)) kept_as = tail;
    }
    KeptStatement stmt(cache, db, raw, std::move(kept_as));
    tail = rest;
    if (!stmt) continue;  // only a comment or blanks
    if (!sqlite3_stmt_readonly(stmt.get())) connection.refuse_if_replaced();

    int wanted = sqlite3_bind_parameter_count(stmt.get());
    if (next_value + wanted > values.size() || (only_blanks(tail) && next_value + wanted < values.size())) {
      throw std::runtime_error("the statement takes " + std::to_string(next_value + wanted) + " parameters, " +
                               std::to_string(values.size()) + " were given");
    }
    for (int i = 1; i <= wanted; ++i) bind_value(stmt.get(), i, values[next_value++]);

    sqlite3_int64 changes_before = sqlite3_total_changes64(db);
    // The columns are read after the first step: a kept statement is prepared anew there when
    // its tables changed since, and a "*" then names the columns as they are now.
    int rc = sqlite3_step(stmt.get());
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw std::runtime_error(engine_error(db));
    RowWriter writer(stmt.get());
    if (collect_rows && writer.has_columns()) writer.append_columns(out.rows.next_item());
    for (; rc == SQLITE_ROW; rc = sqlite3_step(stmt.get())) {
      if (collect_rows) writer.append_row(out.rows.next_item());
    }
    if (rc != SQLITE_DONE) throw std::runtime_error(engine_error(db));
    if (sqlite3_total_changes64(db) != changes_before) out.rows_affected += sqlite3_changes64(db);
    stmt.ran_to_its_end();
  }
  return out;
}

// The statement as a log may show it: never a keying statement's text (it holds the
// passphrase), never any parameter.
std::string loggable_statement(const std::string& query) {
  if (is_keying_statement(query)) return "[a keying statement]";
  return query.size() > 200 ? query.substr(0, 200) + "..." : query;
}

class SqlService {
 public:
  explicit SqlService(SqlSettings settings) : settings_(std::move(settings)) {
    if (settings_.open_ahead) open_ahead(*settings_.open_ahead);
  }
  // Waits (a while) for every connection to close, the ones already closing included (a page
  // that went just before the end): at exit the engine's and the crypto library's own clean-up
  // must not run while a connection thread still runs the statements given to it or closes its
  // file.
  ~SqlService() {
    std::vector<std::shared_ptr<Connection>> open;
    for (auto& [handle, entry] : connections_) open.push_back(entry.connection);
    if (ahead_) open.push_back(std::move(ahead_));
    close_all(std::move(open), [] {});
    std::unique_lock lock(closing_->mutex);
    closing_->done.wait_for(lock, std::chrono::seconds(10), [&] { return closing_->count == 0; });
  }

  // Every load is a connection of its own, named by a fresh handle and owned by the calling
  // page: two pages (or a page and its reload) never share one, so one page's transaction or
  // keying never reaches another's statements.
  void load(const Invocation& call, const Responder& responder) {
    std::string address = Args(call).text("db");
    std::filesystem::path path = database_path(address);
    std::shared_ptr<Connection> connection;
    std::string handle;
    std::vector<std::string> keying;  // of the connection opened ahead, when this load takes it
    {
      std::lock_guard lock(mutex_);
      // The first load ends the offer of the connection opened ahead.
      if (ahead_ && path.lexically_normal() == settings_.open_ahead->file.lexically_normal()) {
        connection = std::move(ahead_);
        keying = settings_.open_ahead->keying;
      } else if (ahead_) {
        log_ahead("closed (another file was loaded first)");
        close_all({std::move(ahead_)}, [] {});
      }
      if (!connection) connection = std::make_shared<Connection>(turns_, path.string());
      handle = address + "#" + std::to_string(++loads_);
      connections_[handle] = {address, call.source.page, connection};
    }
    connection->post([path, handle, responder, connection, keying = std::move(keying)](sqlite3*& db) {
      // Opened ahead and still the file at the path: kept until the first statement shows the key.
      if (!keying.empty() && db && connection->is_opened()) {
        connection->expect_keying(keying);
        return responder.resolve(handle);
      }
      close_database(db);
      db = nullptr;
      if (auto error = open_file(path, db)) return responder.reject(*error);
      connection->opened(path);
      responder.resolve(handle);
    });
  }

  void run(const Invocation& call, const Responder& responder, bool select) {
    Args args(call);
    std::string handle = args.text("db");
    Statement statement{args.text("query"), values_of(args), select};
    auto connection = find(handle, call.source.page);
    connection->post([=, settings = settings_](sqlite3*& db) {
      if (!db) return responder.reject(not_open(handle));
      try {
        Outcome out = step(settings, *connection, db, statement, select ? &responder : nullptr);
        if (select) {
          responder.resolve_text(out.rows.finish());
        } else {
          responder.resolve(Json::array({out.rows_affected, sqlite3_last_insert_rowid(db)}));
        }
      } catch (const std::exception& e) {
        responder.reject(e.what());
      }
    });
  }

  // Several statements in one call, run in order on the connection as one task, so a
  // transaction's statements do not each wait a round trip while it holds the write lock.
  // Each answers as execute or select would; the first failure ends the batch and is the
  // answer (the statements before it stay run: the caller's transaction rolls them back).
  void batch(const Invocation& call, const Responder& responder) {
    Args args(call);
    std::string handle = args.text("db");
    const Json& list = args.required("statements");
    if (!list.is_array() || list.empty()) args.refuse("statements", "expected a list of statements, found " + list.dump());
    std::vector<Statement> statements;
    for (const Json& item : list) {
      if (!item.is_object()) args.refuse("statements", "expected {query, values, select}, found " + item.dump());
      Invocation one;
      one.command = call.command;
      one.args = item;
      one.source = call.source;
      Args each(one);
      statements.push_back({each.text("query"), values_of(each), each.flag("select", false)});
    }
    auto connection = find(handle, call.source.page);
    connection->post([=, settings = settings_](sqlite3*& db) {
      if (!db) return responder.reject(not_open(handle));
      JsonText answers;
      answers.push_back('[');
      try {
        for (size_t i = 0; i < statements.size(); ++i) {
          if (i) answers.push_back(',');
          Outcome out = step(settings, *connection, db, statements[i]);
          if (statements[i].select) {
            answers.append(out.rows.finish().view());
          } else {
            answers.push_back('[');
            append_number(answers, out.rows_affected);
            answers.push_back(',');
            append_number(answers, static_cast<long long>(sqlite3_last_insert_rowid(db)));
            answers.push_back(']');
          }
        }
      } catch (const std::exception& e) {
        return responder.reject(e.what());
      }
      answers.push_back(']');
      responder.resolve_text(std::move(answers));
    });
  }

  // {db: handle} closes that connection; {db: address} the calling page's connections to
  // that file; no db every connection of the calling page. Another page's stay open.
  void close(const Invocation& call, const Responder& responder) {
    auto named = Args(call).optional_text("db");
    const std::string& page = call.source.page;
    if (named && opened_by_another(*named, page)) return responder.reject(another_page(*named));
    auto closing = take([&](const std::string& handle, const Open& open) {
      return open.page == page && (!named || *named == handle || open.address == *named);
    });
    if (named && closing.empty()) return responder.reject(not_open(*named));
    close_all(std::move(closing), [responder] { responder.resolve(true); });
  }

  // The page has gone (reloaded, navigated away, its window closed): so have its connections.
  void page_closed(const std::string& page) {
    close_all(take([&](const std::string&, const Open& open) { return open.page == page; }), [] {});
  }

 private:
  struct Open {
    std::string address;
    std::string page;
    std::shared_ptr<Connection> connection;
  };
  SqlSettings settings_;
  std::shared_ptr<WriteTurns> turns_ = std::make_shared<WriteTurns>(settings_.in_line);
  std::mutex mutex_;
  std::map<std::string, Open> connections_;  // by handle
  unsigned long long loads_ = 0;
  std::shared_ptr<Connection> ahead_;  // opened ahead, until the first load

  // Opens and keys the file on the connection's own thread, reading its schema so that the key
  // is derived there; a failure leaves it closed (its load then opens afresh).
  void open_ahead(const SqlSettings::OpenAhead& ahead) {
    ahead_ = std::make_shared<Connection>(turns_, ahead.file.string());
    ahead_->post([ahead, connection = ahead_](sqlite3*& db) {
      bool ready = !open_file(ahead.file, db);
      for (const auto& statement : ahead.keying) {
        ready = ready && sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
      }
      ready = ready && sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
      if (ready) {
        connection->opened(ahead.file);
      } else {
        close_database(db);
        db = nullptr;
      }
    });
  }
  static void log_ahead(const SqlSettings& settings, const std::string& what) {
    if (settings.log) settings.log(kInfo, "The database connection opened ahead was " + what + ": " + settings.open_ahead->file.string());
  }
  void log_ahead(const std::string& what) const { log_ahead(settings_, what); }

  static std::string not_open(const std::string& handle) { return "database is not open: " + handle; }
  static std::string another_page(const std::string& handle) { return "database " + handle + " belongs to another page"; }

  struct Statement {
    std::string query;
    Json values;
    bool select = false;
  };

  static Json values_of(const Args& args) {
    Json values = args.find("values") ? args.required("values") : Json::array();
    if (!values.is_array()) args.refuse("values", "expected a list, found " + values.dump());
    return values;
  }

  // One statement on the connection's thread, with the test build's fault switch before it
  // and a slow one logged after it.
  static Outcome step(const SqlSettings& settings, Connection& connection, sqlite3*& db, const Statement& statement,
                      const Responder* parts = nullptr) {
    if (auto kept = connection.settle(db, statement.query)) {
      log_ahead(settings, *kept ? "taken by the page" : "closed (the page keyed its connection otherwise)");
    }
    if (settings.before_statement) settings.before_statement(statement.query);
    if (begins_writing(statement.query)) connection.wait_turn(db);
    auto started = std::chrono::steady_clock::now();
    auto logged = [&] {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
      if (settings.log && ms.count() >= settings.slow_statement_ms) {
        settings.log(kWarn, "slow statement (" + std::to_string(ms.count()) + " ms): " + loggable_statement(statement.query));
      }
    };
    try {
      Outcome out = run_statements(connection, db, statement.query, statement.values, statement.select, parts);
      logged();
      return out;
    } catch (...) {
      logged();
      throw;
    }
  }

  static std::filesystem::path database_path(const std::string& address) {
    if (address.rfind(kPrefix, 0) != 0) throw std::invalid_argument("not a database address: " + address);
    std::filesystem::path path = address.substr(std::string(kPrefix).size());
    if (!path.is_absolute()) throw std::invalid_argument("the database path must be absolute: " + address);
    return path;
  }

  // The handle's connection; throws (the call's answer) when it is not open, or when another
  // page opened it: one page never reaches another's statements or transaction.
  std::shared_ptr<Connection> find(const std::string& handle, const std::string& page) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    if (it == connections_.end()) throw std::runtime_error(not_open(handle));
    if (it->second.page != page) throw std::runtime_error(another_page(handle));
    return it->second.connection;
  }

  bool opened_by_another(const std::string& handle, const std::string& page) {
    std::lock_guard lock(mutex_);
    auto it = connections_.find(handle);
    return it != connections_.end() && it->second.page != page;
  }

  template <typename Chosen>
  std::vector<std::shared_ptr<Connection>> take(Chosen chosen) {
    std::vector<std::shared_ptr<Connection>> taken;
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
      if (chosen(it->first, it->second)) {
        taken.push_back(it->second.connection);
        it = connections_.erase(it);
      } else {
        ++it;
      }
    }
    return taken;
  }

  // Connections asked to close whose close has not run yet.
  struct Closing {
    std::mutex mutex;
    std::condition_variable done;
    size_t count = 0;
  };
  std::shared_ptr<Closing> closing_ = std::make_shared<Closing>();

  // Each closes once the statements given to it have run; done follows the last.
  void close_all(std::vector<std::shared_ptr<Connection>> closing, std::function<void()> done) {
    if (closing.empty()) return done();
    {
      std::lock_guard lock(closing_->mutex);
      closing_->count += closing.size();
    }
    auto remaining = std::make_shared<std::atomic<size_t>>(closing.size());
    for (auto& connection : closing) {
      connection->close([remaining, done, pending = closing_] {
        if (--*remaining == 0) done();
        std::lock_guard lock(pending->mutex);
        if (--pending->count == 0) pending->done.notify_all();
      });
    }
  }
};

}  // namespace

Service sql_service(SqlSettings settings) {
  auto sql = std::make_shared<SqlService>(std::move(settings));
  Service s;
  s.name = "sql";
  s.commands["load"] = [sql](const Invocation& c, const Responder& r) { sql->load(c, r); };
  s.commands["execute"] = [sql](const Invocation& c, const Responder& r) { sql->run(c, r, false); };
  s.commands["select"] = [sql](const Invocation& c, const Responder& r) { sql->run(c, r, true); };
  s.commands["batch"] = [sql](const Invocation& c, const Responder& r) { sql->batch(c, r); };
  s.commands["close"] = [sql](const Invocation& c, const Responder& r) { sql->close(c, r); };
  s.page_closed = [sql](const std::string& page) { sql->page_closed(page); };
  return s;
}

}  // namespace fw::services
