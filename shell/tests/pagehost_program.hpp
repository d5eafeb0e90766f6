#pragma once
// The page host program started for one test, with its address and token.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <regex>

#include "bridge.hpp"
#include "child_process.hpp"
#include "test_support.hpp"

using namespace std::chrono_literals;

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
