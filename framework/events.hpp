#pragma once
// Events from the native side to the page ("log://log", the window's close request, and
// whatever the page emits through the event service). Each transport (the window, the
// page host) adds a sink that carries an event into its page; emit may be called from
// any thread.
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "bridge.hpp"

namespace fw {

// Sent to the page when the user asks to close a window; the page ends the window
// itself with "plugin:window|destroy". Without a page listener the window just closes.
inline constexpr const char* kCloseRequestedEvent = "window://close-requested";

class Emitter {
 public:
  using Sink = std::function<void(const std::string& event, const Json& payload)>;

  // Returns an id for remove_sink.
  int add_sink(Sink sink);
  void remove_sink(int id);

  // Hands the event to every sink. Sinks are called on the calling thread and marshal
  // to their own thread themselves.
  void emit(const std::string& event, const Json& payload) const;

  // The page's listeners, as registered through the event service, so the native side
  // knows whether anybody on the page waits for an event.
  void listen(const std::string& event, long long handler_id);
  void unlisten(const std::string& event, long long handler_id);
  bool has_listener(const std::string& event) const;

 private:
  mutable std::mutex mutex_;
  int next_sink_ = 1;
  std::map<int, Sink> sinks_;
  std::map<std::string, std::set<long long>> listeners_;
};

}  // namespace fw
