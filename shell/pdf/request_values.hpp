#pragma once
// The plain rules applied to a PDF request's values: the output file name, the heights
// and the success text.
#include <filesystem>
#include <optional>
#include <string>

namespace shell::pdf {

inline constexpr double kDefaultHeaderHeightMm = 28;
inline constexpr double kDefaultFooterHeightMm = 20;

// One character of a requested file name: ASCII letters, digits, '-', '.' and '_' stay,
// every other character becomes '_'.
char map_file_name_chars(char32_t c);

// The PDF's file name from the requested one: trimmed, mapped character by character,
// never empty, always ending in ".pdf" (in any case). The result never holds a path
// separator, so it always names a file directly in the output folder.
std::string sanitize_pdf_file_name(const std::optional<std::string>& requested);

// The given height or its default, clamped to 0..100 millimetres.
double clamp_height_mm(std::optional<double> given, double fallback);

// The shortest decimal text that reads back as the same number: 28, 12.5, 0.
std::string height_text(double mm);

// "✅ PDF created: " and the path.
std::string format_pdf_created_message(const std::filesystem::path& pdf);

}  // namespace shell::pdf
