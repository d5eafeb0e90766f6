#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cctype>
#include <regex>
#include <string_view>
#include <set>
#include <string>
#include <vector>

#include "asset_store.hpp"
#include "page_assets.hpp"

namespace ctx {
AssetTable fixture_assets();  // packed from tests/fixture
}

namespace {

namespace stdfs = std::filesystem;
using ctx::AssetEntry;
using ctx::AssetResponse;

std::string read_file(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string fixture_file(const std::string& relative) { return read_file(stdfs::path(OSTREL_FIXTURE_DIR) / relative); }

// Compares whole files without printing megabytes of them on a mismatch.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t at = std::mismatch(actual.begin(), actual.begin() + std::min(actual.size(), expected.size()), expected.begin()).first -
                   actual.begin();
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at byte " << at;
}

std::string header(const AssetResponse& response, const std::string& name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return value;
  return "<none>";
}

// Every answer carries exactly the origin, the type and the program's content policy.
void expect_headers(const AssetResponse& response, const std::string& origin) {
  EXPECT_EQ(header(response, "Access-Control-Allow-Origin"), origin);
  EXPECT_EQ(header(response, "Content-Type"), response.content_type);
  EXPECT_EQ(header(response, "Content-Security-Policy"), fw::page_content_policy());
  EXPECT_EQ(response.headers.size(), 3u);
}

struct ServeCase {
  std::string request;
  std::string file;  // the fixture file whose bytes come back
  std::string type;
};

TEST(ServeAsset, AnswersEachRequestWithTheRightFileAndType) {
  const std::vector<ServeCase> cases = {
      // the root, with and without "/", in both transports' forms
      {"quarvel://localhost", "index.html", "text/html"},
      {"quarvel://localhost/", "index.html", "text/html"},
      {"/", "index.html", "text/html"},
      {"quarvel://localhost/index.html", "index.html", "text/html"},
      // script and style sheet by extension
      {"quarvel://localhost/assets/index-Fx1a2b.js", "assets/index-Fx1a2b.js", "text/javascript"},
      {"/assets/index-Fx1a2b.css", "assets/index-Fx1a2b.css", "text/css"},
      // font references carry queries and fragments
      {"quarvel://localhost/assets/general-icons.woff2?v=4.7.0", "assets/general-icons.woff2", "application/font-woff"},
      {"/assets/general-icons.woff?v=4.7.0", "assets/general-icons.woff", "application/font-woff"},
      {"/assets/general-icons.ttf?v=4.7.0", "assets/general-icons.ttf", "application/font-sfnt"},
      {"/assets/general-icons.eot?#iefix", "assets/general-icons.eot", "text/html"},
      {"/assets/general-icons.woff2#glyphs", "assets/general-icons.woff2", "application/font-woff"},
      // a name with spaces, percent-encoded
      {"quarvel://localhost/quarvellogo%20-%20Copy.png", "quarvellogo - Copy.png", "image/png"},
      // a folder: no "assets.html", no "assets/index.html", so the entry page
      {"quarvel://localhost/assets/", "index.html", "text/html"},
      // a missing image: the entry page, typed by its own bytes
      {"/missing.png", "index.html", "text/html"},
      // ".svg" goes by its name: these bytes open like an HTML comment
      {"/nubo.svg", "nubo.svg", "image/svg+xml"},
      {"/uploadsignature.jpg", "uploadsignature.jpg", "image/jpeg"},
      {"/data.json", "data.json", "application/json"},
      {"/notes.txt", "notes.txt", "text/plain"},
      {"/readme.md", "readme.md", "text/html"},
      // the fallbacks: name + ".html", then name + "/index.html"
      {"/guide", "guide.html", "text/html"},
      {"/docs", "docs/index.html", "text/html"},
      {"/docs/", "docs/index.html", "text/html"},
      // separators and "." collapse
      {"//assets/./index-Fx1a2b.js", "assets/index-Fx1a2b.js", "text/javascript"},
      {"/assets\\index-Fx1a2b.js", "assets/index-Fx1a2b.js", "text/javascript"},
      {"/assets%5Cindex-Fx1a2b.js", "assets/index-Fx1a2b.js", "text/javascript"},
      // keys are case-sensitive; bytes that are not UTF-8 never match; other origins get nothing of their own
      {"/NUBO.SVG", "index.html", "text/html"},
      {"/%E2%82.png", "index.html", "text/html"},
      {"https://elsewhere.example/nubo.svg", "index.html", "text/html"},
      {"quarvel://localhostile/nubo.svg", "index.html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    AssetResponse response = ctx::serve_asset(ctx::fixture_assets(), c.request);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, c.type);
    EXPECT_EQ(response.body, fixture_file(c.file));
    expect_headers(response, std::string(ctx::kPageOrigin));
  }
}

TEST(ServeAsset, NamesTheCallersOriginInTheAllowOriginHeader) {
  AssetResponse response = ctx::serve_asset(ctx::fixture_assets(), "/nubo.svg?x=1", "http://127.0.0.1:41234");
  EXPECT_EQ(response.body, fixture_file("nubo.svg"));
  expect_headers(response, "http://127.0.0.1:41234");
}

// The fixture table with its entries changed: sorted again, as the lookup needs.
std::vector<AssetEntry> edited_fixture(const std::vector<AssetEntry>& extra, const std::string& drop = "") {
  std::vector<AssetEntry> entries;
  for (const auto& e : ctx::fixture_assets())
    if (e.key != drop) entries.push_back(e);
  entries.insert(entries.end(), extra.begin(), extra.end());
  std::sort(entries.begin(), entries.end(), [](const AssetEntry& a, const AssetEntry& b) { return a.key < b.key; });
  return entries;
}

TEST(ServeAsset, StreamThatFailsToDecompressCountsAsMissing) {
  static const unsigned char garbage[] = {0x1b, 0xff, 0x00, 0x42, 0x13, 0x37, 0x00, 0x01};
  const AssetEntry* logo = nullptr;
  for (const auto& e : ctx::fixture_assets())
    if (e.key == "/quarvellogo - Copy.png") logo = &e;
  ASSERT_NE(logo, nullptr);
  auto table = edited_fixture({
      {"/broken.png", {garbage, sizeof garbage}},
      {"/cut.png", logo->stream.first(logo->stream.size() / 2)},
  });

  for (std::string key : {"/broken.png", "/cut.png"}) {
    SCOPED_TRACE(key);
    EXPECT_FALSE(ctx::lookup_asset(table, key).has_value());
    AssetResponse response = ctx::serve_asset(table, "quarvel://localhost" + key);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.content_type, "text/html");
    EXPECT_EQ(response.body, fixture_file("index.html"));
  }
}

TEST(ServeAsset, AnswersFiveHundredWhenEvenTheEntryPageIsMissing) {
  auto table = edited_fixture({}, "/index.html");
  struct Case {
    std::string request, path;
  };
  for (const auto& c : {Case{"quarvel://localhost/", "index.html"}, Case{"/missing%20page?v=2", "missing page"}}) {
    SCOPED_TRACE(c.request);
    AssetResponse response = ctx::serve_asset(table, c.request);
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.content_type, "text/plain");
    EXPECT_EQ(response.body, "asset not found: " + c.path);
    expect_headers(response, std::string(ctx::kPageOrigin));
  }
  // Entries that are there are still served.
  EXPECT_EQ(ctx::serve_asset(table, "/notes.txt").body, fixture_file("notes.txt"));
}

