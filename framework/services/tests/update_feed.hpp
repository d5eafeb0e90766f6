#pragma once
// What the update tests build: a minisign key pair with its signatures, a test CA with a
// certificate for 127.0.0.1, and a loopback HTTPS feed. Used by the update service's suite
// and by the feed program of the browser roads (update_feed_main.cpp).
#include <httplib.h>
#include <sodium.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "bridge.hpp"
#include "test_support.hpp"

namespace updatefeed {

std::string b64(const std::string& bytes);

// A minisign key pair and its signatures, as the release tooling writes them.
struct SigningKey {
  std::string key_id = std::string(8, '\0');
  unsigned char pk[crypto_sign_PUBLICKEYBYTES], sk[crypto_sign_SECRETKEYBYTES];
  SigningKey();
  std::string sign(const std::string& message) const;
  // base64 of the public-key file, the form of the build setting.
  std::string pubkey() const;
  // base64 of the signature file of package (over its BLAKE2b-512 hash when prehashed) as the
  // release tooling writes it for version: the trusted comment names the version.
  std::string signature(const std::string& package, const std::string& version, bool prehashed = true) const;
  // The same with a trusted comment of the caller's.
  std::string signature_with_comment(const std::string& package, const std::string& comment,
                                     bool prehashed = true) const;
};

// A test CA and a certificate for 127.0.0.1 signed by it (and one for another host).
struct TestCertificates {
  testsupport::TempDir dir;
  std::filesystem::path ca = dir / "ca.pem", cert = dir / "server.pem", key = dir / "server.key";
  std::filesystem::path other_cert = dir / "other.pem", other_key = dir / "other.key";
  TestCertificates();
};

// Made once per program.
const TestCertificates& certificates();

// 200 KiB of a fixed pattern.
std::string sample_package(std::size_t size = 200 * 1024);

// The loopback feed: answers what the caller sets, counts requests. With hold_pieces the
// package goes out in pieces of piece_bytes, each only after release_piece().
class Feed {
 public:
  explicit Feed(bool right_host = true);
  ~Feed();
  std::string url(const std::string& path = "/updates/download/latest") const;
  void offer(const std::string& version, const std::string& signature, const std::string& date = "2026-12-01T10:00:00Z",
             const std::string& notes = "Faster reports");
  void release_piece();

  std::atomic<int> requests{0};
  int status = 204;
  fw::Json feed;
  std::string package, redirect;
  bool hold_pieces = false;
  std::size_t piece_bytes = 64 * 1024;
  std::function<void(const std::string& path)> on_request;

 private:
  bool wait_for_piece();
  httplib::SSLServer server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  int pieces_released_ = 0;
  bool stopping_ = false;
};

}  // namespace updatefeed
