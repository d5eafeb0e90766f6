#include <gtest/gtest.h>

#include <filesystem>

#include "scope.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;

class Scope : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  fs::path app = dir / "share/com.ostrel.quarvel";
  fs::path docs = dir / "Documents";
  fs::path desk = dir / "Desktop";
  fs::path res = dir / "bin/resources";

  void SetUp() override {
    for (const auto& d : {app, docs, desk, res, dir / "outside"}) fs::create_directories(d);
  }
  fw::FileScope scope(std::vector<std::string> deny = {}) {
    return fw::FileScope({"$APPDATA/*", "$APPDATA/**/*", "$DOCUMENT/*", "$DOCUMENT/**/*", "$DESKTOP/*",
                          "$DESKTOP/**/*", "$RESOURCE/*", "$RESOURCE/**/*"},
                         std::move(deny), {{"$APPDATA", app}, {"$DOCUMENT", docs}, {"$DESKTOP", desk}, {"$RESOURCE", res}});
  }
};

TEST_F(Scope, PathsInsideAndOutside) {
  fs::create_symlink("/etc", app / "etc-link");
  fs::create_symlink(docs, app / "docs-link");
  fs::create_symlink(app / "plain.txt", app / ".dot-link");
  fs::create_symlink(app / ".hidden", app / "hidden-link");
  fs::create_symlink(dir / "outside", desk / "out-link");

  struct Case {
    fs::path path;
    bool allowed;
  };
  const std::string a = app.string();
  const Case cases[] = {
      {app / "ostrel.db", true},
      {app / "bgimage/letterhead.png", true},
      {app / "signatures/deep/er/7.png", true},
      {docs / "a/b/c/report.pdf", true},
      {desk / "x.txt", true},
      {res / "ostrel.db", true},
      // The folders themselves are not inside.
      {app, false},
      {a + "/", false},
      {docs, false},
      {"/etc/passwd", false},
      {dir / "bin/ostrel.conf", false},
      // Names beginning with "." are matched by no wildcard.
      {app / ".hidden", false},
      {app / "sub/.hidden/x.png", false},
      {app / ".config/x", false},
      {app / "file.", true},
      // Case and separators are literal here.
      {dir / "share/COM.OSTREL.QUARVEL/ostrel.db", false},
      {a + "\\ostrel.db", false},
      // "." and ".." are resolved before matching.
      {a + "/./ostrel.db", true},
      {a + "/sub/../ostrel.db", true},
      {a + "/../escape.txt", false},
      {a + "/bgimage/../../../outside/x", false},
      {docs.string() + "/../Desktop/x.txt", true},
      // Symlinks: where the path leads counts as well as how it is written.
      {app / "etc-link/passwd", false},
      {app / "docs-link/inside.txt", true},
      {a + "/etc-link/../ostrel.db", false},
      {app / ".dot-link", false},
      {app / "hidden-link/x", false},
      {desk / "out-link/x", false},
      // Only absolute paths.
      {"ostrel.db", false},
      {"", false},
  };
  auto s = scope();
  for (const auto& c : cases) EXPECT_EQ(s.allows(c.path), c.allowed) << c.path;
  EXPECT_EQ(s.check(app), "forbidden path: " + a);
  EXPECT_EQ(s.check(app / "ostrel.db"), std::nullopt);
}

// A pattern that is only a variable names the folder itself and nothing below it.
TEST_F(Scope, BareVariableIsTheFolderItself) {
  fw::FileScope s({"$APPDATA"}, {}, {{"$APPDATA", app}});
  EXPECT_TRUE(s.allows(app));
  EXPECT_TRUE(s.allows(app.string() + "/"));
  EXPECT_TRUE(s.allows(app / "sub/.."));
  EXPECT_FALSE(s.allows(app / "ostrel.db"));
  EXPECT_FALSE(s.allows(app.parent_path()));
  EXPECT_FALSE(s.allows(app / ".."));
}

TEST_F(Scope, DialogPicksAndDenyEntries) {
  auto s = scope({"$APPDATA/private/**/*", "$APPDATA/private/*"});
  fs::path picked = dir / "outside/backup.db";
  EXPECT_FALSE(s.allows(picked));
  s.admit(picked);  // a save pick: the file need not exist yet
  EXPECT_TRUE(s.allows(picked));
  EXPECT_TRUE(s.allows(dir / "outside/./backup.db"));
  EXPECT_FALSE(s.allows(dir / "outside/other.db"));
  EXPECT_FALSE(s.allows(dir / "outside"));

  EXPECT_FALSE(s.allows(app / "private/key.txt"));
  EXPECT_FALSE(s.allows(app / "private/a/b.txt"));
  EXPECT_TRUE(s.allows(app / "public.txt"));
  s.admit(app / "private/key.txt");  // a deny entry wins over a pick
  EXPECT_FALSE(s.allows(app / "private/key.txt"));
}

TEST_F(Scope, BaseFoldersAreLiteralAndUnsetOnesMatchNothing) {
  fs::path odd = dir / "we[ir]d*";
  fs::create_directories(odd);
  fw::FileScope s({"$APPDATA/*", "$DOCUMENT/*", "$NOWHERE/*"}, {}, {{"$APPDATA", odd}, {"$DOCUMENT", ""}});
  EXPECT_TRUE(s.allows(odd / "x"));
  EXPECT_FALSE(s.allows(dir / "weird-other/x"));
  EXPECT_FALSE(s.allows(dir / "wid/x"));
  EXPECT_FALSE(s.allows("/x"));
}

TEST(UrlScope, OpenerAddresses) {
  fw::UrlScope s({"mailto:*", "tel:*", "http://*", "https://*"}, {});
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://example.org/updates?x=1", true}, {"mailto:lab@example.org", true}, {"tel:+911234567890", true},
      {"http://example.org", true},              {"file:///etc/passwd", false},    {"javascript:alert(1)", false},
      {"quarvel://localhost/index.html", false}, {"ftp://example.org", false},     {"", false},
      {" https://example.org", false},
  };
  for (const auto& c : cases) EXPECT_EQ(s.allows(c.url), c.allowed) << c.url;
  fw::UrlScope denied({"https://*"}, {"https://bad.example/*"});
  EXPECT_FALSE(denied.allows("https://bad.example/x"));
  EXPECT_TRUE(denied.allows("https://good.example/x"));
}

}  // namespace
