#pragma once
// The compiled-in application context: configuration, package information and the
// command permissions. Built once, on the context thread, and read-only afterwards.
#include <string>
#include <vector>

#include "bridge.hpp"
#include "window_config.hpp"
#include "permissions.hpp"

namespace ctx {

struct SemVer {
  unsigned long major = 0, minor = 0, patch = 0;
  std::string text() const;
};

// Throws std::invalid_argument for text that is not MAJOR.MINOR.PATCH.
SemVer parse_semver(const std::string& text);

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<fw::WindowConfig> windows;
  // Settings handed to the services when they are registered: "fs", "store", "updater".
  fw::Json plugins;
  std::string dev_url;       // the page's development server; unused by release builds
  std::string frontend_dist;
};

struct PackageInfo {
  std::string name;
  SemVer version;
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  CommandAuthority authority;
};

// Builds the whole context. Throws when a compiled-in value does not parse.
AppContext generated_context();

// The body of the context thread.
AppContext context_thread_main();

}  // namespace ctx
