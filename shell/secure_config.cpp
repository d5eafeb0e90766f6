/*
 * Holds one settings record for the whole process and reads or changes it by key name. Lookup and
 * update both fetch the record first and keep its mutex until they return, so callers on different
 * threads get whole values, as copies of their own.
 */
#include "secure_config.hpp"

#include <mutex>

#ifndef OSTREL_BACKEND_URL
#error "OSTREL_BACKEND_URL must be set by the build"
#endif

namespace shell {

namespace {

struct Guarded {
  std::mutex mutex;
  SecureConfig config;
};

// Created once, on first use, even when threads arrive together.
Guarded& init_secure_config() {
  // A mutex can be neither copied nor moved, so the record is built in place and handed out by
  // reference.
  static Guarded record{{}, default_secure_config()};
  return record;
}

}  // namespace

SecureConfig default_secure_config() { return SecureConfig{OSTREL_BACKEND_URL, OSTREL_BACKEND_URL, true}; }

std::optional<std::string> lookup_config_key(const std::string& key) {
  Guarded& record = init_secure_config();
  std::lock_guard lock(record.mutex);
  if (key == "api_base_url") return record.config.api_base_url;
  if (key == "backend_url") return record.config.backend_url;
  if (key == "encryption_enabled") return record.config.encryption_enabled ? "true" : "false";
  return std::nullopt;
}

std::optional<std::string> update_config_key(const std::string& key, std::string value) {
  Guarded& record = init_secure_config();
  std::lock_guard lock(record.mutex);
  if (key == "api_base_url") {
    record.config.api_base_url = std::move(value);
  } else if (key == "backend_url") {
    record.config.backend_url = std::move(value);
  } else if (key == "encryption_enabled") {
    // Only the exact text "false" switches it off; "FALSE", "0" and an empty text all switch it
    // on.
    record.config.encryption_enabled = value != "false";
  } else {
    return "Unknown config key: " + key;
  }
  return std::nullopt;
}

}  // namespace shell
