// The own commands through the bridge: argument decoding, get_db_key, greet and the
// secure configuration, with the texts the page sees.
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "call_helpers.hpp"
#include "commands.hpp"
#include "secure_config.hpp"
#include "test_support.hpp"

using testsupport::call_of;
using testsupport::invoke;

namespace {

// The trusted origin is the one call_of uses by default, so a plain call counts as coming from the
// program's own page.
fw::Bridge own_command_bridge() {
  fw::Bridge bridge;
  bridge.set_own_commands(shell::dispatch_command);
  bridge.set_trusted_origin("quarvel://localhost");
  return bridge;
}

// One call and its answer: expected holds the result when ok is true and the error text when it is
// false, just as Answer::value does.
struct Case {
  const char* name;
  const char* command;
  fw::Json args;
  bool ok;
  fw::Json expected;
};

class OwnCommands : public ::testing::Test {
 protected:
  // Set anew for each test, because taking the passphrase removes the variable. The bridge member
  // is built before SetUp runs, so the variable only has to be there by the first call, not when
  // the bridge is made.
  void SetUp() override { setenv("OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase, 1); }
  fw::Bridge bridge = own_command_bridge();
};

// The rules behind the texts: member names match exactly, unknown members are ignored, null is a
// wrong type and not a missing key, and arguments are decoded in order, so a call that lacks both
// key and value complains about key. In the text for the name with a trailing blank, one of the
// two blanks belongs to the name.
TEST_F(OwnCommands, DecodeArgumentsAsThePageSeesThem) {
  const std::vector<Case> cases = {
      {"greet Ann", "greet", {{"name", "Ann"}}, true, "Hello, Ann! You've been greeted from C++!"},
      {"greet without name", "greet", fw::Json::object(), false,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet with null", "greet", {{"name", nullptr}}, false,
       "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {"greet with a number", "greet", {{"name", 5}}, false,
       "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"greet with a key in other case", "greet", {{"Name", "Ann"}}, false,
       "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet ignores other members", "greet", {{"name", "Bo"}, {"extra", 1}}, true,
       "Hello, Bo! You've been greeted from C++!"},
      {"get_db_key without arguments", "get_db_key", fw::Json::object(), true, testsupport::kTestPassphrase},
      {"get_db_key with arbitrary members", "get_db_key", {{"x", 1}, {"key", nullptr}}, true,
       testsupport::kTestPassphrase},
      {"get_db_key without an arguments object", "get_db_key", nullptr, true, testsupport::kTestPassphrase},
      {"get_secure_config with null", "get_secure_config", {{"key", nullptr}}, false,
       "invalid args `key` for command `get_secure_config`: invalid type: null, expected a string"},
      {"get_secure_config with a number", "get_secure_config", {{"key", 7}}, false,
       "invalid args `key` for command `get_secure_config`: invalid type: integer `7`, expected a string"},
      {"get_secure_config with a list", "get_secure_config", {{"key", {1, 2}}}, false,
       "invalid args `key` for command `get_secure_config`: invalid type: sequence, expected a string"},
      {"set_secure_config without value", "set_secure_config", {{"key", "backend_url"}}, false,
       "invalid args `value` for command `set_secure_config`: command set_secure_config missing required key value"},
      {"set_secure_config decodes key first", "set_secure_config", fw::Json::object(), false,
       "invalid args `key` for command `set_secure_config`: command set_secure_config missing required key key"},
      {"capitals are another name", "GET_DB_KEY", fw::Json::object(), false, "Command GET_DB_KEY not found"},
      {"a trailing blank is another name", "get_db_key ", fw::Json::object(), false,
       "Command get_db_key  not found"},
      {"unknown name", "delete_everything", fw::Json::object(), false, "Command delete_everything not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto answer = invoke(bridge, call_of(c.command, c.args));
    // The count is 0 when no answer came before invoke gave up, which tells a silent command from
    // one that was refused.
    EXPECT_EQ(answer.count, 1);
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.value, c.expected);
  }
}

TEST_F(OwnCommands, BytesPayloadIsRefusedWithItsOwnText) {
  auto call = call_of("greet");
  // With this flag the missing name is reported as a payload of the wrong kind, not as a missing
  // key, though args is an empty object as in the table above.
  call.bytes_payload = true;
  call.bytes = "raw";
  auto answer = invoke(bridge, call);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.value,
            "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call "
            "used a bytes payload");
  // get_db_key reads no argument, so a bytes payload does not matter to it.
  call.command = "get_db_key";
  // The same call object with only its command changed still carries the bytes.
  EXPECT_EQ(invoke(bridge, call).value, testsupport::kTestPassphrase);
}

TEST_F(OwnCommands, RefusedArgumentsLeaveTheConfigurationAlone) {
  // Both calls name a valid key and fail on the value, once by its type and once by its absence. A
  // command that touched the record before all its arguments were decoded would show up in the
  // read that follows.
  invoke(bridge, call_of("set_secure_config", {{"key", "backend_url"}, {"value", 5}}));
  invoke(bridge, call_of("set_secure_config", {{"key", "backend_url"}}));
  EXPECT_EQ(invoke(bridge, call_of("get_secure_config", {{"key", "backend_url"}})).value,
            shell::default_secure_config().backend_url);
}

TEST_F(OwnCommands, PassphraseLeavesTheEnvironmentOnceTaken) {
  // The order matters: the first take clears the variable, and the later get_db_key can then only
  // answer from what the program kept in memory.
  EXPECT_EQ(shell::take_passphrase(), testsupport::kTestPassphrase);
  EXPECT_EQ(std::getenv("OSTREL_DB_PASSPHRASE"), nullptr);
  EXPECT_EQ(invoke(bridge, call_of("get_db_key")).value, testsupport::kTestPassphrase);
}

// The sign-in session's secret: the same text for every call of a run, random, never empty.
TEST_F(OwnCommands, SessionSecretIsOneRandomTextPerRun) {
  auto first = invoke(bridge, call_of("session_secret"));
  ASSERT_TRUE(first.ok);
  const std::string secret = first.value.get<std::string>();
  // 64 hexadecimal digits stand for 32 bytes, two digits each.
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_EQ(secret.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(secret, std::string(64, '0'));
  // An equal second answer shows that the secret is kept and not drawn again for each call.
  EXPECT_EQ(invoke(bridge, call_of("session_secret")).value, secret);
  auto foreign = invoke(bridge, call_of("session_secret", fw::Json::object(), "https://evil.example"));
  EXPECT_FALSE(foreign.ok);
  EXPECT_EQ(foreign.value, "Command session_secret is only answered to the program's own page");
}

// Each of the three calls differs from an answered one in a single field, the origin, the window
// label or the frame, so each condition has to refuse on its own.
TEST_F(OwnCommands, OnlyTheProgramsOwnPageInTheMainWindowIsAnswered) {
  auto foreign = call_of("get_db_key", fw::Json::object(), "https://evil.example");
  auto other_window = call_of("get_db_key");
  other_window.source.window_label = "second";
  auto subframe = call_of("get_db_key");
  subframe.source.main_frame = false;
  for (const auto& call : {foreign, other_window, subframe}) {
    auto answer = invoke(bridge, call);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "Command get_db_key is only answered to the program's own page");
  }
}

TEST_F(OwnCommands, PdfCallsAreAnsweredByTheirTasksEachOnce) {
  // Without content each task refuses before it writes or starts anything.
  auto first = std::async(std::launch::async, [&] { return invoke(bridge, call_of("createpdf")); });
  // The async policy gives each call its own thread, so the two can overlap; the default policy
  // could put a call off until get(). The futures wait for their threads when destroyed, so the
  // bridge outlives both calls.
  auto second = std::async(std::launch::async, [&] { return invoke(bridge, call_of("createpdftemplate")); });
  for (auto* f : {&first, &second}) {
    auto answer = f->get();
    EXPECT_EQ(answer.count, 1);
    EXPECT_FALSE(answer.ok);
  }
}

TEST(SecureConfig, DefaultsAndChanges) {
  const std::string backend = shell::default_secure_config().backend_url;
  EXPECT_EQ(backend.rfind("https://", 0), 0u);
  EXPECT_EQ(backend.find('/', 8), std::string::npos);  // scheme and host only
  EXPECT_EQ(shell::lookup_config_key("api_base_url"), backend);
  EXPECT_EQ(shell::lookup_config_key("backend_url"), backend);
  EXPECT_EQ(shell::lookup_config_key("encryption_enabled"), "true");

  struct Switch {
    const char* value;
    const char* reads;
  };
  // The repeated "false" entries switch the setting off before "FALSE", "0" and the empty text, so
  // these have to turn it on themselves and cannot pass by leaving it on.
  for (auto s : std::vector<Switch>{{"false", "false"}, {"FALSE", "true"}, {"false", "false"}, {"0", "true"},
                                    {"false", "false"}, {"", "true"}, {"no", "true"}, {" false", "true"}}) {
    SCOPED_TRACE(s.value);
    EXPECT_EQ(shell::update_config_key("encryption_enabled", s.value), std::nullopt);
    EXPECT_EQ(shell::lookup_config_key("encryption_enabled"), s.reads);
  }

  // Addresses are stored as given, without a check of their form, and the two address keys change
  // independently although they share a default.
  EXPECT_EQ(shell::update_config_key("backend_url", "not an address"), std::nullopt);
  EXPECT_EQ(shell::lookup_config_key("backend_url"), "not an address");
  EXPECT_EQ(shell::lookup_config_key("api_base_url"), backend);
  EXPECT_EQ(shell::update_config_key("backend_url", ""), std::nullopt);
  // An empty value is still a value: lookup gives an empty text here, while nullopt is kept for an
  // unknown key.
  EXPECT_EQ(shell::lookup_config_key("backend_url"), "");

  // Keys are compared with their case, so the capital form is unknown.
  EXPECT_EQ(shell::lookup_config_key("BACKEND_URL"), std::nullopt);
  EXPECT_EQ(shell::update_config_key("timeout", "30"), "Unknown config key: timeout");
  EXPECT_EQ(shell::lookup_config_key("api_base_url"), backend);
}

// Reading and writing an unknown key give different texts, and a successful change answers null.
// The last read shows that a change made by one call is seen by the next.
TEST(SecureConfig, CommandTexts) {
  fw::Bridge bridge = own_command_bridge();
  EXPECT_EQ(invoke(bridge, call_of("get_secure_config", {{"key", "BACKEND_URL"}})).value,
            "Config key 'BACKEND_URL' not found");
  auto set = invoke(bridge, call_of("set_secure_config", {{"key", "timeout"}, {"value", "30"}}));
  EXPECT_FALSE(set.ok);
  EXPECT_EQ(set.value, "Unknown config key: timeout");
  auto ok = invoke(bridge, call_of("set_secure_config", {{"key", "api_base_url"}, {"value", "https://x.example"}}));
  EXPECT_TRUE(ok.ok);
  EXPECT_TRUE(ok.value.is_null());
  EXPECT_EQ(invoke(bridge, call_of("get_secure_config", {{"key", "api_base_url"}})).value, "https://x.example");
}

// Each test runs in its own process under CTest, so this is the record's first use.
TEST(SecureConfig, ConcurrentFirstUseMakesOneRecord) {
  std::vector<std::thread> threads;
  // Sized before the threads start, so the vector never moves its elements and each thread can
  // write its own slot without a lock.
  std::vector<std::string> seen(16);
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([i, &seen] {
      // Thread 0 changes a key that no other thread reads, so all 16 reads must give the default
      // in whatever order the threads run.
      if (i == 0) shell::update_config_key("backend_url", "https://changed.example");
      seen[i] = shell::lookup_config_key("api_base_url").value_or("missing");
    });
  }
  // All threads must have ended before seen is read, and before the change made by thread 0 can be
  // relied on.
  for (auto& t : threads) t.join();
  for (const auto& value : seen) EXPECT_EQ(value, shell::default_secure_config().api_base_url);
  // The change of the first thread was not lost to a second creation.
  EXPECT_EQ(shell::lookup_config_key("backend_url"), "https://changed.example");
}

}  // namespace

