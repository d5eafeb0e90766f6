#pragma once
// The platform services the page calls, one factory each. `run` registers what these
// return on the Bridge; every command answers exactly once, with a value or an error
// text. Arguments are the named arguments the page sends (listed per command).
//
// The windowing system is touched only on the main thread: commands that need a window
// or a dialog hop there themselves, so they may be called from any thread. They reach it
// through a WindowBackend (fw::gtk_window_backend() in the program), which must outlive
// the service.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge.hpp"
#include "events.hpp"
#include "scope.hpp"
#include "window_backend.hpp"

namespace fw::services {

// The base folders, resolved from the environment:
//   app_data  $XDG_DATA_HOME (else ~/.local/share) joined with the program's identifier
//   app_local_data  $XDG_STATE_HOME (else ~/.local/state) joined with it; its "logs"
//             folder is the log folder
//   resource  the program's folder + "/resources"
//   document, desktop, download  the XDG user folders (g_get_user_special_dir);
//             download falls back to the working folder, the others stay empty
//   temp      g_get_tmp_dir()
struct BaseFolders {
  std::filesystem::path app_data, app_local_data, resource, document, desktop, download, temp;

  static BaseFolders from_environment(const std::string& identifier);
  // "$APPDATA", "$RESOURCE", "$DOCUMENT", "$DESKTOP" for the file scope's patterns.
  std::map<std::string, std::filesystem::path> scope_variables() const;
};

// A base folder as the page names it (the `directory` of path|resolve_directory):
// "appData", "appLocalData", "appLog", "resource", "document", "desktop", "download",
// "temp". Throws with a clear text for any other name, or for a folder that cannot be
// resolved (no Documents folder configured, say).
std::filesystem::path base_folder(const BaseFolders& folders, const std::string& name);

// Records of the services go here (level as fw::LogLevel numbers it); empty drops them.
using ServiceLog = std::function<void(int level, const std::string& message)>;

// "sql": one connection per load, each with its own worker thread, so the statements of
// one handle run in order and off the main thread. A connection belongs to the page
// (CallSource::page) that loaded it and closes when that page goes.
//   load    {db: "sqlite:/abs/path"}        -> a fresh handle ("<address>#<n>") that later
//           calls name; a new, unkeyed connection every time (but see OpenAhead), other handles untouched.
//           The file must exist.
//   execute {db: handle, query, values: [...]} -> [rowsAffected, lastInsertId]
//   select  {db: handle, query, values: [...]} -> [{column: value, ...}, ...]; the later
//           column wins a duplicate name. INTEGER -> number, REAL -> number,
//           TEXT -> string, NULL -> null, BLOB -> [byte, ...]
//   batch   {db: handle, statements: [{query, values: [...], select?: bool}, ...]} -> one
//           answer per statement, as execute (or select, when select is true) gives it; they
//           run in order as one task, and the first failure is the call's answer
//   close   {db?}                           -> true; db a handle closes that one, an address
//           the calling page's connections to it, none every connection of the calling page
// Values bind positionally: string as text, every number as a 64-bit float, null as
// NULL, true/false as the integers 1/0, arrays and objects as their JSON text.
// A BEGIN IMMEDIATE (or EXCLUSIVE) of this program's connections to one file waits, within
// the connection's busy time-out, behind those that asked before it: windows saving back to
// back take the write lock in turn. Slow statements are logged at Warn without their
// parameters, keying statements without their text.
struct SqlSettings {
  ServiceLog log;
  long long slow_statement_ms = 1000;
  // Runs on the connection's thread before each statement (a test build's fault switch).
  std::function<void(const std::string& query)> before_statement;
  // Runs when a transaction of file has joined the line for its write turn, under the line's
  // lock (keep it short): tests wait on it rather than on a pause.
  std::function<void(const std::string& file)> in_line;
  // A file to open and key on a thread of its own as the service starts, while the page is
  // still on its way: the key derivation then runs beside the page's start. The first load of
  // that file takes the connection, and keeps it when its first statement begins with exactly
  // these keying statements (so a second PRAGMA key, which the engine disregards on a keyed
  // connection, is the same key); any other first load or first statement closes it, and that
  // load gets a fresh connection.
  struct OpenAhead {
    std::filesystem::path file;
    std::vector<std::string> keying;
  };
  std::optional<OpenAhead> open_ahead;
};
// The settings as the program runs them; a test build (OSTREL_TEST_HOOKS) adds the switch
// OSTREL_SQL_KILL_AT=N: the process kills itself before the Nth statement counted from the
// first BEGIN it runs, as a crash mid-write would.
SqlSettings sql_test_settings(SqlSettings settings);
Service sql_service(SqlSettings settings = {});

// "store": JSON files in the application-data folder, named relative to it (a name
// that leads out of it is refused). Files are written atomically with mode 0600.
//   load      {path, autoSave?: bool (default true)} -> rid; a file already loaded
//             answers its rid
//   get_store {path}              -> rid, or null when not loaded
//   set {rid, key, value} -> null;  get {rid, key} -> [value, exists]
//   has {rid, key} -> bool;  delete {rid, key} -> bool (whether it was there)
//   clear {rid}, reset {rid}, reload {rid} (read the file again), save {rid} -> null
//   keys {rid} -> [key...];  values {rid} -> [value...];  entries {rid} -> [[key, value]...]
//   length {rid} -> number
// With autoSave every change is written before the command answers, so no change
// waits in memory for an exit or a crash. Every read and write opens its way from the
// folder beneath it and follows no link, also after the load.
Service store_service(const BaseFolders& folders);

// "fs": every path must be absolute and inside the scope (normalised, symlinks
// resolved), else "forbidden path: <path>". Bytes travel as base64 text.
//   read_file {path} -> base64;  read_text_file {path} -> text
//   write_file {path, data: base64} -> null;  write_text_file {path, data: text} -> null
//   copy_file {fromPath, toPath} -> null (both paths checked)
//   exists {path} -> bool;  mkdir {path, recursive?} -> null;  remove {path, recursive?}
//   read_dir {path} -> [{name, isDirectory, isFile, isSymlink}] (each entry's own type)
//   stat {path} -> {size, isFile, isDirectory, isSymlink, mtime (ms)} (a link as itself)
// Every call opens its path beneath the scope folder that admits it and acts on that
// descriptor: no link on the way is followed, so none swapped in after the check leads out.
//   read_text_file_lines {path} -> rid;  read_text_file_lines_next {rid} -> [line, false],
//   then [null, true] at the end
// Whole-file writes and copies go to a temporary file renamed into place, mode 0600.
// "open" and "write" (file handles) answer that they are not available.
Service fs_service(std::shared_ptr<FileScope> scope);

// "path":
//   resolve_directory {directory, path?} -> the base folder, joined with path
//   resolve {paths: [...]} -> absolute and normalised (from the working folder)
//   normalize {path}, join {paths: [...]}, dirname {path}, extname {path},
//   basename {path, ext?} -> text;  is_absolute {path} -> bool
Service path_service(const BaseFolders& folders);

// "dialog": the backend's dialogs over the main window, answered when the user closes them; the
// main loop goes on meanwhile. Files picked in open and save join the file scope.
//   message {message, title?, kind?: "info"|"warning"|"error", okLabel?} -> null
//   ask {message, title?, kind?, okLabel?, cancelLabel?} -> bool (Yes/No buttons)
//   confirm {message, title?, kind?, okLabel?, cancelLabel?} -> bool (OK/Cancel)
//   open {title?, defaultPath?, filters?: [{name, extensions}], directory?, multiple?}
//        -> path ([path...] when multiple), or null when cancelled
//   save {title?, defaultPath?, filters?} -> path, or null
// Without a display every command refuses with kNoDisplayText and the program runs on.
// Its page script replaces window.alert (message, returns at once) and window.confirm
// (confirm, returns a promise of the answer).
inline constexpr const char* kNoDisplayText =
    "No dialog can be shown: this program runs without a display (start it in a graphical session)";
Service dialog_service(WindowBackend& backend, std::shared_ptr<FileScope> scope);

// "opener":
//   open_url {url} -> null; outside the scope "Not allowed to open url <url>".
//            Launched with the system's default handler, never through a shell.
//   reveal_item_in_dir {path} -> null: shows the file in the file manager
// Its page script sends clicks on links that leave the page to open_url.
Service opener_service(UrlScope scope);

// "process": exit {code?} ends the program with that code (0 by default); restart {}
// starts the program anew in place of this process, with the same arguments: the program
// file at the path this process was started from (an installed update, not the old
// image), inheriting only the standard descriptors.
Service process_service();

// "app": name, version, identifier, framework_version -> text; bundle_type -> null
// (the program runs from its build folder, in no installer bundle); platform -> the
// system's name and machine, "Linux x86_64".
struct AppInfo {
  std::string name;        // the product's name
  std::string version;     // "1.2.3"
  std::string identifier;  // reverse-domain, "com.example.app"
  std::string framework_version;
};
Service app_service(AppInfo info);

// "window": the granted queries ({label}, the calling window by default), destroy and
// internal_toggle_maximize, on the backend's windows.
// The window code hands the user's close request to the page as
// fw::kCloseRequestedEvent ({label}); the page ends the window with destroy. This
// service watches the emitter for that event: a window the page has not destroyed
// close_fallback_ms later is destroyed anyway, so a page that never answers cannot
// keep it open.
inline constexpr int kCloseFallbackMs = 3000;
Service window_service(WindowBackend& backend, Emitter& emitter, int close_fallback_ms = kCloseFallbackMs);

// "event": listen {event, handler} -> handler; unlisten {event, handler};
// emit {event, payload?}, emit_to {target, event, payload?} -> null. Emitted events go
// to every sink of the emitter (there is one window).
Service event_service(Emitter& emitter);

// Granted commands of services this program does not offer (menu, tray, image,
// resources, webview): given their full names, one service per service name, answering each
// with "<command> is not available in this program".
std::vector<Service> unavailable_services(const std::vector<std::string>& full_command_names);

}  // namespace fw::services
