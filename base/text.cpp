#include "text.hpp"

namespace base {

namespace {
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

struct Sequence {
  bool valid;
  size_t length;  // bytes taken: the whole character, or the maximal invalid prefix
};

// Reads one character at s[i]. An invalid sequence takes its longest prefix that
// could still have begun a character, so "\xE2\x82" gives one U+FFFD, not two.
Sequence read_sequence(std::string_view s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return {true, 1};
  size_t need;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    need = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 3;
    if (b == 0xE0) lo = 0xA0;  // overlong
    if (b == 0xED) hi = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 4;
    if (b == 0xF0) lo = 0x90;  // overlong
    if (b == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return {false, 1};
  }
  size_t n = 1;
  for (; n < need && i + n < s.size(); ++n) {
    auto c = static_cast<unsigned char>(s[i + n]);
    unsigned char l = n == 1 ? lo : 0x80, h = n == 1 ? hi : 0xBF;
    if (c < l || c > h) break;
  }
  return {n == need, n};
}
}  // namespace

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    Sequence seq = read_sequence(bytes, i);
    if (seq.valid) {
      out.append(bytes.substr(i, seq.length));
    } else {
      out.append(kReplacement);
    }
    i += seq.length;
  }
  return out;
}

std::string sql_quote_doubled(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    out.push_back(c);
    if (c == '\'') out.push_back('\'');
  }
  return out;
}

}  // namespace base
