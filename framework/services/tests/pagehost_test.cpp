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
  // its own along. A page is named by the secret the host handed it (POST /page); a name the
  // caller makes up, another page's name in its mouth, is refused and closes nothing.
  const std::string db = steps.front().args["db"];
  auto open_page = [&] {
    auto res = client.Post("/page", headers, "", "text/plain");
    EXPECT_TRUE(res && res->status == 200) << (res ? res->body : "no answer");
    return res ? fw::Json::parse(res->body).value("page", std::string()) : std::string();
  };
  const std::string left_page = open_page(), right_page = open_page();
  ASSERT_EQ(left_page.size(), 32u);
  ASSERT_NE(left_page, right_page);
  auto as_page = [&](const std::string& page) {
    auto named = headers;
    named.emplace("X-Ostrel-Page", page);
    return named;
  };
  auto call = [&](const std::string& page, const std::string& command, const fw::Json& args) {
    auto res = client.Post("/invoke", as_page(page), fw::Json{{"cmd", command}, {"args", args}}.dump(), "application/json");
    return res ? fw::Json::parse(res->body) : fw::Json();
  };
  std::string left = call(left_page, "plugin:sql|load", {{"db", db}})["value"];
  std::string right = call(right_page, "plugin:sql|load", {{"db", db}})["value"];
  ASSERT_NE(left, right);
  for (const auto& [page, handle] : {std::pair{left_page, left}, std::pair{right_page, right}}) {
    for (const std::string& keying :
         {base::key_statement(testsupport::kTestPassphrase), std::string("PRAGMA cipher_compatibility = 3;")}) {
      call(page, "plugin:sql|execute", {{"db", handle}, {"query", keying}, {"values", fw::Json::array()}});
    }
  }
  auto select = [&](const std::string& page, const std::string& handle) {
    return call(page, "plugin:sql|select", {{"db", handle}, {"query", "SELECT 1"}, {"values", fw::Json::array()}});
  };
  struct Refused {
    const char* what;
    httplib::Headers headers;
  };
  for (const auto& [what, refused_headers] :
       {Refused{"no token", {{"X-Ostrel-Page", right_page}}},
        Refused{"a made-up page", as_page("right")},
        Refused{"the page's internal name", as_page("pagehost:page-2")},
        Refused{"no page", headers},
        Refused{"a page's secret with its last digit changed", as_page(right_page.substr(0, 31) + "x")}}) {
    auto res = client.Post("/closed", refused_headers, "", "text/plain");
    ASSERT_TRUE(res) << what;
    EXPECT_EQ(res->status, 403) << what;
    EXPECT_EQ(select(right_page, right)["ok"], true) << what;
  }
  auto made_up = client.Post("/invoke", as_page("right"), fw::Json{{"cmd", "plugin:sql|select"}}.dump(), "application/json");
  ASSERT_TRUE(made_up);
  EXPECT_EQ(made_up->status, 403);
  EXPECT_EQ(made_up->body, "unknown page");

  auto res = client.Post("/closed", as_page(left_page), "", "text/plain");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(select(right_page, right)["ok"], true);
  // The closed page's secret is spent: its calls are refused from then on.
  auto spent = client.Post("/invoke", as_page(left_page), fw::Json{{"cmd", "plugin:sql|select"}}.dump(), "application/json");
  ASSERT_TRUE(spent);
  EXPECT_EQ(spent->status, 403);
  // A new page does not inherit the closed one's handle.
  EXPECT_EQ(select(open_page(), left), (fw::Json{{"ok", false}, {"error", "database is not open: " + left}}));
}

