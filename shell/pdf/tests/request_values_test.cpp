/*
 * Checks the small value rules of a print request with tables: the file name a request may ask
 * for, the header and footer heights with their text form, and the message that names the finished
 * file. The functions are called directly, with no printing or files involved.
 */
#include <gtest/gtest.h>

#include "request_values.hpp"

namespace {

using namespace shell::pdf;

// Outer blanks go, Unicode ones included, and a character outside the kept set becomes one
// underscore per code point, so an accented letter, a Chinese character and an emoji give "___".
// The ending is added unless the name already has it in any case.
TEST(SanitizePdfFileName, Table) {
  const struct {
    std::optional<std::string> requested;
    const char* expected;
  } cases[] = {
      {std::nullopt, "lab_report.pdf"},
      {"", "lab_report.pdf"},
      {"   ", "lab_report.pdf"},
      {"  Case Report  ", "Case_Report.pdf"},
      {"report_2024_07.pdf", "report_2024_07.pdf"},
      {"REPORT.PDF", "REPORT.PDF"},
      {"Mixed.PdF", "Mixed.PdF"},
      {"notes.pdf.txt", "notes.pdf.txt.pdf"},
      {"a/b\\c:d", "a_b_c_d.pdf"},
      {"\u00e9\u4e2d\U0001F600", "___.pdf"},
      {"\u00a0x\u3000", "x.pdf"},
      {"\t\u2028Rep\u2003ort\u205f", "Rep_ort.pdf"},
      {"...", "....pdf"},
      {".pdf", ".pdf"},
      {"pdf", "pdf.pdf"},
      {"../../etc/passwd", ".._.._etc_passwd.pdf"},
      {"a\xff" "b", "a_b.pdf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_pdf_file_name(c.requested), c.expected) << c.requested.value_or("<not given>");
  }
}

TEST(HeightClamp, DefaultsAndRange) {
  const struct {
    std::optional<double> given;
    double fallback;
    double expected;
    const char* text;
  } cases[] = {
      {-5, kDefaultHeaderHeightMm, 0, "0"},         {250, kDefaultHeaderHeightMm, 100, "100"},
      {12.5, kDefaultHeaderHeightMm, 12.5, "12.5"}, {std::nullopt, kDefaultHeaderHeightMm, 28, "28"},
      {std::nullopt, kDefaultFooterHeightMm, 20, "20"}, {-0.0, kDefaultHeaderHeightMm, 0, "0"},
      {0.1 + 0.2, kDefaultHeaderHeightMm, 0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    const double mm = clamp_height_mm(c.given, c.fallback);
    EXPECT_EQ(mm, c.expected);
    // The text tells apart what the number cannot: -0.0 equals 0, yet has to be written "0" and
    // not "-0".
    EXPECT_EQ(height_text(mm), c.text);
  }
}

TEST(PdfCreatedMessage, NamesThePath) {
  EXPECT_EQ(format_pdf_created_message("/home/ann/Downloads/Case_Report.pdf"),
            "\u2705 PDF created: /home/ann/Downloads/Case_Report.pdf");
}

}  // namespace