TEST(LookupAsset, MatchesKeysExactly) {
  auto table = ctx::fixture_assets();
  EXPECT_EQ(ctx::lookup_asset(table, "/quarvellogo - Copy.png"), fixture_file("quarvellogo - Copy.png"));
  for (std::string key : {"quarvellogo - Copy.png", "/quarvellogo%20-%20Copy.png", "/assets", "/assets/", "", "/"})
    EXPECT_FALSE(ctx::lookup_asset(table, key).has_value()) << key;
}

// The real page, as the program carries it.

std::vector<std::string> built_files() {
  std::vector<std::string> keys;
  for (const auto& entry : stdfs::recursive_directory_iterator(OSTREL_UI_OUT_DIR))
    if (entry.is_regular_file()) keys.push_back("/" + entry.path().lexically_relative(OSTREL_UI_OUT_DIR).generic_string());
  return keys;
}

TEST(EmbeddedAssets, EveryBuiltFileRoundTripsByteIdentical) {
  auto keys = built_files();
  ASSERT_FALSE(keys.empty());
  EXPECT_EQ(ctx::embedded_assets().size(), keys.size());
  for (const auto& key : keys) {
    SCOPED_TRACE(key);
    auto bytes = ctx::lookup_asset(key);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_TRUE(same_bytes(*bytes, read_file(stdfs::path(OSTREL_UI_OUT_DIR) / key.substr(1))));
  }
}

