/*
 * Starts the desktop program and wires its parts together. run builds the context on a separate
 * thread, settles which process owns the data folder, and only then builds the App, whose bridge
 * receives the services, the own commands and the authority check. The window loop calls setup_app
 * later, which makes the data folder and registers the update service. The App owns the context,
 * emitter, bridge and logger that handlers refer to, so it must outlive the loop. Failures before
 * the loop end the process through fatal.
 */
#include "app.hpp"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>

#include <glib.h>

#include "commands.hpp"
#include "file_system.hpp"
#include "keyed_db.hpp"
#include "leftovers.hpp"
#include "paths.hpp"
#include "window.hpp"
#if OSTREL_HAVE_ASSETS
#include "asset_store.hpp"
#endif
#include "services.hpp"
#include "single_instance.hpp"
#include "updater.hpp"

namespace shell {

namespace fs = std::filesystem;

namespace {

// The error text in build_context names this size as 8MiB, so the two must change together.
constexpr std::size_t kContextStack = 8 * 1024 * 1024;
// Thread names hold 15 characters.
constexpr const char* kContextThreadName = "gen-app-context";

// Shared by build_context and its thread without a lock: the thread alone writes it, and the
// creator reads it only after the join. It ends with either a context or a failure text.
struct ContextSlot {
  std::optional<ctx::AppContext> context;
  std::string failure;
};

// Exceptions are caught here because one leaving a thread's start function would terminate the
// process before the creator could report it.
void* context_thread_start(void* data) {
  auto* slot = static_cast<ContextSlot*>(data);
  try {
    slot->context.emplace(ctx::context_thread_main());
  } catch (const std::exception& e) {
    slot->failure = e.what();
  } catch (...) {
    slot->failure = "unknown failure";
  }
  return nullptr;
}

// _Exit runs no destructors or exit handlers and need not flush streams, hence the explicit flush
// before it.
[[noreturn]] void fatal(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

void log_info(App& app, const std::string& message) { app.logger->write(fw::LogLevel::Info, kLogTarget, message); }

fw::LogConfig log_config(const std::string& product_name) {
  fw::LogConfig log;
  log.level = fw::LogLevel::Info;
  log.folder = base::app_local_data_dir() / "logs";
  log.file_name = product_name + ".log";
  return log;
}

// A data folder on a read-only file system can keep nothing, not even the lock that keeps one
// program per folder; no window could do more than say so. The program ends here, saying what
// happened and what to do on standard error and in the log (which lives in another folder).
[[noreturn]] void fatal_read_only_folder(const std::string& product_name, const fs::path& folder) {
  const std::string line = "The data folder " + folder.string() + " is read-only. Make the folder writable (or start " +
                           product_name + " on a writable disk), then try again.";
  fw::Logger(log_config(product_name), nullptr).write(fw::LogLevel::Error, kLogTarget, line);
  fatal(line);
}

constexpr const char* kUpdaterPrefix = "plugin:updater|";

// The update service from the context's updater settings. When it cannot be registered
// the program runs on, and its commands answer that they are not available.
void register_updater(App& app) {
  namespace svc = fw::services;
  // A missing "updater" section, endpoints or pubkey makes at() throw and leads to the catch
  // below, while a missing transport flag simply counts as false.
  try {
    const fw::Json& config = app.context.config.plugins.at("updater");
    svc::UpdaterSettings settings;
    settings.endpoints = config.at("endpoints").get<std::vector<std::string>>();
    settings.pubkey = config.at("pubkey").get<std::string>();
    settings.insecure_transport = config.value("dangerousInsecureTransportProtocol", false);
    settings.current_version = app.context.package.version.text();
    settings.product_name = app.context.config.product_name;
    settings.file_prefix = kTemporaryPrefix;
    settings.emitter = &app.emitter;
    settings.log = [](int level, const std::string& message) {
      fw::log_record(static_cast<fw::LogLevel>(level), kLogTarget, message);
    };
    app.bridge.add_service(svc::updater_service(svc::updater_test_settings(std::move(settings))));
  } catch (const std::exception& e) {
    app.logger->write(fw::LogLevel::Warn, kLogTarget, std::string("The update service is not available: ") + e.what());
    std::vector<std::string> commands;
    for (const auto& [name, grants] : app.context.authority.table().granted_commands) {
      // rfind with position 0 can match only at the start, so this is a prefix test: a name with
      // the prefix further in is not taken.
      if (name.rfind(kUpdaterPrefix, 0) == 0) commands.push_back(name);
    }
    for (auto& service : svc::unavailable_services(commands)) app.bridge.add_service(std::move(service));
  }
}

// The live database, opened and keyed on its own thread while the window and the page start;
// the page's first load of it takes that connection. Nothing when it is not there yet: on a
// first start the page copies the seed first.
std::optional<fw::services::SqlSettings::OpenAhead> database_ahead(const std::string& passphrase) {
  fs::path live = base::app_data_dir() / kDatabaseFile;
  std::error_code ec;
  // With no data directory, live is just the bare file name and its parent is empty, so a file of
  // that name in the working directory is not opened by mistake. The error_code form makes a
  // failed lookup count as absent instead of throwing.
  if (passphrase.empty() || live.parent_path().empty() || !fs::is_regular_file(live, ec)) return std::nullopt;
  // The key must come first and the compatibility setting before any read, since SQLCipher derives
  // the key at the first access.
  return fw::services::SqlSettings::OpenAhead{live, {base::key_statement(passphrase), "PRAGMA cipher_compatibility = 3;"}};
}

void add_services(App& app, const std::string& passphrase, bool open_database_ahead) {
  namespace svc = fw::services;
  const auto& authority = app.context.authority;
  const auto folders = svc::BaseFolders::from_environment(app.context.config.identifier);
  auto fs_patterns = authority.fs_scope();
  // Leaving requireLiteralLeadingDot out of the settings counts as true.
  bool literal_dot = app.context.config.plugins["fs"].value("requireLiteralLeadingDot", true);
  // The file and dialog services share this one scope object.
  auto file_scope = std::make_shared<fw::FileScope>(fs_patterns.allow, fs_patterns.deny, folders.scope_variables(),
                                                    literal_dot);
  auto opener_patterns = authority.opener_scope();
  svc::ServiceLog service_log = [](int level, const std::string& message) {
    fw::log_record(static_cast<fw::LogLevel>(level), kLogTarget, message);
  };
  // The order of start-up: logging first, so every later service can log.
  app.bridge.add_service(fw::log_service(app.logger));
  app.bridge.add_service(svc::process_service());
  app.bridge.add_service(svc::fs_service(file_scope));
  app.bridge.add_service(svc::dialog_service(fw::gtk_window_backend(), file_scope));
  svc::SqlSettings sql_settings;
  sql_settings.log = service_log;
  // Without this the optional stays empty and the database is opened only when the page loads it.
  if (open_database_ahead) sql_settings.open_ahead = database_ahead(passphrase);
  app.bridge.add_service(svc::sql_service(svc::sql_test_settings(std::move(sql_settings))));
  app.bridge.add_service(svc::opener_service(fw::UrlScope(opener_patterns.allow, opener_patterns.deny)));
  app.bridge.add_service(svc::store_service(folders));
  // The framework's own services.
  const auto& config = app.context.config;
  app.bridge.add_service(svc::path_service(folders));
  app.bridge.add_service(svc::app_service({config.product_name, app.context.package.version.text(),
                                           config.identifier, OSTREL_FRAMEWORK_VERSION}));
  app.bridge.add_service(svc::event_service(app.emitter));
  app.bridge.add_service(svc::window_service(fw::gtk_window_backend(), app.emitter));
  // Granted commands of services this program does not offer answer that they are
  // not available, rather than that they are unknown.
  std::vector<std::string> missing;
  // The update service comes later, from the setup step.
  for (const auto& [name, grants] : authority.table().granted_commands) {
    if (!app.bridge.has_command(name) && name.rfind(kUpdaterPrefix, 0) != 0) missing.push_back(name);
  }
  for (auto& service : svc::unavailable_services(missing)) app.bridge.add_service(std::move(service));
}
}  // namespace

// Runs the context's creation on a thread with its own stack size and waits for it, so callers see
// a plain blocking call. Failure ends the process; a returned context is always complete.
ctx::AppContext build_context() {
  ContextSlot slot;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, context_thread_start, &slot);
  pthread_attr_destroy(&attr);
  // Pthread calls return the error number instead of setting errno, so rc is what strerror needs.
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_setname_np(thread, kContextThreadName);
  // The slot lives on this stack frame, so the thread must be joined before the slot is read or
  // the function returns.
  pthread_join(thread, nullptr);
  if (!slot.context) {
    fatal("the generated application context failed during its creation: " + slot.failure);
  }
  return std::move(*slot.context);
}

// The App is placed on the heap before anything takes the address of its members, so those
// addresses stay valid when the returned pointer is moved.
std::unique_ptr<App> build_app(ctx::AppContext context, const std::string& own_origin, bool open_database_ahead) {
  auto app = std::make_unique<App>(std::move(context));
  app->logger = std::make_shared<fw::Logger>(log_config(app->context.config.product_name), &app->emitter);
  std::string passphrase = take_passphrase();
  // The logger learns the passphrase before it is installed and before any service that could log
  // is added.
  app->logger->add_secret(passphrase);
  fw::install_logger(app->logger);

  add_services(*app, passphrase, open_database_ahead);
  app->bridge.set_own_commands(dispatch_command);
  app->bridge.set_trusted_origin(own_origin);
  const ctx::CommandAuthority* authority = &app->context.authority;
  // The check holds a pointer into the App's context but its own copy of the origin, so it is
  // valid only while the App lives.
  app->bridge.set_authority(
      [authority, own_origin](const fw::Invocation& call) { return authority->check(call, own_origin); });
  return app;
}

// Called from the window loop's setup step. Returns nothing on success and otherwise the text of
// the problem; in that case the update service is not registered.
std::optional<std::string> setup_app(App& app) {
  fs::path folder = base::app_data_dir();
  if (folder.empty()) return "cannot resolve the application data directory";
  const int made = base::real_file_system().make_folders(folder);
  // errno is captured at once, before another call can overwrite it.
  const std::error_code ec = made == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
  if (ec || !fs::is_directory(folder)) {
    return "cannot create the application data directory " + folder.string() + ": " +
           (ec ? ec.message() : "not a directory");
  }
  if (app.logger->enabled(fw::LogLevel::Info)) log_info(app, "Application data directory ready: " + folder.string());
  register_updater(app);
  return std::nullopt;
}

// The files were removed before a logger existed, so the list is kept in use and written to the
// log once the App is built.
void log_removed_leftovers(App& app, const FolderUse& use) {
  for (const auto& file : use.removed) log_info(app, "Removed the leftover temporary file " + file.string());
}

// The handler outlives this call, so it captures the origin by value.
fw::AssetHandler page_assets(const std::string& origin) {
#if OSTREL_HAVE_ASSETS
  return [origin](std::string_view request) {
    ctx::AssetResponse answer = ctx::serve_asset(request, origin);
    return fw::AssetResponse{answer.status, std::move(answer.content_type), std::move(answer.headers),
                             std::move(answer.body)};
  };
#else
  return [origin](std::string_view) {
    return fw::AssetResponse{200,
                             "text/html",
                             {{"Access-Control-Allow-Origin", origin}, {"Content-Type", "text/html"}},
                             "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Quarvel</title></head>"
                             "<body><h1>Quarvel</h1><p>The page is not part of this build.</p></body></html>"};
  };
#endif
}

// The order is the point here: context, folder ownership, leftovers, App, window loop. Later steps
// rely on the data folder belonging to this process.
int run() {
  fw::note_start_step("main");
  fw::choose_page_painting();
  ctx::AppContext context = build_context();
  // One program per data folder, decided before anything opens the database.
  const fs::path folder = base::app_data_dir();
  if (!folder.empty() && base::on_read_only_file_system(folder)) fatal_read_only_folder(context.config.product_name, folder);
  // Declared before app, so it is destroyed after it and the folder stays locked while the App
  // shuts down. It stays empty when there is no data directory; start-up then goes on and
  // setup_app reports the problem.
  std::optional<InstanceLock> lock;
  try {
    if (!folder.empty()) lock = lock_data_folder(folder);
  } catch (const std::exception& e) {
    fatal(std::string("error while running application: ") + e.what());
  }
  // A known folder without a lock means another process holds it. This start asks that one to show
  // its window and ends with 0, since a second start is not an error.
  if (!folder.empty() && !lock) {
    bool presented = ask_first_to_present(folder);
    std::fprintf(stderr, "%s is already running on %s%s\n", context.config.product_name.c_str(), folder.c_str(),
                 presented ? "; its window was brought forward." : ".");
    return 0;
  }
  if (lock) listen_for_later_starts(folder);
  FolderUse use;
  // Reached with a known folder only while holding its lock, so another running instance's
  // temporary files are not mistaken for leftovers.
  if (!folder.empty()) use = use_data_folder(folder);
  std::unique_ptr<App> app;
  try {
    // The context is moved into the App here; from now on its settings are read through
    // app->context. The database is opened ahead only when the lock is held.
    app = build_app(std::move(context), kAppOrigin, lock.has_value());
  } catch (const std::exception& e) {
    fatal(std::string("error while running application: ") + e.what());
  }
  log_removed_leftovers(*app, use);
  fw::note_start_step("services ready");
  fw::DesktopOptions options;
  options.scheme = kAppScheme;
  options.windows = app->context.config.windows;
  options.website_data_dir = base::app_data_dir() / "webview";
  options.website_cache_dir = fs::path(g_get_user_cache_dir()) / app->context.config.identifier / "webview";
  options.assets = page_assets(kAppOrigin);
  // The page's own loading text, shown natively until the page stands (see index.html).
  options.loading_text = "Please wait...";
#if OSTREL_HAVE_ASSETS
  auto icon = ctx::window_icon_rgba();
  options.icon_rgba.assign(icon.begin(), icon.end());
  options.icon_size = ctx::kWindowIconSize;
#endif
  // The raw pointer stays valid because app is released only when run returns, after the loop has
  // ended.
  App* raw = app.get();
  options.setup = [raw] { return setup_app(*raw); };
  int code = fw::run_desktop(options, app->bridge, app->emitter);
  // Runs after the loop has returned but while the App still exists.
  close_commands();
  return code;
}

int desktop_main() { return run(); }

}  // namespace shell
