/*
 * Runs a program body, turns its outcome into an exit code and writes any error as one quoted line
 * on standard error. run_console catches std::exception, so a throw ends the same way as a
 * returned error. quote_escaped first passes the message through utf8_lossy, because decode trusts
 * the lead byte and does no checks of its own.
 */
#include "console.hpp"

#include <cstdio>
#include <exception>

#include "text.hpp"

namespace ostrel {

namespace {
bool is_non_printable(char32_t cp) {
  return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
         (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x2064) || cp == 0xFEFF;
}

// Decodes one character of valid UTF-8 (the input has passed utf8_lossy).
char32_t decode(const std::string& s, size_t& i) {
  auto b = static_cast<unsigned char>(s[i]);
  // The lead byte sets both the number of continuation bytes and the mask for its own bits: E2 82
  // B9 gives extra 2, mask 0x0F and the result 0x20B9.
  int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
  char32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += extra + 1;
  return cp;
}
}  // namespace

std::string quote_escaped(const std::string& message) {
  std::string text = base::utf8_lossy(message);
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    size_t start = i;
    char32_t cp = decode(text, i);
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (is_non_printable(cp)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
          out += buf;
        } else {
          out.append(text, start, i - start);
        }
    }
  }
  out += '"';
  return out;
}

int run_console(const std::function<base::Outcome()>& body) {
  base::Outcome result;
  try {
    result = body();
  } catch (const std::exception& e) {
    result = e.what();
  }
  // Buffered output goes out first, so rows printed before a failure come ahead of the error line.
  std::fflush(stdout);
  if (!result) return 0;
  std::fprintf(stderr, "Error: %s\n", quote_escaped(*result).c_str());
  return 1;
}

}  // namespace ostrel
