// Calls on one kept-alive connection, as the browser and the test kit send them: a later call
// must not wait on the client's delayed acknowledgement of the answer's first piece (about
// 40 ms a call); every request on the connection is checked on its own; an answer comes in one
// piece; and the host's stop ends a connection that waits for its next request.
#include <netinet/tcp.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <future>

#include "events.hpp"
#include "pagehost.hpp"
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

// One answer read from a kept connection: its head and the body its length names.
struct RawAnswer {
  int status = 0;
  std::string head, body;
  bool closes = false;  // the host ends the connection after it
};

std::string request_text(const std::string& path, const httplib::Headers& headers, const std::string& body) {
  std::string text = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  return text + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The answer to HEAD has no body, whatever length its head gives.
std::optional<RawAnswer> read_answer(int fd, bool with_body = true) {
  std::string received;
  std::size_t head_end = std::string::npos, length = 0;
  while (head_end == std::string::npos || received.size() < head_end + length) {
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    if (::poll(&p, 1, 10000) <= 0) return std::nullopt;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return std::nullopt;
    received.append(buffer, static_cast<std::size_t>(n));
    if (head_end == std::string::npos && (head_end = received.find("\r\n\r\n")) != std::string::npos) {
      head_end += 4;
      std::smatch m;
      const std::string head = received.substr(0, head_end);
      if (!std::regex_search(head, m, std::regex("\r\nContent-Length: (\\d+)\r\n", std::regex::icase))) return std::nullopt;
      length = with_body ? std::stoul(m[1]) : 0;
    }
  }
  RawAnswer answer;
  answer.head = received.substr(0, head_end);
  answer.body = received.substr(head_end, length);
  answer.status = std::stoi(answer.head.substr(9, 3));
  answer.closes = answer.head.find("\r\nConnection: close\r\n") != std::string::npos;
  return answer;
}

// The kernel's TCP_INFO goes on past the C library's struct, which ends at tcpi_total_retrans.
struct KernelTcpInfo {
  tcp_info known;
  std::uint64_t pacing_rate, max_pacing_rate, bytes_acked, bytes_received;
  std::uint32_t segs_out, segs_in, notsent_bytes, min_rtt, data_segs_in;
};
static_assert(offsetof(KernelTcpInfo, data_segs_in) == 152, "the kernel's layout of tcp_info");

// Segments with data that came in on the connection so far.
unsigned data_segments_in(int fd) {
  KernelTcpInfo info{};
  socklen_t size = sizeof info;
  return ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.data_segs_in : 0;
}

TEST_F(PageHostKeptAlive, EveryRequestOnTheConnectionIsCheckedOnItsOwn) {
  const std::string greet = fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump();
  const std::string key = fw::Json{{"cmd", "get_db_key"}, {"args", fw::Json::object()}}.dump();
  struct Case {
    const char* name;
    httplib::Headers headers;  // of the second request; a page is added where `as_page`
    bool as_page;
    std::string body;
    int status;
    std::string answer;  // found in the second answer's body
  };
  const std::vector<Case> cases = {
      {"the page's own secret", {{"X-Ostrel-Token", token}, {"Origin", origin}}, true, greet, 200, "Hello, Ann!"},
      {"no page (the shared page)", {{"X-Ostrel-Token", token}, {"Origin", origin}}, false, greet, 200, "Hello, Ann!"},
      {"another page's origin", {{"X-Ostrel-Token", token}, {"Origin", "https://evil.example"}}, true, key, 200,
       "only answered to the program's own page"},
      {"a wrong token", {{"X-Ostrel-Token", std::string(32, '0')}, {"Origin", origin}}, true, greet, 403, "forbidden"},
      {"no token", {{"Origin", origin}}, true, greet, 403, "forbidden"},
      {"a secret never handed out", {{"X-Ostrel-Token", token}, {"Origin", origin}, {"X-Ostrel-Page", std::string(32, 'a')}},
       false, greet, 403, "unknown page"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(send_text(fd, request_text("/page", {{"X-Ostrel-Token", token}}, "")));
    auto page = read_answer(fd);
    ASSERT_TRUE(page && page->status == 200);
    const std::string secret = fw::Json::parse(page->body)["page"];
    httplib::Headers own{{"X-Ostrel-Token", token}, {"Origin", origin}, {"X-Ostrel-Page", secret}};

    ASSERT_TRUE(send_text(fd, request_text("/invoke", own, greet)));
    auto first = read_answer(fd);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_NE(first->body.find("Hello, Ann!"), std::string::npos) << first->body;

    httplib::Headers headers = c.headers;
    if (c.as_page) headers.emplace("X-Ostrel-Page", secret);
    ASSERT_TRUE(send_text(fd, request_text("/invoke", headers, c.body)));
    auto second = read_answer(fd);
    ASSERT_TRUE(second) << "no answer to the second request on the connection";
    EXPECT_EQ(second->status, c.status) << second->body;
    EXPECT_NE(second->body.find(c.answer), std::string::npos) << second->body;
    if (c.status == 200) {
      // The connection serves on, and its next request is checked again.
      ASSERT_TRUE(send_text(fd, request_text("/invoke", {{"Origin", origin}}, greet)));
      auto third = read_answer(fd);
      ASSERT_TRUE(third);
      EXPECT_EQ(third->status, 403);
    } else {
      // A refused request's connection ends: its unread body must never pass for a request.
      EXPECT_TRUE(second->closes) << second->head;
      EXPECT_EQ(read_until_closed(fd, 10s), "");
    }
    ::close(fd);
  }
}

TEST_F(PageHostKeptAlive, EachAnswerComesInOnePiece) {
  // An empty file is an empty database: a select answers from it without a key.
  const auto file = dir.path() / "empty.db";
  { std::ofstream{file}; }
  const httplib::Headers headers{{"X-Ostrel-Token", token}, {"Origin", origin}};
  const std::string db = "sqlite:" + file.string();
  struct Case {
    const char* name;
    std::string body;
    int status;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a value", fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump(), 200,
       R"({"ok":true,"value":"Hello, Ann! You've been greeted from C++!"})"},
      {"a load", fw::Json{{"cmd", "plugin:sql|load"}, {"args", {{"db", db}}}}.dump(), 200,
       fw::Json{{"ok", true}, {"value", db + "#1"}}.dump()},
      // A select's rows are written apart from the answer's head and tail.
      {"a select's rows",
       fw::Json{{"cmd", "plugin:sql|select"}, {"args", {{"db", db + "#1"}, {"query", "SELECT 1 AS one"}, {"values", fw::Json::array()}}}}.dump(),
       200, R"({"ok":true,"value":[{"columns":["one"]},[1]]})"},
      {"a failure", fw::Json{{"cmd", "greet"}}.dump(), 200, "missing required key name"},
      {"a body that is no call", "[1]", 400, "expected {\\\"cmd\\\""},
  };
  int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const unsigned before = data_segments_in(fd);
    ASSERT_TRUE(send_text(fd, request_text("/invoke", headers, c.body)));
    auto answer = read_answer(fd);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_NE(answer->body.find(c.answer), std::string::npos) << answer->body;
    // Each piece of its own is a packet, and a wake-up of the caller to read it.
    EXPECT_EQ(data_segments_in(fd) - before, 1u) << answer->head;
  }
  ::close(fd);
}

TEST_F(PageHostKeptAlive, AnAnswerWithoutItsBodyGoesOutAndTheConnectionServesOn) {
  int fd = connect_to(port);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_text(fd, "HEAD / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto head = read_answer(fd, false);
  ASSERT_TRUE(head) << "no answer to HEAD";
  EXPECT_EQ(head->status, 200);
  ASSERT_TRUE(send_text(fd, request_text("/invoke", {{"X-Ostrel-Token", token}, {"Origin", origin}},
                                         fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump())));
  auto call = read_answer(fd);
  ASSERT_TRUE(call) << "no answer after HEAD";
  EXPECT_EQ(call->body, R"({"ok":true,"value":"Hello, Ann! You've been greeted from C++!"})");
  ::close(fd);
}

// The host stops at once beside a connection kept open for a next request that never comes.
TEST(PageHostTransport, StopEndsAConnectionWaitingForItsNextRequest) {
  fw::Bridge bridge;
  fw::Emitter emitter;
  fw::PageHost host(0);
  host.start(bridge, emitter, nullptr);
  int fd = connect_to(host.port());
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(send_text(fd, "GET /page.html HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  auto answer = read_answer(fd);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 404);
  ASSERT_FALSE(answer->closes);

  // The host keeps an idle connection 5 s: a stop that waited for it would still be running.
  auto stopped = std::async(std::launch::async, [&] { host.stop(); });
  EXPECT_EQ(stopped.wait_for(2500ms), std::future_status::ready) << "the stop waited for the idle connection";
  EXPECT_EQ(read_until_closed(fd, 2500ms), "");
  stopped.wait();
  ::close(fd);
}

}  // namespace
