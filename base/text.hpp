#pragma once
#include <string>
#include <string_view>

namespace base {

// Decodes UTF-8, replacing every invalid byte sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// Doubles single quotes so a value can stand between single quotes in SQL text.
std::string sql_quote_doubled(std::string_view text);

}  // namespace base