// A long select asked for in parts comes as lines of rows while it is read, then the answer;
// the rows joined are the whole answer's. A failure after some parts ends with the failure.
TEST(PageHost, LongSelectComesInPartsToACallerThatReadsThem) {
  testsupport::TempDir dir;
  const std::string db = road::make_database(dir / "data");
  testsupport::ChildProcess host(OSTREL_PAGEHOST_PATH, {"--port", "0"},
                                 {{"HOME", dir.path().string()},
                                  {"XDG_DATA_HOME", (dir / "data").string()},
                                  {"XDG_STATE_HOME", (dir / "state").string()},
                                  {"XDG_CACHE_HOME", (dir / "cache").string()}},
                                 dir.path());
  auto line = host.wait_for_line("PAGEHOST_URL=", 30s);
  ASSERT_TRUE(line) << host.err();
  std::smatch m;
  ASSERT_TRUE(std::regex_search(*line, m, std::regex(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))"))) << *line;
  const httplib::Headers whole{{"X-Ostrel-Token", m[2]}, {"Origin", "http://127.0.0.1:" + m[1].str()}};
  httplib::Headers in_parts = whole;
  in_parts.emplace("X-Ostrel-Parts", "rows");
  httplib::Client client("127.0.0.1", std::stoi(m[1]));
  auto post = [&](const httplib::Headers& headers, const std::string& command, const fw::Json& args) {
    return client.Post("/invoke", headers, fw::Json{{"cmd", command}, {"args", args}}.dump(), "application/json");
  };
  const std::string handle = fw::Json::parse(post(whole, "plugin:sql|load", {{"db", db}})->body)["value"];
  for (const std::string& keying :
       {base::key_statement(testsupport::kTestPassphrase), std::string("PRAGMA cipher_compatibility = 3;")}) {
    post(whole, "plugin:sql|execute", {{"db", handle}, {"query", keying}, {"values", fw::Json::array()}});
  }
  // About 50 bytes a row, non-ASCII text included: 20,000 rows make several parts.
  const std::string rows = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) ";
  auto select = [&](const httplib::Headers& headers, const std::string& query) {
    return post(headers, "plugin:sql|select", {{"db", handle}, {"query", rows + query}, {"values", fw::Json::array()}});
  };
  // The lines of an answer in parts: every line but the last an array of rows.
  auto lines_of = [](const std::string& body) {
    std::vector<fw::Json> lines;
    for (std::size_t at = 0; at <= body.size();) {
      std::size_t end = std::min(body.find('\n', at), body.size());
      lines.push_back(fw::Json::parse(body.substr(at, end - at)));
      at = end + 1;
    }
    return lines;
  };

  const std::string listed = "SELECT i, 'café ' || i AS label, printf('%.30c', 'x') AS filler FROM n";
  auto expected = select(whole, listed);
  ASSERT_TRUE(expected);
  EXPECT_FALSE(expected->has_header("X-Ostrel-Parts"));
  const fw::Json answer = fw::Json::parse(expected->body);
  ASSERT_EQ(answer["value"].size(), 20001u);  // the names, then the rows

  auto parts = select(in_parts, listed);
  ASSERT_TRUE(parts);
  EXPECT_EQ(parts->get_header_value("X-Ostrel-Parts"), "rows");
  auto lines = lines_of(parts->body);
  ASSERT_GT(lines.size(), 2u);
  fw::Json joined = fw::Json::array();
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    ASSERT_TRUE(lines[i].is_array()) << i;
    for (auto& row : lines[i]) joined.push_back(row);
  }
  EXPECT_EQ(lines.back()["ok"], true);
  for (auto& row : lines.back()["value"]) joined.push_back(row);
  EXPECT_EQ(joined, answer["value"]);

  // The engine fails at row 15,000, after parts went out: the last line is the failure.
  auto failed = select(in_parts, "SELECT CASE WHEN i < 15000 THEN i ELSE abs(-9223372036854775807 - 1) END AS v, "
                                 "printf('%.50c', 'x') AS filler FROM n");
  ASSERT_TRUE(failed);
  lines = lines_of(failed->body);
  ASSERT_GT(lines.size(), 1u);
  EXPECT_EQ(lines.back(), (fw::Json{{"ok", false}, {"error", "integer overflow"}}));

  // A short select is one whole answer either way.
  auto small = select(in_parts, "SELECT count(*) AS n FROM n");
  ASSERT_TRUE(small);
  EXPECT_FALSE(small->has_header("X-Ostrel-Parts"));
  EXPECT_EQ(fw::Json::parse(small->body), fw::Json::parse(R"({"ok":true,"value":[{"columns":["n"]},[20000]]})"));
}

}  // namespace
