/*
 * Makes hidden temporary names and reads them back to the name they stand for. Both directions
 * share mark_of and kDigits, so a changed mark or digit count leaves names already on disk
 * unrecognised.
 */
#include "temporary_names.hpp"

#include <algorithm>
#include <cstdio>
#include <random>

namespace base {

namespace {

constexpr std::size_t kDigits = 16;

std::string_view mark_of(TemporaryKind kind) { return kind == TemporaryKind::atomic_write ? ".tmp-" : ".backup-"; }

bool is_hex_digits(std::string_view text) {
  return text.size() == kDigits &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// One layer: ".<name><mark><digits>" gives <name> (at least one character).
std::optional<std::string_view> strip_layer(std::string_view candidate) {
  for (TemporaryKind kind : {TemporaryKind::atomic_write, TemporaryKind::backup_copy}) {
    const std::string_view mark = mark_of(kind);
    if (candidate.size() < 1 + 1 + mark.size() + kDigits || candidate.front() != '.') continue;
    // For .a.db.tmp- and 16 digits, 26 characters in all, at is 26 - 16 - 5 = 5, and the four
    // characters from 1 are a.db.
    const std::size_t at = candidate.size() - kDigits - mark.size();
    if (candidate.substr(at, mark.size()) == mark && is_hex_digits(candidate.substr(at + mark.size()))) {
      return candidate.substr(1, at - 1);
    }
  }
  return std::nullopt;
}

}  // namespace

std::string temporary_name(std::string_view name, TemporaryKind kind) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char digits[kDigits + 1];
  // Zero-padded lowercase, the form is_hex_digits accepts; without the padding a small number
  // would give too few digits.
  std::snprintf(digits, sizeof digits, "%016llx", static_cast<unsigned long long>(random()));
  return "." + std::string(name) + std::string(mark_of(kind)) + digits;
}

std::optional<std::string> temporary_of(std::string_view candidate) {
  for (std::string_view companion : {"-wal", "-shm", "-journal"}) {
    if (candidate.ends_with(companion)) {
      // One companion suffix at most comes off, from the very end, before the layers are stripped.
      candidate.remove_suffix(companion.size());
      break;
    }
  }
  auto name = strip_layer(candidate);
  if (!name) return std::nullopt;
  while (auto inner = strip_layer(*name)) name = inner;
  return std::string(*name);
}

}  // namespace base
