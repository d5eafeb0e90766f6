/*
 * Builds the table of commands a page may call and decides each incoming call against it.
 * default_permission_table turns the entries of kGranted into full command names, and check looks
 * a call up under its full name, so both spellings must agree. A call found there passes when no
 * refusal applies and some grant does; applying means that both origin and window label fit.
 * fs_scope and opener_scope judge nothing themselves but hand the stored patterns on as text.
 */
#include "permissions.hpp"

#include <fnmatch.h>

#include <initializer_list>

namespace ctx {

namespace {

// An initializer_list only points at its elements. That holds here because the arrays behind
// kGranted live as long as the constant itself; an entry assigned from a temporary list would
// dangle.
struct ServiceGrants {
  const char* service;
  std::initializer_list<const char*> commands;
};

// Everything the page calls, service by service.
const ServiceGrants kGranted[] = {
    {"app", {"bundle_type", "framework_version", "identifier", "name", "platform", "version"}},
    {"dialog", {"ask", "confirm", "message", "open", "save"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs",
     {"copy_file", "exists", "mkdir", "open", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "remove", "stat", "write", "write_file", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"log", {"log"}},
    {"menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
      "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
      "text"}},
    {"opener", {"open_url", "reveal_item_in_dir"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"}},
    {"process", {"exit", "restart"}},
    {"resources", {"close"}},
    {"sql", {"batch", "close", "execute", "load", "select"}},
    {"store",
     {"clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload", "reset", "save",
      "set", "values"}},
    {"tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window",
     {"available_monitors", "current_monitor", "cursor_position", "destroy", "get_all_windows", "inner_position",
      "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated", "is_enabled",
      "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable", "is_minimized",
      "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size", "primary_monitor",
      "scale_factor", "theme", "title"}},
};

// The application-data folder itself too: the page makes sure of it before the first copy of
// the database. Only what lies below the other folders is in scope.
const char* const kFsAllow[] = {"$APPDATA",    "$APPDATA/*",    "$APPDATA/**/*", "$DOCUMENT/*", "$DOCUMENT/**/*",
                                "$DESKTOP/*",  "$DESKTOP/**/*", "$RESOURCE/*",   "$RESOURCE/**/*"};
const char* const kOpenerAllow[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// An empty pattern list matches nothing. With flags 0, fnmatch lets * run across slashes as well.
bool matches_any(const std::vector<std::string>& patterns, const std::string& value) {
  for (const auto& p : patterns) {
    if (fnmatch(p.c_str(), value.c_str(), 0) == 0) return true;
  }
  return false;
}

bool applies(const CommandGrant& grant, const fw::Invocation& call, std::string_view local_origin) {
  // Without the test for an empty local_origin, a call whose own origin is empty would compare
  // equal and count as the program's page.
  bool origin_ok = grant.local_origin ? (!local_origin.empty() && call.source.origin == local_origin)
                                      : matches_any(grant.remote_origins, call.source.origin);
  if (!origin_ok) return false;
  // The web view of a window carries the window's label.
  return matches_any(grant.window_patterns, call.source.window_label) ||
         matches_any(grant.webview_patterns, call.source.window_label);
}

bool any_applies(const GrantMap& map, const fw::Invocation& call, std::string_view local_origin) {
  auto it = map.find(call.command);
  if (it == map.end()) return false;
  for (const auto& grant : it->second) {
    if (applies(grant, call, local_origin)) return true;
  }
  return false;
}

// "plugin:<service>|<command>" with both parts non-empty.
bool is_service_command(const std::string& name) {
  constexpr std::string_view prefix = "plugin:";
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  // For "plugin:fs|stat" the prefix takes 7 characters and the bar is at 9, so both parts have
  // text. "plugin:|stat" fails with the bar at 7, "plugin:fs|" because nothing follows it.
  auto bar = name.find('|', prefix.size());
  return bar != std::string::npos && bar > prefix.size() && bar + 1 < name.size();
}

// Takes an entry that is plain text as it stands, or else the text under member when the entry is
// an object. A null scope gives two empty lists.
PatternScope text_patterns(const ServiceScope* scope, const char* member) {
  PatternScope out;
  if (!scope) return out;
  auto text = [member](const fw::Json& entry) {
    if (entry.is_string()) return entry.get<std::string>();
    if (member && entry.is_object() && entry.contains(member) && entry[member].is_string()) {
      return entry[member].get<std::string>();
    }
    return std::string();
  };
  for (const auto& e : scope->allow_list) out.allow.push_back(text(e));
  for (const auto& e : scope->deny_list) out.deny.push_back(text(e));
  return out;
}

}  // namespace

PermissionTable default_permission_table() {
  PermissionTable table;
  CommandGrant grant;
  grant.window_patterns = {"main"};
  for (const auto& service : kGranted) {
    for (const char* command : service.commands) {
      // Gives keys such as "plugin:fs|stat", each with one grant: local origin, window "main".
      // refused_commands stays empty.
      table.granted_commands["plugin:" + std::string(service.service) + "|" + command] = {grant};
    }
  }
  ServiceScope fs;
  for (const char* p : kFsAllow) fs.allow_list.emplace_back(p);
  ServiceScope opener;
  for (const char* p : kOpenerAllow) opener.allow_list.push_back(fw::Json{{"url", p}});
  table.service_scopes["fs"] = std::move(fs);
  table.service_scopes["opener"] = std::move(opener);
  return table;
}

CommandAuthority::CommandAuthority(PermissionTable table) : table_(std::move(table)) {}

// A mutex cannot be moved, so the new object gets its own and takes over only the table. other is
// not locked here, so no other thread may be using it.
CommandAuthority::CommandAuthority(CommandAuthority&& other) noexcept : table_(std::move(other.table_)) {}

std::optional<std::string> CommandAuthority::check(const fw::Invocation& call, std::string_view local_origin) const {
  std::lock_guard lock(mutex_);
  if (!is_service_command(call.command)) {
    // While own_commands_guarded is false, as in the default table, a name outside the service
    // form passes without a lookup. Once it is true, such a name needs a grant too.
    if (!table_.own_commands_guarded) return std::nullopt;
  }
  // A refusal that applies outweighs any grant, and a command found in neither map is refused.
  if (!any_applies(table_.refused_commands, call, local_origin) &&
      any_applies(table_.granted_commands, call, local_origin)) {
    return std::nullopt;
  }
  return "Command " + call.command + " not allowed by ACL";
}

// Returns copies made under the lock, so the caller can keep them after it is released.
PatternScope CommandAuthority::fs_scope() const {
  std::lock_guard lock(mutex_);
  auto it = table_.service_scopes.find("fs");
  return text_patterns(it == table_.service_scopes.end() ? nullptr : &it->second, "path");
}

PatternScope CommandAuthority::opener_scope() const {
  std::lock_guard lock(mutex_);
  auto it = table_.service_scopes.find("opener");
  return text_patterns(it == table_.service_scopes.end() ? nullptr : &it->second, "url");
}

}  // namespace ctx
