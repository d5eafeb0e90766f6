#pragma once
// The logging service: every record of the shell, the services and the page goes
// through one Logger, which writes the ones at or above its level to standard output,
// to the log file and to the page (event "log://log").
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.hpp"
#include "events.hpp"
#include "file_system.hpp"

namespace fw {

// Ordered as the page numbers them (Trace 1 ... Error 5).
enum class LogLevel { Trace = 1, Debug = 2, Info = 3, Warn = 4, Error = 5 };

inline constexpr const char* kLogEvent = "log://log";
// Only a file this size or smaller is kept at start; a larger one is begun anew.
inline constexpr std::uintmax_t kLogFileLimit = 40000;

struct LogConfig {
  LogLevel level = LogLevel::Info;
  bool to_stdout = true;
  // The log folder target: <folder>/<file_name>; the file name defaults to the
  // product name followed by ".log".
  std::optional<std::filesystem::path> folder;
  std::string file_name;
  bool to_webview = true;
};

// "[2025-01-31][09:05:00][<target>][INFO] message", in UTC.
std::string format_log_line(std::chrono::system_clock::time_point when, std::string_view target, LogLevel level,
                            std::string_view message);

class Logger {
 public:
  // Creates the log folder and opens the file (the size rule applies here, once). When
  // the folder or file cannot be made, the records go to standard error instead and
  // problem() tells why. Its file calls go through files.
  Logger(LogConfig config, Emitter* emitter, base::FileSystem& files = base::real_file_system());
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  bool enabled(LogLevel level) const { return level >= config_.level; }
  void write(LogLevel level, std::string_view target, std::string_view message);

  // A value that must never reach a log (the database passphrase): written as
  // "[redacted]" wherever it appears in a record.
  void add_secret(std::string secret);

  const std::optional<std::filesystem::path>& file_path() const { return file_path_; }
  // Why the log file could not be kept, for the user; nullopt when it is.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  LogConfig config_;
  Emitter* emitter_;
  std::optional<std::filesystem::path> file_path_;
  std::optional<std::string> problem_;
  base::FileSystem& files_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  std::vector<std::string> secrets_;
  std::string redact(std::string_view message) const;
};

// The service behind "plugin:log|log": the page's records, under the same level. Its page
// script hands the page the logger's problem as window.__ostrelLogProblem.
Service log_service(std::shared_ptr<Logger> logger);

// The process-wide logger, for code that has no handle on it; records are dropped
// while none is installed.
void install_logger(std::shared_ptr<Logger> logger);
void log_record(LogLevel level, std::string_view target, std::string_view message);

}  // namespace fw
