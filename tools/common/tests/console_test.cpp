/*
 * Checks quote_escaped against exact outputs, and run_console for its exit code and what it writes
 * to standard error.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "console.hpp"

namespace {

// C2 85 is one character, 0x85, so it gives a single escape. The invalid byte FF becomes U+FFFD,
// which counts as printable and stays as raw bytes.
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

TEST(RunConsole, ExitCodes) {
  EXPECT_EQ(ostrel::run_console([] { return base::Outcome{}; }), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ostrel::run_console([] { return base::Outcome{"x \"y\""}; }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: \"x \\\"y\\\"\"\n");
  testing::internal::CaptureStderr();
  // The return type is spelled out because a lambda that only throws would deduce void. Reading
  // the captured text ended the previous capture, hence the new one above.
  EXPECT_EQ(ostrel::run_console([]() -> base::Outcome { throw std::runtime_error("boom"); }), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: \"boom\"\n");
}

}  // namespace
