#pragma once
// The page host: the page and the same bridge over HTTP on 127.0.0.1, for tests and
// development. Every call needs the run's random token; nothing binds beyond loopback.
#include <memory>
#include <string>

#include "bridge.hpp"
#include "events.hpp"
#include "page_assets.hpp"

namespace fw {

inline constexpr const char* kTokenHeader = "X-Ostrel-Token";
// The secret the host handed the calling document (POST /page with the token), kept for the
// document's life: the host maps it to the document's page (CallSource::page). A call without
// it is a call of the one shared page of callers that name none.
inline constexpr const char* kPageHeader = "X-Ostrel-Page";
// Sent by a caller that reads a long select's rows as they come (one line of rows per part,
// the answer last); the host answers with it when it sent parts.
inline constexpr const char* kPartsHeader = "X-Ostrel-Parts";
inline constexpr const char* kPageScriptsPath = "/__ostrel/page-scripts.js";

class PageHost {
 public:
  // Binds 127.0.0.1:port (0: any free port). Throws std::runtime_error when it cannot.
  explicit PageHost(int port);
  ~PageHost();
  PageHost(const PageHost&) = delete;
  PageHost& operator=(const PageHost&) = delete;

  int port() const;
  // "http://127.0.0.1:<port>": the page's origin here, the program's own origin.
  std::string origin() const;
  const std::string& token() const { return token_; }
  // The address to open: origin + "/?token=" + token.
  std::string url() const;

  // Serves on worker threads until stop(); returns at once.
  void start(const Bridge& bridge, Emitter& emitter, AssetHandler assets);
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string token_;
};

}  // namespace fw
