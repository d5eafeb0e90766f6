#pragma once
// Start-up of the program: the context built on its own thread, the services in their
// order, the own commands, the setup step; shared by the desktop window and the page host.
#include <memory>
#include <optional>
#include <string>

#include "app_context.hpp"
#include "bridge.hpp"
#include "events.hpp"
#include "leftovers.hpp"
#include "log.hpp"
#include "page_assets.hpp"

namespace shell {

// The page's scheme and origin. Browser storage belongs to this origin: it must stay the
// same across versions.
inline constexpr const char* kAppScheme = "quarvel";
inline constexpr const char* kAppOrigin = "quarvel://localhost";
// The start of the names of the program's temporary folders and files.
inline constexpr const char* kTemporaryPrefix = "quarvel";
// The live database in the data folder (the page names it too).
inline constexpr const char* kDatabaseFile = "ostrel.db";

// The target of the shell's own log records.
inline constexpr const char* kLogTarget = "ostreldesk_lib";

struct App {
  explicit App(ctx::AppContext c) : context(std::move(c)) {}
  ctx::AppContext context;
  fw::Emitter emitter;
  fw::Bridge bridge;
  std::shared_ptr<fw::Logger> logger;
};

// Runs the context thread (8 MiB stack, fixed name) and waits for it. A thread that
// cannot start or a build that fails prints one line on standard error and exits 101.
ctx::AppContext build_context();

// Builds the application for a transport whose page has own_origin: the logger, the
// services in their order and the own commands, all behind the permission table.
// Throws std::runtime_error when a service cannot start (the log folder, say). With
// open_database_ahead (the program holding its data folder's lock) the live database is
// opened and keyed at once, for the page's first load of it.
std::unique_ptr<App> build_app(ctx::AppContext context, const std::string& own_origin,
                               bool open_database_ahead = false);

// The setup step: prepares the application-data folder, logs it, registers the update
// service. An error text stops start-up.
std::optional<std::string> setup_app(App& app);

// One Info line for each leftover temporary file the start removed.
void log_removed_leftovers(App& app, const FolderUse& use);

// The page's files for a transport on this origin.
fw::AssetHandler page_assets(const std::string& origin);

// The desktop program; returns its exit code.
int run();
int desktop_main();

}  // namespace shell
