/*
 * Routes page calls to the handlers registered with the bridge and carries a single answer back.
 * Call text is first checked for depth and parsed; handle then picks a service command or the
 * program's own handler by the name's prefix and passes the responder along. Copies of a responder
 * share one mutex-guarded state, whose answered flag decides which answer goes out. The bridge's
 * own members carry no lock, so registration has to be finished before other threads call in.
 */
#include "bridge.hpp"

#include <algorithm>
#include <exception>
#include <random>

namespace fw {

namespace {

// The deepest nesting of arrays and objects in the text; brackets inside strings don't count.
int nesting_depth(std::string_view text) {
  int depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote doesn't end the string and
      // a bracket behind it stays uncounted.
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // Siblings don't add up, since each closer lowers depth again: [[],[]] gives 2, just as
      // {"a":[1]} does.
      deepest = std::max(deepest, ++depth);
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::string random_secret() {
  std::random_device device;
  static const char digits[] = "0123456789abcdef";
  std::string secret;
  for (int i = 0; i < 32; ++i) secret += digits[device() % 16];
  return secret;
}

ParsedJson parse_call_json(std::string_view text) {
  if (nesting_depth(text) > kMaxJsonDepth) {
    return {Json(), "the call's JSON is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels"};
  }
  // The false turns parse exceptions off, so malformed text comes back as a discarded value
  // instead of a throw.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return {Json(), "the call's JSON is malformed"};
  return {std::move(value), {}};
}

Responder::Responder(Sink sink, TextSink text_sink, PartSink part_sink) : state_(std::make_shared<State>()) {
  state_->sink = std::move(sink);
  state_->text_sink = std::move(text_sink);
  state_->part_sink = std::move(part_sink);
}

void Responder::send_part(JsonText rows) const {
  if (!state_->part_sink || answered()) return;
  state_->part_sink(std::move(rows));
}

void Responder::answer(bool ok, Json value) const {
  Sink sink;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return;
    state_->answered = true;
    // Moved out so that the call below runs without the lock: a sink that asks answered() would
    // otherwise deadlock on this non-recursive mutex.
    sink = std::move(state_->sink);
  }
  if (sink) sink(ok, std::move(value));
}

Responder::State::~State() {
  // Runs when the last copy goes, so no other holder is left to lock against.
  if (!answered && sink) sink(false, Json("the command ended without an answer"));
}

void Responder::resolve(Json value) const { answer(true, std::move(value)); }

void Responder::resolve_text(JsonText json_text) const {
  TextSink text_sink;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->answered) return;
    // Without a text sink nothing is claimed here; answer below takes the lock again and makes its
    // own check, so an answer given in between still wins.
    if (state_->text_sink) {
      state_->answered = true;
      text_sink = std::move(state_->text_sink);
      state_->sink = nullptr;
    }
  }
  if (text_sink) return text_sink(std::move(json_text));
  // Parsing throws on malformed text before anything is marked answered, so the call can still be
  // rejected.
  answer(true, Json::parse(json_text.view()));
}

void Responder::reject(const std::string& error) const { answer(false, Json(error)); }

bool Responder::answered() const {
  std::lock_guard lock(state_->mutex);
  return state_->answered;
}

void Bridge::add_service(Service service) { services_.push_back(std::move(service)); }

void Bridge::set_authority(Authority authority) { authority_ = std::move(authority); }

void Bridge::set_own_commands(OwnCommandHandler handler) { own_commands_ = std::move(handler); }

void Bridge::set_trusted_origin(std::string origin) { trusted_origin_ = std::move(origin); }

bool Bridge::has_command(const std::string& full_name) const {
  const std::string prefix = "plugin:";
  auto bar = full_name.find('|');
  // Splits the name as handle does but doesn't consult authority_, so true doesn't mean that a
  // call would be allowed.
  if (full_name.rfind(prefix, 0) != 0 || bar == std::string::npos) return false;
  std::string service = full_name.substr(prefix.size(), bar - prefix.size());
  std::string command = full_name.substr(bar + 1);
  for (const auto& s : services_) {
    if (s.name == service && s.commands.count(command)) return true;
  }
  return false;
}

std::vector<std::string> Bridge::page_scripts() const {
  std::vector<std::string> scripts;
  for (const auto& s : services_) {
    if (!s.page_script.empty()) scripts.push_back(s.page_script);
  }
  return scripts;
}

void Bridge::page_closed(const std::string& page) const {
  for (const auto& s : services_) {
    if (s.page_closed) s.page_closed(page);
  }
}

void Bridge::handle(const Invocation& call, const Responder& responder) const {
  auto not_found = [&] { responder.reject("Command " + call.command + " not found"); };
  try {
    const std::string prefix = "plugin:";
    if (call.command.rfind(prefix, 0) == 0) {
      auto bar = call.command.find('|');
      if (bar == std::string::npos) return not_found();
      // For "plugin:sql|select" the prefix is 7 long and bar is 10, so service is the 3 characters
      // "sql" and command is "select".
      std::string service = call.command.substr(prefix.size(), bar - prefix.size());
      std::string command = call.command.substr(bar + 1);
      // Asked before the lookup, so a refused name gets the refusal text whether or not a service
      // has it.
      if (authority_) {
        if (auto refusal = authority_(call)) return responder.reject(*refusal);
      }
      for (const auto& s : services_) {
        if (s.name != service) continue;
        auto it = s.commands.find(command);
        // Services may share a name: the search goes on, and the first registered one that has the
        // command runs it.
        if (it == s.commands.end()) continue;
        it->second(call, responder);
        return;
      }
      return not_found();
    }
    // The emptiness test matters: with no trusted origin set, a call with an empty origin would
    // otherwise match.
    bool trusted = call.source.window_label == "main" && call.source.main_frame &&
                   !trusted_origin_.empty() && call.source.origin == trusted_origin_;
    if (!trusted) {
      return responder.reject("Command " + call.command + " is only answered to the program's own page");
    }
    if (!own_commands_ || !own_commands_(call, responder)) return not_found();
  } catch (const std::exception& e) {
    // If the handler had already answered before it threw, this rejection is ignored.
    responder.reject(e.what());
  } catch (...) {
    responder.reject("command " + call.command + " failed");
  }
}

}  // namespace fw
