/*
 * Formats log records, hides registered secrets in their messages and sends each line to standard
 * output, the log file or standard error, and the page. Records arrive through log_record, which
 * uses the installed process-wide logger, or through the page's log command, which checks them
 * before any is written; both end in Logger::write. The constructor settles once whether a file is
 * kept, and write follows that result through fd_ and problem_. One mutex per logger guards its
 * output and secrets, and a separate global one guards only the installed pointer.
 */
#include "log.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>
#include <variant>

#include "atomic_file.hpp"

namespace fw {

namespace fs = std::filesystem;

namespace {

const char* level_name(LogLevel level) {
  switch (level) {
    case LogLevel::Trace: return "TRACE";
    case LogLevel::Debug: return "DEBUG";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warn: return "WARN";
    case LogLevel::Error: return "ERROR";
  }
  return "INFO";
}

int open_log_file(base::FileSystem& files, const fs::path& path) {
  struct stat st {};
  // Only a regular file is ever removed for its size. A file of exactly 40000 bytes is kept and
  // appended to, one of 40001 is removed and created afresh by the open below; a missing file
  // fails the status call and is simply created.
  if (files.status_at(AT_FDCWD, path, st, 0) == 0 && S_ISREG(st.st_mode) &&
      static_cast<std::uintmax_t>(st.st_size) > kLogFileLimit) {
    files.remove_at(AT_FDCWD, path);
  }
  int fd = files.open(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (fd < 0) throw std::runtime_error("cannot open log file " + path.string() + ": " + std::strerror(errno));
  files.change_mode(fd, 0600);  // an older file may have been made with wider rights
  return fd;
}

// Line breaks written as \n and \r: a continuation can never pass for an entry of its own.
void append_on_one_line(std::string& line, std::string_view text) {
  for (char c : text) {
    if (c == '\n') line += "\\n";
    else if (c == '\r') line += "\\r";
    else line += c;
  }
}

std::mutex global_mutex;
std::shared_ptr<Logger> global_logger;

}  // namespace

std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view target, LogLevel level,
                            std::string_view message) {
  // The stamp takes whole seconds in UTC and is always 22 characters for a four-digit year, which
  // fits the buffer. The target and message are escaped, so the finished line holds no line break;
  // write adds the only one.
  std::time_t t = std::chrono::system_clock::to_time_t(when);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "[%Y-%m-%d][%H:%M:%S]", &utc);
  std::string line = stamp;
  line += '[';
  append_on_one_line(line, target);
  line += "][";
  line += level_name(level);
  line += "] ";
  append_on_one_line(line, message);
  return line;
}

Logger::Logger(LogConfig config, Emitter* emitter, base::FileSystem& files)
    : config_(std::move(config)), emitter_(emitter), files_(files) {
  // Without a folder both fd_ and problem_ stay unset, so write uses neither a file nor standard
  // error.
  if (!config_.folder) return;
  // A log that cannot be kept must not keep the program from starting: its records go to
  // standard error instead, and the reason is told once there and to the page.
  try {
    if (files_.make_folders(*config_.folder) != 0) {
      throw fs::filesystem_error("cannot make the folder", *config_.folder, std::error_code(errno, std::generic_category()));
    }
    fd_ = open_log_file(files_, *config_.folder / config_.file_name);
    // Set only after the open succeeded: write dereferences file_path_ whenever fd_ is open.
    file_path_ = *config_.folder / config_.file_name;
  } catch (const std::exception& e) {
    // A filesystem_error's what() would repeat the path already named in the sentence, so only its
    // code's message is taken; other errors, such as the one from open_log_file, give their whole
    // text.
    auto* failure = dynamic_cast<const fs::filesystem_error*>(&e);
    const std::string cause = failure ? failure->code().message() : e.what();
    problem_ = "The log folder " + config_.folder->string() + " cannot be used (" + cause +
               "); this run logs to standard error only.";
    std::fprintf(stderr, "%s\n", problem_->c_str());
    std::fflush(stderr);
  }
}

Logger::~Logger() {
  if (fd_ >= 0) files_.close(fd_);
}

void Logger::add_secret(std::string secret) {
  // An empty secret would be found at every position, and the loop in redact would never end.
  if (secret.empty()) return;
  std::lock_guard lock(mutex_);
  secrets_.push_back(std::move(secret));
}

// Reads secrets_ without locking, so the caller must hold mutex_, as write does; locking here
// again would deadlock.
std::string Logger::redact(std::string_view message) const {
  std::string text(message);
  for (const auto& secret : secrets_) {
    for (auto pos = text.find(secret); pos != std::string::npos; pos = text.find(secret, pos)) {
      text.replace(pos, secret.size(), "[redacted]");
    }
  }
  return text;
}

