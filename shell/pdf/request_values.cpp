/*
 * Turns the values of a PDF request into ones the print code can use as they are. A requested name
 * is decoded from UTF-8, trimmed, mapped to ASCII and given its extension in that order, so an
 * accented letter costs one underscore, not one per byte. Heights are clamped before they become
 * text.
 */
#include "request_values.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

namespace shell::pdf {

namespace {

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Code points of UTF-8 text; a byte that starts no valid sequence counts as one character.
std::vector<char32_t> code_points(const std::string& text) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned char b = s[i];
    // The top bits of the first byte give the length, 0 for a stray continuation byte. For C3 A9,
    // 0xC3 >> 5 is 6, so two bytes are read and (0x03 << 6) | 0x29 gives U+00E9.
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool valid = len > 0 && i + len <= n;
    for (size_t k = 1; valid && k < len; ++k) valid = (s[i + k] & 0xC0) == 0x80;
    if (!valid) {
      out.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len; ++k) c = (c << 6) | (s[i + k] & 0x3F);
    out.push_back(c);
    i += len;
  }
  return out;
}

bool ends_with_pdf(const std::string& name) {
  // Without this check size() - 4 would wrap around and substr would throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
  return tail == ".pdf";
}

}  // namespace

char map_file_name_chars(char32_t c) {
  const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
  return keep ? static_cast<char>(c) : '_';
}

std::string sanitize_pdf_file_name(const std::optional<std::string>& requested) {
  static const std::string kDefault = "lab_report.pdf";
  if (!requested) return kDefault;
  const std::vector<char32_t> chars = code_points(*requested);
  auto first = std::find_if_not(chars.begin(), chars.end(), is_white_space);
  // The backward search stops at first, so a blank name gives an empty range and then the default.
  // Trimming comes before mapping, which would turn blanks into underscores: " a/b " ends as
  // a_b.pdf.
  auto last = std::find_if_not(chars.rbegin(), std::make_reverse_iterator(first), is_white_space).base();
  std::string name;
  for (auto it = first; it != last; ++it) name += map_file_name_chars(*it);
  if (name.empty()) return kDefault;
  return ends_with_pdf(name) ? name : name + ".pdf";
}

double clamp_height_mm(std::optional<double> given, double fallback) {
  const double mm = std::clamp(given.value_or(fallback), 0.0, 100.0);
  return mm == 0 ? 0.0 : mm;  // no "-0" in the page
}

std::string height_text(double mm) {
  char buf[32];
  // 32 characters hold the shortest form of any double, so ec needs no check.
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, mm);
  return std::string(buf, end);
}

std::string format_pdf_created_message(const std::filesystem::path& pdf) {
  return "\u2705 PDF created: " + pdf.string();
}

}  // namespace shell::pdf
