// The page host as tests and development start it: the token, the origin rule, the
// same answers as the window, the page scripts in front of the page, events as
// server-sent events, and the end on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <future>
#include <regex>
#include <thread>

#include "pagehost.hpp"
#include "pagehost_program.hpp"

namespace {

using namespace std::chrono_literals;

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

class PageHostWithoutDisplay : public PageHostProgram {
 protected:
  PageHostWithoutDisplay() { extra_env = {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}; }
};

// GTK ends a program that shows a dialog without a display: every dialog is refused with the
// reason instead, and the host serves on.
TEST_F(PageHostWithoutDisplay, RefusesEveryDialogAndServesOn) {
  const fw::Json refused = {
      {"ok", false},
      {"error", "No dialog can be shown: this program runs without a display (start it in a graphical session)"}};
  const std::pair<const char*, fw::Json> dialogs[] = {
      {"plugin:dialog|save", {{"title", "Save Database Backup"}, {"defaultPath", "quarvel_backup.db"}}},
      {"plugin:dialog|open", {{"title", "Select Database Backup File to Restore"}}},
      {"plugin:dialog|message", {{"message", "Saved"}}},
      {"plugin:dialog|confirm", {{"message", "Delete?"}}},
      {"plugin:dialog|ask", {{"message", "Restore now?"}}},
  };
  for (const auto& [command, args] : dialogs) EXPECT_EQ(invoke(command, args), refused) << command;
  EXPECT_EQ(invoke("plugin:app|name"), fw::Json({{"ok", true}, {"value", "Quarvel"}}));
  EXPECT_FALSE(host->wait(0ms)) << host->err();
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

// A browser on 127.0.0.1 asks for brotli; compressing the page's script for each request took
// seconds on a busy machine, so the host sends what it serves as it is.
TEST_F(PageHostProgram, ServesThePageAsItIsToABrowserThatAsksForCompression) {
  httplib::Client client("127.0.0.1", port);
  const httplib::Headers browser{{"Accept-Encoding", "gzip, deflate, br"}};
  auto page = client.Get("/", browser);
  ASSERT_TRUE(page);
  std::smatch script;
  ASSERT_TRUE(std::regex_search(page->body, script, std::regex(R"re(src="(/assets/[^"]+\.js)")re"))) << page->body.substr(0, 600);
  for (const std::string path : {std::string("/"), script[1].str(), std::string("/__ostrel/page-scripts.js")}) {
    auto answer = client.Get(path, browser);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
    EXPECT_FALSE(answer->has_header("Content-Encoding")) << path << ": " << answer->get_header_value("Content-Encoding");
    EXPECT_EQ(answer->get_header_value("Content-Length"), std::to_string(answer->body.size())) << path;
  }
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

// A stop that comes before the listening thread has run must still end it.
TEST(PageHostTransport, StopsRightAfterStart) {
  fw::Bridge bridge;
  fw::Emitter emitter;
  for (int i = 0; i < 200; ++i) {
    auto finished = std::async(std::launch::async, [&] {
      fw::PageHost host(0);
      host.start(bridge, emitter, nullptr);
      host.stop();
    });
    ASSERT_EQ(finished.wait_for(10s), std::future_status::ready) << "start " << i;
  }
}

TEST_F(PageHostProgram, EndsOnSigterm) {
  host->signal(SIGTERM);
  auto code = host->wait(10s);
  ASSERT_TRUE(code);
  EXPECT_EQ(*code, 0);
}

}  // namespace
