/*
 * Answers the program's own commands by name. dispatch_command hands PDF and database file work to
 * a worker pool, where the task answers through its copy of the responder, and handles the short
 * commands on the calling thread before it returns. Standard exceptions on either path become
 * rejections, so the page gets their text. The passphrase is shared state behind one mutex:
 * take_passphrase fills it and wipes the environment, and get_db_key then serves the stored copy
 * to the page and to the database tasks.
 */
#include "commands.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include <sys/random.h>

#include "command_args.hpp"
#include "paths.hpp"
#include "database_files.hpp"
#include "leftovers.hpp"
#include "secure_config.hpp"
#include "settings.hpp"
#include "worker_pool.hpp"
#if OSTREL_HAVE_PDF
#include "pdf_commands.hpp"
#endif

namespace shell {

namespace {

constexpr const char* kPassphraseEnv = "OSTREL_DB_PASSPHRASE";

// Guards the two values below, which pool threads read through get_db_key. At most one of them is
// set by a single take_passphrase: the passphrase, or the error text explaining its absence.
std::mutex passphrase_mutex;
std::optional<std::string> passphrase;
std::optional<std::string> passphrase_error;

// The asynchronous runtime of the PDF commands: each request holds one worker for its
// whole run, so several can print at once.
fw::WorkerPool& runtime() {
  // Created on first use. hardware_concurrency may return 0 when the count is unknown, so 4 is the
  // floor: 0 gives 4 workers, 16 gives 16. Backups and restores share these workers with the PDFs.
  static fw::WorkerPool pool(std::max(4u, std::thread::hardware_concurrency()));
  return pool;
}

struct Outcome {
  bool ok;
  std::string text;
};

}  // namespace

void close_commands() {
#if OSTREL_HAVE_PDF
  pdf::close_kept_browser();
#endif
}

namespace {

Outcome run_pdf_command(const fw::Invocation& call) {
#if OSTREL_HAVE_PDF
  // dispatch_command lets just two names through to here, so anything other than createpdf is
  // createpdftemplate.
  auto outcome = call.command == "createpdf" ? pdf::create_pdf(call) : pdf::create_pdf_template(call);
  return {outcome.ok, outcome.text};
#else
  return {false, "PDF creation is not available in this build"};
#endif
}

// The file work of a backup or restore, off the main thread; the page holds its statement
// queue until the answer comes.
void run_database_file_command(const fw::Invocation& call, const fw::Responder& responder) {
  ArgumentDecoder args(call);
  bool backup = call.command == "backup_database";
  // Read before the task is queued: a missing path throws on the calling thread, where
  // dispatch_command turns it into a rejection.
  std::string path = args.required_string(backup ? "destination" : "source");
  // The task may start after the caller has returned, so it holds its own copies of the path and
  // the responder and no reference to the call.
  runtime().submit([backup, path, responder] {
    try {
      const auto live = base::default_database_path();
      if (backup) {
        // Declared before the copy starts, so it stays in scope until backup_database has returned
        // or thrown.
        BackupUnderWay record(live.parent_path(), path);
        backup_database(live, path, get_db_key());
      } else {
        // The seed beside the program holds this version's schema.
        restore_database(live, path, get_db_key(), base::program_dir() / "resources" / live.filename());
      }
      responder.resolve(nullptr);
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
  });
}

void answer_at_once(const fw::Invocation& call, const fw::Responder& responder) {
  try {
    ArgumentDecoder args(call);
    if (call.command == "greet") return responder.resolve(greet(args.required_string("name")));
    if (call.command == "get_db_key") return responder.resolve(get_db_key());
    if (call.command == "session_secret") return responder.resolve(session_secret());
    if (call.command == "get_secure_config") {
      std::string key = args.required_string("key");
      if (auto value = lookup_config_key(key)) return responder.resolve(*value);
      return responder.reject("Config key '" + key + "' not found");
    }
    // set_secure_config
    std::string key = args.required_string("key");
    std::string value = args.required_string("value");
    if (auto error = update_config_key(key, std::move(value))) return responder.reject(*error);
    responder.resolve(nullptr);
  } catch (const std::exception& e) {
    responder.reject(e.what());
  }
}

}  // namespace

bool dispatch_command(const fw::Invocation& call, const fw::Responder& responder) {
  const std::string& name = call.command;
  if (name == "createpdf" || name == "createpdftemplate") {
    // Both are captured by value, because the references end with this function while the PDF may
    // still be printing. An exception inside the task has to be caught there, since the caller's
    // frame is gone by then.
    runtime().submit([call, responder] {
      Outcome outcome{false, ""};
      try {
        outcome = run_pdf_command(call);
      } catch (const std::exception& e) {
        outcome = {false, e.what()};
      }
      if (outcome.ok) {
        responder.resolve(outcome.text);
      } else {
        responder.reject(outcome.text);
      }
    });
    return true;
  }
  if (name == "backup_database" || name == "restore_database") {
    try {
      run_database_file_command(call, responder);
    } catch (const std::exception& e) {
      responder.reject(e.what());
    }
    return true;
  }
  if (name == "greet" || name == "get_db_key" || name == "session_secret" || name == "get_secure_config" ||
      name == "set_secure_config") {
    answer_at_once(call, responder);
    return true;
  }
  return false;
}

std::string greet(const std::string& name) { return "Hello, " + name + "! You've been greeted from C++!"; }

std::string session_secret() {
  // The initialiser runs once even when threads call together. If it throws, the static stays
  // unset and the next call tries again.
  static const std::string secret = [] {
    unsigned char bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
      // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
      // goes on from the filled part until all 32 are there. They become 64 hex digits: byte 0x3f
      // gives "3f".
      ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) throw std::runtime_error(std::string("no random bytes for the session: ") + std::strerror(errno));
      filled += static_cast<std::size_t>(got);
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
      text += digits[byte >> 4];
      text += digits[byte & 15];
    }
    return text;
  }();
  return secret;
}

std::string take_passphrase() {
  std::lock_guard lock(passphrase_mutex);
  try {
    // The setting must be read before the wipe below. A failure is kept as text rather than
    // thrown, so start-up can go on and get_db_key reports it when the key is asked for.
    passphrase = base::db_passphrase();
  } catch (const base::SettingError& e) {
    passphrase_error = e.what();
  }
  // unsetenv only drops the pointer: the bytes stay in the initial environment block,
  // which /proc/<pid>/environ shows, so they are overwritten first.
  if (char* value = std::getenv(kPassphraseEnv)) explicit_bzero(value, std::strlen(value));
  ::unsetenv(kPassphraseEnv);
  return passphrase.value_or("");
}

std::string get_db_key() {
  std::lock_guard lock(passphrase_mutex);
  if (passphrase) return *passphrase;
  // After take_passphrase the environment no longer tells why the setting failed, so the stored
  // text is thrown again. The direct read below serves calls made before take_passphrase has run.
  if (passphrase_error) throw base::SettingError(*passphrase_error);
  return base::db_passphrase();
}

}  // namespace shell
