/*
 * Checks by table that valid UTF-8 passes unchanged and broken sequences become replacement
 * characters.
 */
#include <gtest/gtest.h>

#include "text.hpp"

namespace {

TEST(Utf8Lossy, Table) {
  struct Case { std::string in; std::string out; };
  const std::string R = "\xEF\xBF\xBD";
  // The literal "a\x80" "b" is split because b is a hex digit and would otherwise join the escape.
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
  for (const auto& c : cases) EXPECT_EQ(base::utf8_lossy(c.in), c.out);
}

}  // namespace
