#pragma once
// Decoding of the named arguments of the program's own commands. One rule set for every
// command, so each rejection reads the same:
//   invalid args `{key}` for command `{command}`: {detail}
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge.hpp"

namespace shell {

// A refused argument; what() is the whole rejection text.
struct ArgumentError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class ArgumentDecoder {
 public:
  explicit ArgumentDecoder(const fw::Invocation& call) : call_(call) {}

  // A string that must be present and not null.
  std::string required_string(const std::string& key) const;
  // Absent and null both mean "not given".
  std::optional<std::string> optional_string(const std::string& key) const;
  std::optional<double> optional_number(const std::string& key) const;

 private:
  const fw::Invocation& call_;
  // The member, or nullptr when absent; refuses a bytes payload.
  const fw::Json* member(const std::string& key) const;
  [[noreturn]] void refuse(const std::string& key, const std::string& detail) const;
  [[noreturn]] void wrong_type(const std::string& key, const fw::Json& value, const char* expected) const;
};

// How a JSON decoder names a value it did not expect: integer `5`, string "x", map ...
std::string describe_json_value(const fw::Json& value);

}  // namespace shell
