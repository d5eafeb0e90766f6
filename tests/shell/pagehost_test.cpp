// The page host as tests and development start it: the token, the origin rule, the
// same answers as the window, the page scripts in front of the page, events as
// server-sent events, and the end on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <regex>
#include <thread>

#include "bridge.hpp"
#include "child_process.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;

class PageHostProgram : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::unique_ptr<testsupport::ChildProcess> host;
  int port = 0;
  std::string token, origin;

  void SetUp() override {
    host = std::make_unique<testsupport::ChildProcess>(
        OSTREL_PAGEHOST_PATH, std::vector<std::string>{"--port", "0"},
        std::map<std::string, std::string>{{"HOME", dir.path().string()},
                                           {"XDG_DATA_HOME", (dir / "data").string()},
                                           {"XDG_STATE_HOME", (dir / "state").string()},
                                           {"XDG_CACHE_HOME", (dir / "cache").string()},
                                           {"OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase}},
        dir.path());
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

TEST_F(PageHostProgram, CallsNeedTheTokenAndTheHostsOrigin) {
  EXPECT_EQ(invoke("get_db_key"), fw::Json({{"ok", true}, {"value", testsupport::kTestPassphrase}}));
  EXPECT_EQ(invoke("greet", {{"name", "Ann"}}),
            fw::Json({{"ok", true}, {"value", "Hello, Ann! You've been greeted from C++!"}}));
  EXPECT_EQ(invoke("greet"), fw::Json({{"ok", false},
                                       {"error", "invalid args `name` for command `greet`: command greet missing "
                                                 "required key name"}}));
  EXPECT_EQ(invoke("plugin:fs|seek")["error"], "Command plugin:fs|seek not allowed by ACL");

  const fw::Json body = {{"cmd", "get_db_key"}, {"args", fw::Json::object()}};
  struct Refused {
    const char* name;
    httplib::Headers headers;
  };
  for (const auto& r : std::vector<Refused>{{"no token", {{"Origin", origin}}},
                                            {"wrong token", {{"X-Ostrel-Token", std::string(32, '0')}, {"Origin", origin}}},
                                            {"token in other case", {{"X-Ostrel-Token", "A" + token.substr(1)}, {"Origin", origin}}}}) {
    SCOPED_TRACE(r.name);
    auto res = post(body, r.headers);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    EXPECT_EQ(res->body.find(testsupport::kTestPassphrase), std::string::npos);
  }
  // With the token but from another page, the own commands and the services refuse.
  for (const std::string& foreign : {std::string("http://127.0.0.1:1"), std::string("https://evil.example"), std::string()}) {
    SCOPED_TRACE(foreign);
    httplib::Headers headers{{"X-Ostrel-Token", token}};
    if (!foreign.empty()) headers.emplace("Origin", foreign);
    auto res = post(body, headers);
    ASSERT_TRUE(res);
    auto answer = fw::Json::parse(res->body);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"], "Command get_db_key is only answered to the program's own page");
    auto log = post({{"cmd", "plugin:log|log"}, {"args", {{"level", 3}, {"message", "x"}}}}, headers);
    EXPECT_EQ(fw::Json::parse(log->body)["error"], "Command plugin:log|log not allowed by ACL");
  }
}

TEST_F(PageHostProgram, ServesThePageWithTheServiceScriptsFirst) {
  httplib::Client client("127.0.0.1", port);
  auto page = client.Get("/");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex("<head(\\s[^>]*)?>", std::regex::icase))) << page->body;
  EXPECT_EQ(page->body.substr(m.position(0) + m.length(0)).rfind(R"(<script src="/__ostrel/page-scripts.js"></script>)", 0), 0u)
      << page->body.substr(0, 400);
  auto scripts = client.Get("/__ostrel/page-scripts.js");
  ASSERT_TRUE(scripts);
  EXPECT_NE(scripts->body.find("plugin:dialog|message"), std::string::npos);
  EXPECT_NE(scripts->body.find("plugin:opener|open_url"), std::string::npos);
}

TEST_F(PageHostProgram, EventsArriveAsServerSentEvents) {
  httplib::Client refused("127.0.0.1", port);
  auto no_token = refused.Get("/events");
  ASSERT_TRUE(no_token);
  EXPECT_EQ(no_token->status, 403);

  std::atomic<bool> seen{false};
  std::string received;
  std::thread reader([&] {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(20, 0);
    client.Get(("/events?token=" + token).c_str(), [&](const char* data, size_t size) {
      received.append(data, size);
      if (received.find("event: log://log\n") != std::string::npos &&
          received.find("events reach the page", received.find("event: log://log\n")) != std::string::npos) {
        seen = true;
        return false;
      }
      return true;
    });
  });
  // The stream is open once the host has a listener; log until the record shows up.
  for (int i = 0; i < 50 && !seen; ++i) {
    invoke("plugin:log|log", {{"level", 3}, {"message", "events reach the page"}});
    std::this_thread::sleep_for(100ms);
  }
  reader.join();
  EXPECT_TRUE(seen) << received;
  EXPECT_NE(received.find("data: {"), std::string::npos);
}

TEST_F(PageHostProgram, EndsOnSigterm) {
  host->signal(SIGTERM);
  auto code = host->wait(10s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

}  // namespace