TEST(EmbeddedAssets, ServesThePageWithItsTypes) {
  AssetResponse entry = ctx::serve_asset("quarvel://localhost/");
  EXPECT_EQ(entry.content_type, "text/html");
  EXPECT_NE(entry.body.find("<title>Quarvel Offline Pathology Software</title>"), std::string::npos);
  EXPECT_NE(entry.body.find("href=\"/nubo.svg\""), std::string::npos);

  // The scripts and style sheets that the entry page names are there, in CORS mode.
  std::smatch match;
  std::regex reference(R"re(<(script|link)[^>]*crossorigin[^>]*(?:src|href)="(/assets/[^"]+\.(js|css))")re");
  int found = 0;
  for (auto it = std::sregex_iterator(entry.body.begin(), entry.body.end(), reference); it != std::sregex_iterator();
       ++it, ++found) {
    std::string path = (*it)[2];
    AssetResponse response = ctx::serve_asset("quarvel://localhost" + path);
    EXPECT_EQ(response.content_type, (*it)[3] == "js" ? "text/javascript" : "text/css") << path;
    EXPECT_TRUE(same_bytes(response.body, read_file(stdfs::path(OSTREL_UI_OUT_DIR) / path.substr(1))));
  }
  // The entry script and its style sheet, and the shared chunks the entry preloads.
  EXPECT_GE(found, 2);

  const std::vector<std::pair<std::string, std::string>> images = {
      {"/quarvellogo.png", "image/png"},           {"/quarvellicon.png", "image/png"},
      {"/quarvellogo%20-%20Copy.png", "image/png"}, {"/uploadsignature.jpg", "image/jpeg"},
      {"/cancelled.png", "image/png"},             {"/labtick.png", "image/png"},
      {"/nubo.svg", "image/svg+xml"},               {"/sembo.svg", "image/svg+xml"},
  };
  for (const auto& [path, type] : images) {
    AssetResponse response = ctx::serve_asset("quarvel://localhost" + path);
    EXPECT_EQ(response.content_type, type) << path;
    EXPECT_NE(response.body, entry.body) << path;
  }

  for (const auto& key : built_files()) {
    auto ends = [&](const char* suffix) { return key.ends_with(suffix); };
    if (!ends(".woff2") && !ends(".woff")) continue;
    EXPECT_EQ(ctx::serve_asset("quarvel://localhost" + key + "?v=1").content_type, "application/font-woff") << key;
  }
}

// Every address in a text that a page could load from (http, https, ws, wss, ftp, file),
// cut at the first character no address holds. Other "name://" texts, such as the event
// names "log://log" and "window://close-requested", load nothing.
std::vector<std::string> addresses_in(const std::string& text) {
  static const std::set<std::string> loading = {"http", "https", "ws", "wss", "ftp", "file"};
  auto scheme_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; };
  auto ends_address = [](char c) {
    return std::isspace(static_cast<unsigned char>(c)) || std::string_view("\"'`()<>\\").find(c) != std::string_view::npos;
  };
  std::vector<std::string> found;
  for (std::size_t at = text.find("://"); at != std::string::npos; at = text.find("://", at + 3)) {
    std::size_t start = at;
    while (start > 0 && scheme_char(text[start - 1])) --start;
    std::string scheme = text.substr(start, at - start);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    // Scheme characters may run on into what stands before ("a+https://"): keep the known scheme at the end.
    while (!scheme.empty() && !loading.count(scheme)) {
      scheme.erase(0, 1);
      ++start;
    }
    if (scheme.empty()) continue;
    std::size_t end = at + 3;
    while (end < text.size() && !ends_address(text[end])) ++end;
    found.push_back(text.substr(start, end - start));
  }
  return found;
}

// Only XML namespace names may spell an address: the DOM needs them and nothing loads them.
TEST(EmbeddedAssets, NoAddressOutsideThePageOriginInThePage) {
  const std::set<std::string> namespace_names = {
      "http://www.w3.org/2000/svg",  "http://www.w3.org/1999/xlink",       "http://www.w3.org/1998/Math/MathML",
      "http://www.w3.org/1999/xhtml", "http://www.w3.org/XML/1998/namespace", "http://www.w3.org/2000/xmlns/",
  };
  const std::vector<std::string> scheme_relative = {"url(//", "url(\"//", "url('//", "src=\"//", "href=\"//"};
  for (const auto& entry : ctx::embedded_assets()) {
    std::string key(entry.key);
    auto text = ctx::lookup_asset(key);
    ASSERT_TRUE(text.has_value()) << key;
    for (const auto& address : addresses_in(*text))
      EXPECT_TRUE(namespace_names.count(address)) << key << ": " << address;
    for (const auto& opening : scheme_relative) EXPECT_EQ(text->find(opening), std::string::npos) << key << ": " << opening;
  }
}

TEST(NoOutsideAddressCheck, FindsAddressesInText) {
  EXPECT_EQ(addresses_in("a=\"https://cdn.example/x.js\";b=`ws://h:1/p`;c=url(HTTP://f.example/a.woff2)"),
            (std::vector<std::string>{"https://cdn.example/x.js", "ws://h:1/p", "HTTP://f.example/a.woff2"}));
  EXPECT_TRUE(addresses_in("no scheme before ://x; events log://log and window://close-requested").empty());
}

TEST(WindowIcon, IsAFlaskOnATransparentSquare) {
  auto icon = ctx::window_icon_rgba();
  ASSERT_EQ(icon.size(), 32u * 32u * 4u);
  auto pixel = [&](int x, int y) { return icon.subspan(static_cast<std::size_t>((y * 32 + x) * 4), 4); };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(pixel(x, y)[3], 0) << x << "," << y;
  int red = 0, blue = 0;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      auto p = pixel(x, y);
      if (p[3] < 200) continue;
      if (p[0] > 150 && p[1] < 90 && p[2] < 90) ++red;
      if (p[2] > 80 && p[0] < 60 && p[1] < 80) ++blue;
    }
  EXPECT_GT(red, 20);   // the outline
  EXPECT_GT(blue, 20);  // the contents
}

}  // namespace
