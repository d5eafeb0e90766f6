#pragma once
// Calling a service command as the bridge would, and waiting for its one answer. The
// default GLib main context is run meanwhile, so commands that hop to the main thread
// (dialogs, windows) answer too.
#include <glib.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "bridge.hpp"

namespace harness {

struct Answer {
  bool ok = false;
  fw::Json value;  // the result, or the error text
  std::string error() const { return value.is_string() ? value.get<std::string>() : value.dump(); }
};

// A call in flight; wait() runs the main context until it is answered.
class Pending {
 public:
  Pending(const fw::Service& service, const std::string& command, fw::Json args, const std::string& window = "main",
          const std::string& page = "")
      : state_(std::make_shared<State>()) {
    auto state = state_;
    fw::Invocation call;
    call.command = "plugin:" + service.name + "|" + command;
    call.args = std::move(args);
    call.source.window_label = window;
    call.source.page = page;
    fw::Responder responder([state](bool ok, fw::Json value) {
      std::lock_guard lock(state->mutex);
      state->answer = Answer{ok, std::move(value)};
    });
    try {
      service.commands.at(command)(call, responder);
    } catch (const std::exception& e) {
      responder.reject(e.what());  // as the bridge does with a throw
    }
  }

  bool answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answer.has_value();
  }

  Answer wait(std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!answered()) {
      if (std::chrono::steady_clock::now() > until) return Answer{false, "no answer in time"};
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
    }
    std::lock_guard lock(state_->mutex);
    return *state_->answer;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::optional<Answer> answer;
  };
  std::shared_ptr<State> state_;
};

// Runs the default main context until fn() holds or the time is up.
template <typename Fn>
bool spin_until(Fn fn, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!fn()) {
    if (std::chrono::steady_clock::now() > until) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

inline Answer call(const fw::Service& service, const std::string& command, fw::Json args = fw::Json::object(),
                   const std::string& page = "") {
  return Pending(service, command, std::move(args), "main", page).wait();
}

// The value of a call that must succeed.
fw::Json value_of(const fw::Service& service, const std::string& command, fw::Json args = fw::Json::object());

// A select's answer read as the page reads it: each statement's {"columns": names}, then its
// rows as lists of values, made into one object per row. Throws on any other shape.
fw::Json row_objects(const fw::Json& answer);

// The home folder the suite runs in: HOME, XDG_DATA_HOME, XDG_CONFIG_HOME,
// XDG_STATE_HOME point into it, and user-dirs.dirs names Documents, Desktop and
// Downloads below it. Set up once per test program, before GLib reads the user folders.
const std::filesystem::path& test_home();

}  // namespace harness
