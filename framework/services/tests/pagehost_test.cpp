// The page's database road through the real page host program: the same calls give
// the same answers as in the window.
#include <gtest/gtest.h>
#include <httplib.h>

#include <regex>

#include "child_process.hpp"
#include "sql_road.hpp"

namespace {

using namespace std::chrono_literals;

TEST(PageHost, DatabaseRoadGivesTheWindowsAnswers) {
  testsupport::TempDir dir;
  const auto steps = road::steps(road::make_database(dir / "data"));
  testsupport::ChildProcess host(OSTREL_PAGEHOST_PATH, {"--port", "0"},
                                 {{"HOME", dir.path().string()},
                                  {"XDG_DATA_HOME", (dir / "data").string()},
                                  {"XDG_STATE_HOME", (dir / "state").string()},
                                  {"XDG_CACHE_HOME", (dir / "cache").string()},
                                  {"OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase}},
                                 dir.path());
  auto line = host.wait_for_line("PAGEHOST_URL=", 30s);
  ASSERT_TRUE(line) << host.err();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) << *line;
  const int port = std::stoi(m[1]);
  const httplib::Headers headers{{"X-Ostrel-Token", m[2]}, {"Origin", "http://127.0.0.1:" + m[1].str()}};

  httplib::Client client("127.0.0.1", port);
  for (const auto& step : steps) {
    auto res = client.Post("/invoke", headers, fw::Json{{"cmd", step.command}, {"args", step.args}}.dump(),
                           "application/json");
    ASSERT_TRUE(res) << step.command;
    ASSERT_EQ(res->status, 200) << step.command << ": " << res->body;
    EXPECT_EQ(fw::Json::parse(res->body), step.answer) << step.command << " " << step.args.dump();
  }

  // Each page holds its own connection, and a page that has gone (POST /closed) takes only
  // its own along.
  const std::string db = steps.front().args["db"];
  auto as_page = [&](const std::string& page) {
    auto named = headers;
    named.emplace("X-Ostrel-Page", page);
    return named;
  };
  auto call = [&](const std::string& page, const std::string& command, const fw::Json& args) {
    auto res = client.Post("/invoke", as_page(page), fw::Json{{"cmd", command}, {"args", args}}.dump(), "application/json");
    return res ? fw::Json::parse(res->body) : fw::Json();
  };
  std::string left = call("left", "plugin:sql|load", {{"db", db}})["value"];
  std::string right = call("right", "plugin:sql|load", {{"db", db}})["value"];
  ASSERT_NE(left, right);
  for (const auto& [page, handle] : {std::pair{"left", left}, std::pair{"right", right}}) {
    for (const std::string& keying :
         {base::key_statement(testsupport::kTestPassphrase), std::string("PRAGMA cipher_compatibility = 3;")}) {
      call(page, "plugin:sql|execute", {{"db", handle}, {"query", keying}, {"values", fw::Json::array()}});
    }
  }
  auto res = client.Post("/closed", as_page("left"), "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  auto select = [&](const std::string& page, const std::string& handle) {
    return call(page, "plugin:sql|select", {{"db", handle}, {"query", "SELECT 1"}, {"values", fw::Json::array()}});
  };
  EXPECT_EQ(select("left", left), (fw::Json{{"ok", false}, {"error", "database is not open: " + left}}));
  EXPECT_EQ(select("right", right)["ok"], true);
  // Without the run's token nothing is closed.
  EXPECT_EQ(client.Post("/closed", {{"X-Ostrel-Page", "right"}}, "", "text/plain")->status, 403);
  EXPECT_EQ(select("right", right)["ok"], true);
}

}  // namespace