void Logger::write(LogLevel level, std::string_view target, std::string_view message) {
  if (!enabled(level)) return;
  std::string line;
  {
    std::lock_guard lock(mutex_);
    // Redaction runs on the raw message, before line breaks are escaped; the other way round, a
    // secret containing a line break would no longer match. Taking the time under the lock keeps
    // the stamps in the order the lines are written.
    line = format_log_line(std::chrono::system_clock::now(), target, level, redact(message));
    if (config_.to_stdout) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    }
    if (fd_ >= 0) {
      // A line that cannot be written is lost; the program goes on.
      try {
        base::write_all(files_, fd_, line + "\n", *file_path_);
      } catch (const base::FileError&) {
      }
    } else if (problem_) {
      std::fprintf(stderr, "%s\n", line.c_str());
      std::fflush(stderr);
    }
  }
  // Emitted after the lock is released, so a record logged in the course of emitting does not
  // block on mutex_. The page gets the same redacted line as the other outputs.
  if (config_.to_webview && emitter_) {
    emitter_->emit(kLogEvent, Json{{"message", line}, {"level", static_cast<int>(level)}});
  }
}

namespace {
// The page names levels by number (Trace 1 ... Error 5); a name is taken as well.
std::optional<LogLevel> page_level(const Json& value) {
  if (value.is_number_integer()) {
    auto n = value.get<long long>();
    // Checked before the cast, so 0 or 6 is refused instead of becoming a LogLevel that has no
    // name.
    if (n >= 1 && n <= 5) return static_cast<LogLevel>(n);
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    for (int n = 1; n <= 5; ++n) {
      auto level = static_cast<LogLevel>(n);
      // Case is ignored but the whole name must match: "warn" gives Warn, "warning" gives nothing.
      if (strcasecmp(s.c_str(), level_name(level)) == 0) return level;
    }
  }
  return std::nullopt;
}

struct PageRecord {
  LogLevel level;
  std::string target;
  std::string message;
};

// One record of the page: { level, message, location? }; the error text when it is not one.
std::variant<PageRecord, std::string> page_record(const Json& args) {
  // A value that is not an object leaves level empty and returns at the next check, so the lookups
  // further down only ever see an object.
  auto level = args.is_object() && args.contains("level") ? page_level(args["level"]) : std::nullopt;
  if (!level) return std::string("invalid log level");
  if (!args.contains("message") || !args["message"].is_string()) return std::string("invalid log message");
  std::string target = "webview";
  // A location of "app.js:12" makes the target "webview:app.js:12"; one that is missing or not a
  // string is ignored and the record is still taken.
  if (args.contains("location") && args["location"].is_string()) target += ":" + args["location"].get<std::string>();
  return PageRecord{*level, std::move(target), args["message"].get<std::string>()};
}
}  // namespace

// One record, or a burst of them as { records: [...] } in one call, written in their order;
// a burst with any unreadable record writes none of it.
Service log_service(std::shared_ptr<Logger> logger) {
  Service service;
  service.name = "log";
  service.commands["log"] = [logger](const Invocation& call, const Responder& responder) {
    const Json& args = call.args;
    // Gathered in full before the first write, since a refusal halfway through could not take back
    // lines already logged. An empty burst resolves without writing anything.
    std::vector<PageRecord> records;
    if (args.is_object() && args.contains("records")) {
      if (!args["records"].is_array()) return responder.reject("invalid log records");
      for (const Json& one : args["records"]) {
        auto record = page_record(one);
        if (auto* error = std::get_if<std::string>(&record)) return responder.reject(*error);
        records.push_back(std::move(std::get<PageRecord>(record)));
      }
    } else {
      auto record = page_record(args);
      if (auto* error = std::get_if<std::string>(&record)) return responder.reject(*error);
      records.push_back(std::move(std::get<PageRecord>(record)));
    }
    for (const auto& record : records) logger->write(record.level, record.target, record.message);
    responder.resolve(nullptr);
  };
  if (const auto& problem = logger->problem()) {
    // The problem text holds a folder path, which may contain bytes that are not valid UTF-8: they
    // are replaced instead of making dump throw, and other non-ASCII characters are escaped, so
    // the script stays plain ASCII.
    service.page_script = "window.__ostrelLogProblem = " + Json(*problem).dump(-1, ' ', true, Json::error_handler_t::replace) + ";";
  }
  return service;
}

void install_logger(std::shared_ptr<Logger> logger) {
  std::lock_guard lock(global_mutex);
  global_logger = std::move(logger);
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  std::shared_ptr<Logger> logger;
  {
    // Only the pointer is copied under the global lock. The copy keeps the logger alive if another
    // is installed meanwhile, and slow output does not hold up other callers here.
    std::lock_guard lock(global_mutex);
    logger = global_logger;
  }
  if (logger) logger->write(level, target, message);
}

}  // namespace fw
