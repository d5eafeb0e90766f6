/*
 * Turns the named JSON arguments of one command call into C++ values, or throws an ArgumentError
 * holding the whole rejection text. Each getter asks member for the value, decides what absence
 * and null mean, and checks the type before it converts. Rejections end in refuse, which adds the
 * key and the command name.
 */
#include "command_args.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace shell {

namespace {
// Whole numbers below 1e16 keep one decimal, so 5 reads as 5.0 and not as an integer. Others get
// the fewest digits that survive a round trip: 0.1 stops at precision 1, and 17 digits are enough
// for any double. NaN equals nothing, so it runs the loop to its end.
std::string format_float(double v) {
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e16) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
  }
  char buf[32];
  // Shortest text that reads back the same value.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, v);
    if (std::strtod(buf, nullptr) == v) break;
  }
  return buf;
}
}  // namespace

std::string describe_json_value(const fw::Json& value) {
  switch (value.type()) {
    case fw::Json::value_t::null: return "null";
    case fw::Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case fw::Json::value_t::number_integer: return "integer `" + std::to_string(value.get<long long>()) + "`";
    case fw::Json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<unsigned long long>()) + "`";
    case fw::Json::value_t::number_float: return "floating point `" + format_float(value.get<double>()) + "`";
    case fw::Json::value_t::string: return "string " + fw::Json(value.get<std::string>()).dump();
    case fw::Json::value_t::array: return "sequence";
    case fw::Json::value_t::object: return "map";
    default: return "value";
  }
}

void ArgumentDecoder::refuse(const std::string& key, const std::string& detail) const {
  throw ArgumentError("invalid args `" + key + "` for command `" + call_.command + "`: " + detail);
}

void ArgumentDecoder::wrong_type(const std::string& key, const fw::Json& value, const char* expected) const {
  refuse(key, "invalid type: " + describe_json_value(value) + ", expected " + expected);
}

const fw::Json* ArgumentDecoder::member(const std::string& key) const {
  if (call_.bytes_payload) {
    refuse(key, "command " + call_.command + " expected a value for key " + key +
                    " but the IPC call used a bytes payload");
  }
  // Arguments that are not an object count as having no members: an optional one is then not
  // given, a required one missing.
  if (!call_.args.is_object()) return nullptr;
  auto it = call_.args.find(key);
  return it == call_.args.end() ? nullptr : &*it;
}

std::string ArgumentDecoder::required_string(const std::string& key) const {
  const fw::Json* v = member(key);
  if (!v) refuse(key, "command " + call_.command + " missing required key " + key);
  // A null that is present gets this far and is refused as a wrong type, not as missing.
  if (!v->is_string()) wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

std::optional<std::string> ArgumentDecoder::optional_string(const std::string& key) const {
  const fw::Json* v = member(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_string()) wrong_type(key, *v, "a string");
  return v->get<std::string>();
}

std::optional<double> ArgumentDecoder::optional_number(const std::string& key) const {
  const fw::Json* v = member(key);
  if (!v || v->is_null()) return std::nullopt;
  if (!v->is_number()) wrong_type(key, *v, "f64");
  return v->get<double>();
}

}  // namespace shell
