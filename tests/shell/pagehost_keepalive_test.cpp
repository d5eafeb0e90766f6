// Calls on one kept-alive connection, as the browser sends them: a later call must not wait
// on the client's delayed acknowledgement of the answer's first piece (about 40 ms a call).
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <regex>

#include "bridge.hpp"
#include "child_process.hpp"
#include "test_support.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(PageHostKeptAlive, LaterCallsAnswerAsFastAsTheFirst) {
  testsupport::TempDir dir;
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
  const httplib::Headers headers{{"X-Ostrel-Token", m[2]}, {"Origin", "http://127.0.0.1:" + m[1].str()}};
  const std::string call = fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump();

  // The client sends each request in one piece, so any wait is the server's.
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  std::vector<double> ms;
  for (int i = 0; i < 7; ++i) {
    const auto start = Clock::now();
    auto res = client.Post("/invoke", headers, call, "application/json");
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    ASSERT_TRUE(res) << "call " << i;
    ASSERT_EQ(res->status, 200) << res->body;
    ASSERT_EQ(fw::Json::parse(res->body)["value"], "Hello, Ann! You've been greeted from C++!");
  }
  // The first call opens the connection; a stall shows on every later one.
  std::vector<double> later(ms.begin() + 1, ms.end());
  std::nth_element(later.begin(), later.begin() + later.size() / 2, later.end());
  const double later_median = later[later.size() / 2];
  EXPECT_LT(later_median, 3 * ms[0] + 10) << "first call " << ms[0] << " ms, later calls' median " << later_median << " ms";
}

}  // namespace
