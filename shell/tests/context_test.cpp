// The compiled-in context: the configuration the window and services are made from,
// and the permission table the bridge checks every service command against.
#include <gtest/gtest.h>

#include <set>

#include "app_context.hpp"
#include "call_helpers.hpp"

using testsupport::call_of;
using testsupport::invoke;

namespace {

TEST(AppContext, IdentityWindowAndServiceSettings) {
  ctx::AppContext context = ctx::generated_context();
  EXPECT_EQ(context.config.product_name, "Quarvel");
  EXPECT_EQ(context.config.identifier, "com.ostrel.quarvel");
  EXPECT_EQ(context.package.version.text(), "0.3.151");
  // Stops the test here when there is no window, since the next line takes the first one.
  ASSERT_EQ(context.config.windows.size(), 1u);
  const auto& main = context.config.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Quarvel");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1280, 720));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(800, 600));

  const auto& plugins = context.config.plugins;
  EXPECT_EQ(plugins.size(), 3u);
  EXPECT_EQ(plugins["fs"], fw::Json({{"requireLiteralLeadingDot", true}}));
  EXPECT_TRUE(plugins["store"].is_null());
  const auto& updater = plugins["updater"];
  EXPECT_EQ(updater["dangerousInsecureTransportProtocol"], false);
  // An assertion for the same reason: the first endpoint is read right after it.
  ASSERT_EQ(updater["endpoints"].size(), 1u);
  std::string endpoint = updater["endpoints"][0];
  EXPECT_EQ(endpoint.rfind("https://", 0), 0u);
  EXPECT_TRUE(endpoint.ends_with("/updates/download/latest"));
  // The address is fixed: it has no query and no braces for a placeholder to be filled in.
  EXPECT_EQ(endpoint.find_first_of("?{}"), std::string::npos);
  // Checks only the length of the key, so a cut or padded text is noticed but a different key of
  // the same length is not.
  EXPECT_EQ(updater["pubkey"].get<std::string>().size(), 152u);
}

TEST(AppContext, VersionParse) {
  EXPECT_EQ(ctx::parse_semver("0.3.151").patch, 151u);
  // One broken rule each: a part missing, a part that is no number, a fourth part, a leading zero,
  // no text, a prefix and a trailing blank. The parser must use up the whole text and not stop at
  // the first part that fits.
  for (const char* bad : {"0.3", "0.3.x", "0.3.151.1", "01.3.1", "", "v0.3.151", "0.3.151 "}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(ctx::parse_semver(bad), std::invalid_argument);
  }
}

class Permissions : public ::testing::Test {
 protected:
  ctx::CommandAuthority authority{ctx::default_permission_table()};
  // Gives the refusal text, or nullopt when the call may pass. The defaults describe the program's
  // own page in its main window, so a test names only what it changes.
  std::optional<std::string> check(const std::string& command, const std::string& origin = "quarvel://localhost",
                                   const std::string& window = "main") {
    auto call = call_of(command, fw::Json::object(), origin);
    call.source.window_label = window;
    return authority.check(call, "quarvel://localhost");
  }
};

TEST_F(Permissions, TableHoldsTheGrantsOfTheMainWindow) {
  const auto& table = authority.table();
  // The table does not guard own commands, which is why get_db_key passes in the next test; the
  // bridge checks their origin, window and frame itself.
  EXPECT_FALSE(table.own_commands_guarded);
  EXPECT_TRUE(table.refused_commands.empty());
  EXPECT_EQ(table.granted_commands.size(), 135u);
  std::map<std::string, int> per_service;
  for (const auto& [name, grants] : table.granted_commands) {
    // Each command has exactly one grant, and the assertion keeps grants[0] valid. A grant holds
    // only for the local origin and the window "main".
    ASSERT_EQ(grants.size(), 1u) << name;
    EXPECT_TRUE(grants[0].local_origin) << name;
    EXPECT_EQ(grants[0].window_patterns, std::vector<std::string>{"main"}) << name;
    EXPECT_TRUE(grants[0].webview_patterns.empty()) << name;
    auto bar = name.find('|');
    ASSERT_EQ(name.rfind("plugin:", 0), 0u);
    // "plugin:" is 7 characters long, so for "plugin:fs|read_file" the bar is at 9 and substr(7,
    // 2) gives "fs".
    per_service[name.substr(7, bar - 7)]++;
  }
  // These counts add up to the 135 above, so a grant added or removed changes both numbers, and
  // one moved between services changes only this map.
  std::map<std::string, int> expected = {{"app", 6},     {"dialog", 5}, {"event", 4},     {"fs", 14},
                                         {"image", 5},   {"log", 1},    {"menu", 22},     {"opener", 2},
                                         {"path", 8},    {"process", 2}, {"resources", 1}, {"sql", 5},
                                         {"store", 14},  {"tray", 11},  {"updater", 4},   {"webview", 4},
                                         {"window", 27}};
  EXPECT_EQ(per_service, expected);
}

// Each command is tried with an origin and a window label. Service names keep their case, so "FS"
// gets no grant, and an empty origin or a loopback address is as foreign as any web page.
TEST_F(Permissions, RefusalsAndPasses) {
  struct Case {
    const char* command;
    const char* origin;
    const char* window;
    bool passes;
  };
  const std::vector<Case> cases = {
      {"plugin:fs|read_file", "quarvel://localhost", "main", true},
      {"plugin:window|destroy", "quarvel://localhost", "main", true},
      {"plugin:dialog|message", "quarvel://localhost", "main", true},
      {"plugin:opener|open_url", "quarvel://localhost", "main", true},
      // Handle commands, renaming, window close and setters are not granted.
      {"plugin:fs|seek", "quarvel://localhost", "main", false},
      {"plugin:fs|fstat", "quarvel://localhost", "main", false},
      {"plugin:fs|ftruncate", "quarvel://localhost", "main", false},
      {"plugin:fs|rename", "quarvel://localhost", "main", false},
      {"plugin:window|close", "quarvel://localhost", "main", false},
      {"plugin:window|set_title", "quarvel://localhost", "main", false},
      {"plugin:window|set_size", "quarvel://localhost", "main", false},
      {"plugin:window|minimize", "quarvel://localhost", "main", false},
      {"plugin:window|show", "quarvel://localhost", "main", false},
      {"plugin:window|hide", "quarvel://localhost", "main", false},
      {"plugin:FS|read_file", "quarvel://localhost", "main", false},
      // A page that is not the program's own gets no grant, nor does another window.
      {"plugin:fs|read_file", "https://evil.example", "main", false},
      {"plugin:fs|read_file", "http://127.0.0.1:8080", "main", false},
      {"plugin:fs|read_file", "", "main", false},
      {"plugin:fs|read_file", "quarvel://localhost", "second", false},
      // Own commands are outside the table.
      {"get_db_key", "quarvel://localhost", "main", true},
      {"createpdf", "quarvel://localhost", "main", true},
      {"createpdftemplate", "quarvel://localhost", "main", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.origin + " in " + c.window);
    auto refusal = check(c.command, c.origin, c.window);
    if (c.passes) {
      EXPECT_EQ(refusal, std::nullopt);
    } else {
      // The text repeats the full name as the page sent it, with the service prefix.
      EXPECT_EQ(refusal, "Command " + std::string(c.command) + " not allowed by ACL");
    }
  }
}

TEST_F(Permissions, ScopesOfFilesAndAddresses) {
  auto fs = authority.fs_scope();
  // The order counts, as the lists are compared entry by entry. $APPDATA is listed itself as well
  // as what lies below it; the other three folders appear only through patterns for their
  // contents.
  EXPECT_EQ(fs.allow, (std::vector<std::string>{"$APPDATA", "$APPDATA/*", "$APPDATA/**/*", "$DOCUMENT/*", "$DOCUMENT/**/*",
                                                "$DESKTOP/*", "$DESKTOP/**/*", "$RESOURCE/*", "$RESOURCE/**/*"}));
  EXPECT_TRUE(fs.deny.empty());
  auto opener = authority.opener_scope();
  EXPECT_EQ(opener.allow, (std::vector<std::string>{"mailto:*", "tel:*", "http://*", "https://*"}));
  EXPECT_TRUE(opener.deny.empty());
}

// The bridge consults the table before any service runs: a refused call never reaches it.
TEST_F(Permissions, BridgeRefusesBeforeTheServiceRuns) {
  fw::Bridge bridge;
  int ran = 0;
  fw::Service fs;
  fs.name = "fs";
  // The service offers both commands, so a refusal of seek can only come from the table: without
  // the check it would run and answer "ran".
  for (const char* command : {"read_file", "seek"}) {
    fs.commands[command] = [&ran](const fw::Invocation&, const fw::Responder& r) {
      ++ran;
      r.resolve("ran");
    };
  }
  bridge.add_service(fs);
  // The bridge keeps this function, which uses the fixture's authority; the fixture outlives the
  // local bridge.
  bridge.set_authority([this](const fw::Invocation& call) { return authority.check(call, "quarvel://localhost"); });
  EXPECT_EQ(invoke(bridge, call_of("plugin:fs|seek")).value, "Command plugin:fs|seek not allowed by ACL");
  // The command is granted, so here the foreign origin alone causes the refusal.
  EXPECT_EQ(invoke(bridge, call_of("plugin:fs|read_file", {}, "https://evil.example")).value,
            "Command plugin:fs|read_file not allowed by ACL");
  // Checked before the permitted call below, which raises the counter.
  EXPECT_EQ(ran, 0);
  EXPECT_EQ(invoke(bridge, call_of("plugin:fs|read_file")).value, "ran");
  // A granted command no service offers is unknown, not refused.
  EXPECT_EQ(invoke(bridge, call_of("plugin:menu|new")).value, "Command plugin:menu|new not found");
}

}  // namespace
