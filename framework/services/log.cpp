#include "log.hpp"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <stdexcept>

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

std::FILE* open_log_file(const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (!ec && size > kLogFileLimit) fs::remove(path, ec);
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot open log file " + path.string() + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);  // an older file may have been made with wider rights
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) {
    ::close(fd);
    throw std::runtime_error("cannot open log file " + path.string());
  }
  return f;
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

Logger::Logger(LogConfig config, Emitter* emitter) : config_(std::move(config)), emitter_(emitter) {
  if (config_.folder) {
    fs::create_directories(*config_.folder);
    file_path_ = *config_.folder / config_.file_name;
    file_ = open_log_file(*file_path_);
  }
}

Logger::~Logger() {
  if (file_) std::fclose(file_);
}

void Logger::add_secret(std::string secret) {
  if (secret.empty()) return;
  std::lock_guard lock(mutex_);
  secrets_.push_back(std::move(secret));
}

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
    line = format_log_line(std::chrono::system_clock::now(), target, level, redact(message));
    if (config_.to_stdout) {
      std::fprintf(stdout, "%s\n", line.c_str());
      std::fflush(stdout);
    }
    if (file_) {
      std::fprintf(file_, "%s\n", line.c_str());
      std::fflush(file_);
    }
  }
  if (config_.to_webview && emitter_) {
    emitter_->emit(kLogEvent, Json{{"message", line}, {"level", static_cast<int>(level)}});
  }
}

namespace {
// The page names levels by number (Trace 1 ... Error 5); a name is taken as well.
std::optional<LogLevel> page_level(const Json& value) {
  if (value.is_number_integer()) {
    auto n = value.get<long long>();
    if (n >= 1 && n <= 5) return static_cast<LogLevel>(n);
    return std::nullopt;
  }
  if (value.is_string()) {
    const std::string s = value.get<std::string>();
    for (int n = 1; n <= 5; ++n) {
      auto level = static_cast<LogLevel>(n);
      if (strcasecmp(s.c_str(), level_name(level)) == 0) return level;
    }
  }
  return std::nullopt;
}

// Writes one line the page sent; the error text when it is not one.
std::string write_page_line(Logger& logger, const Json& line) {
  auto level = line.is_object() && line.contains("level") ? page_level(line["level"]) : std::nullopt;
  if (!level) return "invalid log level";
  if (!line.contains("message") || !line["message"].is_string()) return "invalid log message";
  std::string target = "webview";
  if (line.contains("location") && line["location"].is_string()) target += ":" + line["location"].get<std::string>();
  logger.write(*level, target, line["message"].get<std::string>());
  return "";
}
}  // namespace

Service log_service(std::shared_ptr<Logger> logger) {
  Service service;
  service.name = "log";
  // One line ({level, message, location?}), or a burst of them as {lines: [...]} in one call.
  // Every well-formed line of a burst is written; the first bad one is the answer's error.
  service.commands["log"] = [logger](const Invocation& call, const Responder& responder) {
    const Json& args = call.args;
    if (!args.is_object() || !args.contains("lines")) {
      std::string error = write_page_line(*logger, args);
      return error.empty() ? responder.resolve(nullptr) : responder.reject(error);
    }
    if (!args["lines"].is_array()) return responder.reject("invalid log lines");
    std::string first_error;
    for (const Json& line : args["lines"]) {
      std::string error = write_page_line(*logger, line);
      if (first_error.empty()) first_error = std::move(error);
    }
    return first_error.empty() ? responder.resolve(nullptr) : responder.reject(first_error);
  };
  return service;
}

void install_logger(std::shared_ptr<Logger> logger) {
  std::lock_guard lock(global_mutex);
  global_logger = std::move(logger);
}

void log_record(LogLevel level, std::string_view target, std::string_view message) {
  std::shared_ptr<Logger> logger;
  {
    std::lock_guard lock(global_mutex);
    logger = global_logger;
  }
  if (logger) logger->write(level, target, message);
}

}  // namespace fw
