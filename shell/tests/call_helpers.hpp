#pragma once
// Runs one call through a bridge and waits for its one answer.
#include <chrono>
#include <future>
#include <string>

#include "bridge.hpp"

namespace testsupport {

struct Answer {
  bool ok = false;
  fw::Json value;  // the result, or the error text
  int count = 0;   // answers that reached the page
};

inline fw::Invocation call_of(std::string command, fw::Json args = fw::Json::object(),
                              std::string origin = "quarvel://localhost") {
  fw::Invocation call;
  call.command = std::move(command);
  call.args = std::move(args);
  call.source.origin = std::move(origin);
  return call;
}

inline Answer invoke(const fw::Bridge& bridge, const fw::Invocation& call) {
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  bridge.handle(call, fw::Responder([promise](bool ok, fw::Json value) {
                  promise->set_value(Answer{ok, std::move(value), 1});
                }));
  if (future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return Answer{false, "no answer", 0};
  return future.get();
}

}  // namespace testsupport
