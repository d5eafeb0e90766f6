#pragma once
// The page host program started for one test, with its address and token.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <regex>

#include "bridge.hpp"
#include "child_process.hpp"
#include "test_support.hpp"

using namespace std::chrono_literals;

// Raw connections to the host, for what a client library would hide (one connection kept for
// several requests, a head sent in pieces).
inline int connect_to(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline bool send_text(int fd, const std::string& text) {
  return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Everything the host sends until it closes the connection, or until timeout.
inline std::string read_until_closed(int fd, std::chrono::milliseconds timeout) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return received + "<timeout>";
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return received;
    received.append(buffer, static_cast<size_t>(n));
  }
}

class PageHostProgram : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::ChildProcess> host;
  int port = 0;
  std::string token, origin;
  // Added to the host's environment (an empty value unsets a variable).
  std::map<std::string, std::string> extra_env;

  void SetUp() override {
    std::map<std::string, std::string> env = testsupport::child_env(dir.path());
    env.insert(extra_env.begin(), extra_env.end());
    host = std::make_unique<testsupport::ChildProcess>(OSTREL_PAGEHOST_PATH, std::vector<std::string>{"--port", "0"},
                                                       env, dir.path());
    auto line = host->wait_for_line("PAGEHOST_URL=", 30s);
    ASSERT_TRUE(line) << host->err();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(*line, m, std::regex(R"(PAGEHOST_URL=http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))")))
        << *line;
    port = std::stoi(m[1]);
    token = m[2];
    origin = "http://127.0.0.1:" + std::to_string(port);
  }

  httplib::Result post(const fw::Json& body, const httplib::Headers& headers) {
    httplib::Client client("127.0.0.1", port);
    return client.Post("/invoke", headers, body.dump(), "application/json");
  }
  fw::Json invoke(const std::string& cmd, const fw::Json& args = fw::Json::object()) {
    auto res = post({{"cmd", cmd}, {"args", args}}, {{"X-Ostrel-Token", token}, {"Origin", origin}});
    if (!res || res->status != 200) return fw::Json{{"status", res ? res->status : -1}};
    return fw::Json::parse(res->body);
  }
};