namespace {

// The first answer wins: a later reject or exception changes nothing. An exception before any
// answer becomes the error text, and a handler that does neither still gets an answer made for it,
// so the page is not left waiting.
TEST(Responder, ExactlyOneAnswerPerCall) {
  struct Case {
    const char* name;
    std::function<void(const fw::Invocation&, const fw::Responder&)> handler;
    bool ok;
    fw::Json value;
  };
  const std::vector<Case> cases = {
      {"answers twice", [](const fw::Invocation&, const fw::Responder& r) { r.resolve(1); r.reject("late"); }, true, 1},
      {"throws", [](const fw::Invocation&, const fw::Responder&) { throw std::runtime_error("broken handler"); },
       false, "broken handler"},
      {"answers, then throws",
       [](const fw::Invocation&, const fw::Responder& r) { r.resolve(2); throw std::runtime_error("after"); }, true, 2},
      {"drops the call", [](const fw::Invocation&, const fw::Responder&) {}, false,
       "the command ended without an answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fw::Bridge bridge;
    fw::Service service;
    service.name = "probe";
    // The page reaches this handler as "plugin:probe|run", the service name before the bar and the
    // command after it.
    service.commands["run"] = c.handler;
    bridge.add_service(service);
    int answers = 0;
    bool ok = false;
    fw::Json value;
    // The callback writes to locals that are read as soon as handle returns, so each of these
    // handlers has to be answered by then, the one that drops its call included.
    bridge.handle(call_of("plugin:probe|run"), fw::Responder([&](bool o, fw::Json v) {
                    ++answers;
                    ok = o;
                    value = std::move(v);
                  }));
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(value, c.value);
  }
}

}  // namespace
