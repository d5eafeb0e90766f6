// Calls on one kept-alive connection, as the browser sends them: a later call must not wait
// on the client's delayed acknowledgement of the answer's first piece (about 40 ms a call).
#include <algorithm>
#include <chrono>

#include "pagehost_program.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using PageHostKeptAlive = PageHostProgram;

TEST_F(PageHostKeptAlive, LaterCallsAnswerAsFastAsTheFirst) {
  const httplib::Headers headers{{"X-Ostrel-Token", token}, {"Origin", origin}};
  const std::string call = fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump();

  // The client sends each request in one piece, so any wait is the server's.
  httplib::Client client("127.0.0.1", port);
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
