/*
 * Fans events out to the registered sinks and keeps track of which page handlers listen for which
 * event. One mutex guards both tables and is released before a sink runs.
 */
#include "events.hpp"

#include <vector>

namespace fw {

int Emitter::add_sink(Sink sink) {
  std::lock_guard lock(mutex_);
  int id = next_sink_++;
  sinks_.emplace(id, std::move(sink));
  return id;
}

void Emitter::remove_sink(int id) {
  std::lock_guard lock(mutex_);
  sinks_.erase(id);
}

void Emitter::emit(const std::string& event, const Json& payload) const {
  std::vector<Sink> sinks;
  {
    // Called outside the lock: a sink may emit or add sinks itself.
    std::lock_guard lock(mutex_);
    // A sink removed after this copy is taken still gets the event once more.
    for (const auto& [id, sink] : sinks_) sinks.push_back(sink);
  }
  for (const auto& sink : sinks) sink(event, payload);
}

void Emitter::listen(const std::string& event, long long handler_id) {
  std::lock_guard lock(mutex_);
  listeners_[event].insert(handler_id);
}

void Emitter::unlisten(const std::string& event, long long handler_id) {
  std::lock_guard lock(mutex_);
  auto it = listeners_.find(event);
  if (it == listeners_.end()) return;
  it->second.erase(handler_id);
  // has_listener only looks for the key, so an empty set left behind would count as a listener.
  if (it->second.empty()) listeners_.erase(it);
}

bool Emitter::has_listener(const std::string& event) const {
  std::lock_guard lock(mutex_);
  return listeners_.count(event) > 0;
}

}  // namespace fw
