#pragma once
// The in-memory settings record behind get_secure_config / set_secure_config. Made from
// its defaults on first use, never stored; every start begins with the defaults.
#include <optional>
#include <string>

namespace shell {

struct SecureConfig {
  std::string api_base_url;
  std::string backend_url;
  bool encryption_enabled = true;
};

SecureConfig default_secure_config();

// The value as text ("true"/"false" for the switch), or nullopt for an unknown key.
std::optional<std::string> lookup_config_key(const std::string& key);
// nullopt on success, else "Unknown config key: <key>".
std::optional<std::string> update_config_key(const std::string& key, std::string value);

}  // namespace shell
