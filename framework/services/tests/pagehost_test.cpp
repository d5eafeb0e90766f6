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
}

}  // namespace
