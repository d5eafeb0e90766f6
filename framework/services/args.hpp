#pragma once
// Reading the named arguments of a service command. A refused argument throws, and
// the bridge turns the throw into the rejection
//   invalid args `{key}` for command `{command}`: {detail}
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bridge.hpp"

namespace fw::services {

class Args {
 public:
  explicit Args(const Invocation& call);

  // Absent and null both count as not given.
  const Json* find(const char* key) const;
  const Json& required(const char* key) const;
  std::string text(const char* key) const;
  std::optional<std::string> optional_text(const char* key) const;
  long long integer(const char* key) const;
  std::optional<long long> optional_integer(const char* key) const;
  bool flag(const char* key, bool fallback) const;
  std::vector<std::string> texts(const char* key) const;

  [[noreturn]] void refuse(const char* key, const std::string& detail) const;

 private:
  const Invocation& call_;
  const Json& object_;
};

// A command that answers at once with what fn returns (a throw rejects).
CommandHandler sync_command(std::function<Json(const Args&)> fn);

// A granted command this program does not offer: "<full name> is not available in
// this program".
CommandHandler not_available();

}  // namespace fw::services
