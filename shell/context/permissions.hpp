#pragma once
// Which service commands the main window may call, and the file and address scopes of
// the fs and opener services. The shell's own commands are outside this table.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge.hpp"

namespace ctx {

struct CommandGrant {
  bool local_origin = true;  // the page served by the program itself
  std::vector<std::string> remote_origins;  // origin patterns, when not local
  std::vector<std::string> window_patterns;
  std::vector<std::string> webview_patterns;
};

using GrantMap = std::map<std::string, std::vector<CommandGrant>>;

// Entries in the form the service defines: a path pattern text for "fs",
// {"url": pattern} for "opener".
struct ServiceScope {
  std::vector<fw::Json> allow_list;
  std::vector<fw::Json> deny_list;
};

struct PermissionTable {
  bool own_commands_guarded = false;
  GrantMap granted_commands;
  GrantMap refused_commands;
  std::map<std::string, ServiceScope> service_scopes;
};

// The table of the window "main": 133 granted commands, scopes "fs" and "opener".
PermissionTable default_permission_table();

// Patterns as text, for the services' matchers.
struct PatternScope {
  std::vector<std::string> allow;  // "$APPDATA/**/*", "https://*"
  std::vector<std::string> deny;
};

class CommandAuthority {
 public:
  explicit CommandAuthority(PermissionTable table);
  CommandAuthority(CommandAuthority&& other) noexcept;

  // nullopt: the call may run. Otherwise the refusal text. local_origin is the origin
  // the program serves its own page from.
  std::optional<std::string> check(const fw::Invocation& call, std::string_view local_origin) const;

  // The fs scope's path patterns (with $APPDATA, $DOCUMENT, $DESKTOP, $RESOURCE).
  PatternScope fs_scope() const;
  // The opener scope's URL patterns.
  PatternScope opener_scope() const;

  const PermissionTable& table() const { return table_; }

 private:
  mutable std::mutex mutex_;
  PermissionTable table_;
};

}  // namespace ctx
