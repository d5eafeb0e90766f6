// The page host against hostile clients over raw sockets: bodies decided from the head,
// slow and endless connections beside normal calls, deep nesting, and the passphrase
// gone from the host's initial environment.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "pagehost_program.hpp"

namespace {

// Reads the process's resident memory from its VmRSS line in /proc, which the kernel gives in kB.
// The result is -1 when the file can't be read or has no such line.
long resident_kib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // Skips the six characters of "VmRSS:"; stol passes over the blanks before the number and
    // stops at the unit.
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

TEST_F(PageHostProgram, HugeBodiesAreRefusedFromTheHeadAlone) {
  struct Case {
    const char* name;
    bool with_token;
    unsigned long long length;
    std::string answer;
  };
  const unsigned long long two_gb = 2ull << 30;
  // Without the token the same 2 GB length gets 403 rather than 413, so the token is judged before
  // the size. The last case, 67108865 bytes, is one byte over 64 MiB.
  for (const auto& c : std::vector<Case>{{"2 GB without the token", false, two_gb, "403 Forbidden"},
                                         {"2 GB with the token", true, two_gb, "413 Payload Too Large"},
                                         {"64 MiB and one byte", true, (64ull << 20) + 1, "413 Payload Too Large"}}) {
    SCOPED_TRACE(c.name);
    const long before = resident_kib(host->pid());
    int fd = connect_to(port);
    ASSERT_GE(fd, 0);
    std::string head = "POST /invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: " + origin +
                       "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(c.length) + "\r\n";
    if (c.with_token) head += "X-Ostrel-Token: " + token + "\r\n";
    ASSERT_TRUE(send_text(fd, head + "\r\n"));
    // Zeros stream in until the host closes the connection.
    std::atomic<unsigned long long> streamed{0};
    // Sending needs its own thread, since send blocks once the socket buffers fill while the test
    // waits for the answer. The loop ends at the first failed or short send, which is how it
    // notices that the host has closed.
    std::thread zeros([&] {
      const std::string block(1 << 16, '\0');
      while (streamed < c.length && send_text(fd, block)) streamed += block.size();
    });
    const auto start = std::chrono::steady_clock::now();
    std::string answer = read_until_closed(fd, 10s);
    const auto took = std::chrono::steady_clock::now() - start;
    ::shutdown(fd, SHUT_RDWR);
    // The shutdown before this makes a send that still blocks fail, so the join returns. The
    // descriptor is closed only afterwards, when the thread no longer uses it.
    zeros.join();
    ::close(fd);
    EXPECT_EQ(answer.rfind("HTTP/1.1 " + c.answer + "\r\n", 0), 0u) << answer.substr(0, 200);
    EXPECT_NE(answer.find(c.with_token ? "request too large" : "forbidden"), std::string::npos) << answer;
    EXPECT_LT(took, 3s);
    EXPECT_LT(streamed.load(), 512ull << 20);  // the host stopped taking the body
    // The limit is 32 MiB of growth, half of the smallest body here, so a host that kept a whole
    // body in memory would exceed it.
    EXPECT_LT(resident_kib(host->pid()) - before, 32 * 1024) << "KiB before: " << before;
  }
  EXPECT_EQ(invoke("greet", {{"name", "Ann"}})["ok"], true);
}

TEST_F(PageHostProgram, SlowConnectionsAndOpenStreamsLeaveCallsAnswered) {
  std::atomic<bool> done{false};
  std::vector<int> slow, streams;
  for (int i = 0; i < 40; ++i) {
    slow.push_back(connect_to(port));
    ASSERT_GE(slow.back(), 0);
    // The blank line that ends a head is left out, so the host keeps waiting for more headers.
    ASSERT_TRUE(send_text(slow.back(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    streams.push_back(connect_to(port));
    ASSERT_GE(streams.back(), 0);
    ASSERT_TRUE(send_text(streams.back(), "GET /events?token=" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
  }
  // A header line every second keeps each slow request's head unfinished.
  std::thread trickle([&] {
    for (int line = 0; !done; ++line) {
      for (int fd : slow) send_text(fd, "X-Line-" + std::to_string(line) + ": 1\r\n");
      std::this_thread::sleep_for(1s);
    }
  });
  for (int i = 0; i < 20; ++i) {
    httplib::Client client("127.0.0.1", port);
    // A call starved by the 80 open connections gives an empty result after five seconds instead
    // of hanging the test.
    client.set_read_timeout(5, 0);
    auto res = client.Post("/invoke", {{"X-Ostrel-Token", token}, {"Origin", origin}},
                           fw::Json{{"cmd", "greet"}, {"args", {{"name", "Ann"}}}}.dump(), "application/json");
    ASSERT_TRUE(res) << "call " << i;
    EXPECT_EQ(fw::Json::parse(res->body)["ok"], true);
  }
  done = true;
  // The trickle thread writes to the slow descriptors, so it must end before they are closed; it
  // sees the flag within about a second.
  trickle.join();
  for (int fd : slow) ::close(fd);
  for (int fd : streams) ::close(fd);
  EXPECT_EQ(invoke("greet", {{"name", "Ann"}})["ok"], true);
}

TEST_F(PageHostProgram, DeepNestingIsRefusedAndTheHostLives) {
  struct Case {
    int levels;
    bool refused;
  };
  // 257 is the first depth over the limit of 256. For it the name gets 255 opening and 255 closing
  // brackets, and the two enclosing objects make up the rest.
  for (auto c : {Case{200000, true}, Case{257, true}, Case{200, false}}) {
    SCOPED_TRACE(c.levels);
    // {"cmd": "greet", "args": {"name": [[...]]}}: the body itself adds two levels.
    std::string nested = std::string(c.levels - 2, '[') + std::string(c.levels - 2, ']');
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/invoke", {{"X-Ostrel-Token", token}, {"Origin", origin}},
                           R"({"cmd": "greet", "args": {"name": )" + nested + "}}", "application/json");
    ASSERT_TRUE(res);
    auto answer = fw::Json::parse(res->body);
    // The call with 200 levels fails too, because its name is an array and not text, so only the
    // error message tells the two refusals apart.
    EXPECT_EQ(answer["ok"], false);
    EXPECT_EQ(answer["error"] == "the call's JSON is nested deeper than 256 levels", c.refused) << answer.dump();
  }
  EXPECT_EQ(invoke("greet", {{"name", "Ann"}})["ok"], true);
}

TEST_F(PageHostProgram, PassphraseLeavesTheInitialEnvironment) {
  ASSERT_EQ(invoke("get_db_key")["value"], testsupport::kTestPassphrase);  // read, and still answered
  std::ifstream in("/proc/" + std::to_string(host->pid()) + "/environ", std::ios::binary);
  std::string environ((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Shows that the environment was really read: with an empty string the next check would pass
  // without proving anything.
  ASSERT_NE(environ.find("XDG_DATA_HOME="), std::string::npos);
  EXPECT_EQ(environ.find(testsupport::kTestPassphrase), std::string::npos);
}

}  // namespace
