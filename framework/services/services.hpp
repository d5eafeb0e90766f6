#pragma once
// The platform services the page calls, one factory each. `run` registers what these
// return on the Bridge; every command answers exactly once, with a value or an error
// text. Arguments are the named arguments the page sends (listed per command).
//
// GTK is touched only on the main thread: commands that need the window or a dialog
// hop there themselves, so they may be called from any thread.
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

typedef struct _GtkWindow GtkWindow;

namespace fw::services {

// The base folders, resolved from the environment:
//   app_data  ostrel::app_data_dir() ($XDG_DATA_HOME/com.ostrel.quarvel)
//   resource  the program's folder + "/resources"
//   document, desktop, download  the XDG user folders (g_get_user_special_dir);
//             download falls back to the working folder, the others stay empty
//   temp      g_get_tmp_dir()
struct BaseFolders {
  std::filesystem::path app_data, resource, document, desktop, download, temp;

  static BaseFolders from_environment();
  // "$APPDATA", "$RESOURCE", "$DOCUMENT", "$DESKTOP" for the file scope's patterns.
  std::map<std::string, std::filesystem::path> scope_variables() const;
};

// A base folder as the page names it (the `directory` of path|resolve_directory and
// the `baseDir` of the fs options): the number of the page's folder enumeration or its
// name. AppData = 14 "AppData", Resource = 11 "Resource", Document = 6 "Document",
// Desktop = 18 "Desktop", Download = 7 "Download", Temp = 12 "Temp". Throws with a
// clear text for any other value, or for a folder that cannot be resolved.
std::filesystem::path base_folder(const BaseFolders& folders, const Json& name);

// Finds a window by label ("main"); called on the main thread. nullptr when none.
using WindowLookup = std::function<GtkWindow*(const std::string& label)>;

// Records of the services go here (the program's logger, target "ostreldesk_lib" or a
// service target); empty drops them.
using ServiceLog = std::function<void(int level /* fw::LogLevel */, const std::string& message)>;

// "sql": one connection per loaded database, each with its own worker thread, so the
// statements of one handle run in order and off the main thread.
//   load    {db: "sqlite:/abs/path"}        -> the address, the handle of later calls.
//           A second load of an address gives a fresh (unkeyed) connection; statements
//           already queued on the old one still run. The file must exist.
//   execute {db, query, values: [...]}      -> [rowsAffected, lastInsertId]
//   select  {db, query, values: [...]}      -> [{column: value, ...}, ...]; the later
//           column wins a duplicate name. INTEGER -> number, REAL -> number,
//           TEXT -> string, NULL -> null, BLOB -> [byte, ...]
//   close   {db?}                           -> true; without db every database closes
// Values bind positionally: string as text, every number as a 64-bit float, null as
// NULL, true/false as the integers 1/0, arrays and objects as their JSON text.
// Slow statements (over a second) are logged without parameters, key statements
// without their text.
struct SqlSettings {
  ServiceLog log;
};
Service sql_service(SqlSettings settings = {});

// "store": JSON files in the application-data folder, named relative to it (a name
// that leads out of it is refused). Files are written atomically with mode 0600.
//   load      {path, options?: {defaults?, autoSave?: bool|ms, createNew?}} -> rid
//             (an already loaded file answers its rid, unless createNew)
//   get_store {path}              -> rid, or null when not loaded
//   set {rid, key, value} -> null;  get {rid, key} -> [value, exists]
//   has {rid, key} -> bool;  delete {rid, key} -> bool (whether it was there)
//   clear {rid}, reset {rid} (back to the defaults), reload {rid}, save {rid} -> null
//   keys {rid} -> [key...];  values {rid} -> [value...];  entries {rid} -> [[key, value]...]
//   length {rid} -> number
// With autoSave (the default) every change is written before the command answers, so
// no change waits in memory for an exit or a crash.
Service store_service(const BaseFolders& folders);

// "fs": every path argument is made absolute (against options.baseDir when given; a
// relative path without one is refused) and checked against the scope, failing with
// "forbidden path: <path>".
//   read_file {path, options?: {baseDir}}            -> [byte, ...]
//   read_text_file {path, options?}                  -> text
//   write_file {path, data: [byte...] | bytes payload, options?: {baseDir, append,
//              create, createNew}}                   -> null
//   write_text_file {path, data: text, options?}     -> null
//   copy_file {fromPath, toPath, options?: {fromPathBaseDir, toPathBaseDir}} -> null
//   exists {path, options?} -> bool
//   mkdir {path, options?: {baseDir, recursive}} -> null
//   remove {path, options?: {baseDir, recursive}} -> null
//   read_dir {path, options?} -> [{name, isDirectory, isFile, isSymlink}]
//   stat {path, options?} -> {isFile, isDirectory, isSymlink, size, mtime, atime,
//        birthtime, readonly, mode, uid, gid, dev, ino, nlink}   (times in ms)
//   read_text_file_lines {path, options?} -> rid
//   read_text_file_lines_next {rid} -> [line, false], then [null, true] at the end
// Whole-file writes and copies go to a temporary file renamed into place, mode 0600.
// "open" and "write" (file handles) answer that they are not available.
Service fs_service(std::shared_ptr<FileScope> scope, const BaseFolders& folders);

// "path":
//   resolve_directory {directory, path?} -> the base folder, joined with path
//   resolve {paths: [...]} -> absolute and normalised (from the working folder)
//   normalize {path}, join {paths: [...]}, dirname {path}, extname {path},
//   basename {path, ext?} -> text;  is_absolute {path} -> bool
Service path_service(const BaseFolders& folders);

// "dialog": GTK dialogs over the main window, answered when the user closes them; the
// main loop goes on meanwhile. Files picked in open and save join the file scope.
//   message {title?, message, kind?: "info"|"warning"|"error", okButtonLabel?} -> true
//   ask {title?, message, kind?, yesButtonLabel?, noButtonLabel?} -> bool
//   confirm {title?, message, kind?, okButtonLabel?, cancelButtonLabel?} -> bool
//   open {options: {title?, defaultPath?, filters?: [{name, extensions}], multiple?,
//        directory?}} -> path, [path...] when multiple, or null when cancelled
//   save {options: {title?, defaultPath?, filters?}} -> path, or null
// Its page script replaces window.alert (message, returns at once) and window.confirm
// (confirm, returns a promise of the answer).
Service dialog_service(std::shared_ptr<FileScope> scope, WindowLookup windows);

// "opener":
//   open_url {url, with?} -> null; outside the scope "Not allowed to open url <url>".
//            Launched with the system's default handler, never through a shell.
//   reveal_item_in_dir {paths: [path...]} (or {path}) -> null
// Its page script sends clicks on links that leave the page to open_url.
Service opener_service(UrlScope scope);

// "process": exit {code?} ends the program with that code (0 by default); restart {}
// starts the program anew in place of this process.
Service process_service();

// "app": name, version, identifier, framework_version -> text; bundle_type -> null
// (the program runs from its build folder, in no installer bundle).
struct AppInfo {
  std::string name;        // "Quarvel"
  std::string version;     // "0.3.151"
  std::string identifier;  // "com.ostrel.quarvel"
  std::string framework_version;
};
Service app_service(AppInfo info);

// "window": the granted queries ({label} names the window, the caller's by default),
// destroy and internal_toggle_maximize.
Service window_service(WindowLookup windows);

// The window code calls this from the window's "delete-event" handler. When the page
// listens to fw::kCloseRequestedEvent it gets the event ({label}) and ends the window
// itself with window|destroy; if it has not done so within close_fallback the window
// is destroyed anyway. Returns true when the close is held for the page (the handler
// then returns TRUE), false when the window should close at once.
inline constexpr int kCloseFallbackMs = 3000;
bool hand_close_request_to_page(GtkWindow* window, const std::string& label, Emitter& emitter,
                                int close_fallback_ms = kCloseFallbackMs);

// "event": listen {event, handler, target?} -> handler; unlisten {event, eventId};
// emit {event, payload?}, emit_to {target, event, payload?} -> null. Emitted events go
// to every sink of the emitter (there is one window).
Service event_service(Emitter& emitter);

// Granted commands of services this program does not offer (menu, tray, image,
// resources, webview): given their full names, one service per name that answers each
// with "<command> is not available in this program".
std::vector<Service> unavailable_services(const std::vector<std::string>& full_command_names);

}  // namespace fw::services
