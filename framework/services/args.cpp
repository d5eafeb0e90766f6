#include "args.hpp"

#include <stdexcept>

namespace fw::services {

namespace {
const Json kEmptyObject = Json::object();
}

Args::Args(const Invocation& call) : call_(call), object_(call.args.is_object() ? call.args : kEmptyObject) {}

void Args::refuse(const char* key, const std::string& detail) const {
  throw std::invalid_argument("invalid args `" + std::string(key) + "` for command `" + call_.command + "`: " +
                              detail);
}

const Json* Args::find(const char* key) const {
  auto it = object_.find(key);
  if (it == object_.end() || it->is_null()) return nullptr;
  return &*it;
}

const Json& Args::required(const char* key) const {
  const Json* v = find(key);
  if (!v) refuse(key, "missing required key " + std::string(key));
  return *v;
}

std::string Args::text(const char* key) const {
  const Json& v = required(key);
  if (!v.is_string()) refuse(key, "expected a string, found " + v.dump());
  return v.get<std::string>();
}

std::optional<std::string> Args::optional_text(const char* key) const {
  if (!find(key)) return std::nullopt;
  return text(key);
}

long long Args::integer(const char* key) const {
  const Json& v = required(key);
  if (v.is_number_integer()) return v.get<long long>();
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (d == static_cast<double>(static_cast<long long>(d))) return static_cast<long long>(d);
  }
  refuse(key, "expected an integer, found " + v.dump());
}

std::optional<long long> Args::optional_integer(const char* key) const {
  if (!find(key)) return std::nullopt;
  return integer(key);
}

bool Args::flag(const char* key, bool fallback) const {
  const Json* v = find(key);
  if (!v) return fallback;
  if (!v->is_boolean()) refuse(key, "expected a boolean, found " + v->dump());
  return v->get<bool>();
}

std::vector<std::string> Args::texts(const char* key) const {
  const Json& v = required(key);
  if (!v.is_array()) refuse(key, "expected a list of strings, found " + v.dump());
  std::vector<std::string> out;
  for (const auto& item : v) {
    if (!item.is_string()) refuse(key, "expected a list of strings, found " + v.dump());
    out.push_back(item.get<std::string>());
  }
  return out;
}

CommandHandler sync_command(std::function<Json(const Args&)> fn) {
  return [fn = std::move(fn)](const Invocation& call, const Responder& responder) {
    responder.resolve(fn(Args(call)));
  };
}

CommandHandler not_available() {
  return [](const Invocation& call, const Responder& responder) {
    responder.reject(call.command + " is not available in this program");
  };
}

}  // namespace fw::services
