/*
 * Checks three text steps of the console programs with exact expected strings: the quoting of
 * messages, the replacement of invalid UTF-8, and the exit code and error line of run_console. The
 * first two are tables of input and output.
 */
#include <gtest/gtest.h>

#include "console.hpp"
#include "text.hpp"

namespace {

TEST(QuoteEscaped, Table) {
  struct Case { std::string in; std::string out; };
  const std::vector<Case> cases = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\data\\ostrel.db", "\"C:\\\\data\\\\ostrel.db\""},
      {"it's", "\"it's\""},
      {"a\nb", "\"a\\nb\""},
      {"a\rb", "\"a\\rb\""},
      {"a\tb", "\"a\\tb\""},
      {"bell\x07", "\"bell\\u{7}\""},
      {"esc\x1b[0m", "\"esc\\u{1b}[0m\""},
      {"del\x7f", "\"del\\u{7f}\""},
      {"c1\xC2\x85", "\"c1\\u{85}\""},
      {"₹ 100", "\"₹ 100\""},
      {"bad\xFF", "\"bad\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ostrel::quote_escaped(c.in), c.out) << c.in;
}

// A cut-off but so far valid sequence gives one replacement, while bytes that cannot start or
// continue a character give one each. ED does not allow A0 after it, so ED A0 80 gives three.
TEST(Utf8Lossy, Table) {
  struct Case { std::string in; std::string out; };
  const std::string R = "\xEF\xBF\xBD";
  // The literal with 80 is split before b, since b is a hex digit and would join the escape.
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"\xFF", R},
      {"a\x80" "b", "a" + R + "b"},
      {"\xE2\x82", R},                // truncated sequence: one replacement
      {"\xE2\x82z", R + "z"},
      {"\xC0\xAF", R + R},            // overlong
      {"\xED\xA0\x80", R + R + R},    // surrogate
      {"\xF4\x90\x80\x80", R + R + R + R},
  };
  for (const auto& c : cases) EXPECT_EQ(ostrel::utf8_lossy(c.in), c.out);
}

TEST(RunConsole, ExitCodes) {
  EXPECT_EQ(ostrel::run_console([] { return ostrel::Outcome{}; }), 0);
  testing::internal::CaptureStderr();
  // The returned message stands for a failure, and its inner quotes must arrive escaped.
  EXPECT_EQ(ostrel::run_console([] { return ostrel::Outcome{"x \"y\""}; }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: \"x \\\"y\\\"\"\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(ostrel::run_console([]() -> ostrel::Outcome { throw std::runtime_error("boom"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: \"boom\"\n");
}

}  // namespace
