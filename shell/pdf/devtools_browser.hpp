#pragma once
// A headless Chromium driven over the DevTools protocol on a private pipe
// (--remote-debugging-pipe: JSON messages ended by NUL, the browser reads fd 3 and
// writes fd 4). No debugging port is opened, so no other local process can reach it.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace shell::pdf {

// A failed browser step; what() is the text that follows the step's rejection prefix.
struct BrowserError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// CHROME when it names an existing file, else the first known browser name on PATH.
// Throws BrowserError("Could not auto detect a chrome executable").
std::filesystem::path find_browser_executable();

class Browser {
 public:
  using Clock = std::chrono::steady_clock;

  // Starts the browser with a fresh private profile and waits until it answers.
  static std::unique_ptr<Browser> launch(std::chrono::milliseconds answer_timeout);
  // Closes the browser, ends every process it started and removes its profile.
  ~Browser();
  Browser(const Browser&) = delete;
  Browser& operator=(const Browser&) = delete;

  // One protocol call; a protocol error, a closed connection or no answer in time
  // throws BrowserError. session_id empty: a call to the browser itself.
  nlohmann::json call(const std::string& method, const nlohmann::json& params, const std::string& session_id,
                      std::chrono::milliseconds timeout);

  // Requests of tabs whose session ran Fetch.enable pause until answered: while any call
  // waits, each is let through when allow(url) holds and failed otherwise.
  void set_request_filter(std::function<bool(const std::string& url)> allow) { allow_request_ = std::move(allow); }

  pid_t pid() const { return pid_; }

 private:
  Browser() = default;
  void send(const nlohmann::json& message, Clock::time_point deadline);
  nlohmann::json receive(Clock::time_point deadline, const std::string& waiting_for);
  void shut_down();
  void answer_paused_request(const nlohmann::json& event, Clock::time_point deadline);
  BrowserError lost(const std::string& why);  // the connection is of no further use

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::filesystem::path profile_dir_;
  std::string pending_;  // bytes read after the last complete message
  long next_id_ = 1;
  bool responsive_ = true;  // false once the pipe closed or a call timed out
  std::function<bool(const std::string&)> allow_request_;
};

// Whether a protocol call failed in the browser (as opposed to the connection).
struct ProtocolError : BrowserError {
  using BrowserError::BrowserError;
};

}  // namespace shell::pdf
