#include <gtest/gtest.h>

#include "page_templates.hpp"

namespace {

using namespace shell::pdf;

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Report HTML that looks like the template's own markers must reach the page unchanged.
TEST(PageTemplate, RequestTextIsNeverRewritten) {
  for (PageTemplate kind : {PageTemplate::LabReport, PageTemplate::TemplateReport}) {
    PageFill fill;
    fill.header_html = "<b>{{content}}</b>";
    fill.footer_html = "{{header_mm}}";
    fill.content_html = "<p>{{background}} {{script}} {{unknown}</p>";
    fill.header_mm = 12.5;
    fill.footer_mm = 0;
    const std::string page = fill_page_template(kind, fill);
    EXPECT_NE(page.find("<div class=\"page-header\"><b>{{content}}</b></div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"page-footer\">{{header_mm}}</div>"), std::string::npos);
    EXPECT_NE(page.find("<div class=\"main-content-inner\"><p>{{background}} {{script}} {{unknown}</p></div>"),
              std::string::npos);
    EXPECT_NE(page.find("padding-top: 12.5mm;"), std::string::npos);
    EXPECT_NE(page.find("padding-bottom: 0mm;"), std::string::npos);
    EXPECT_EQ(count(page, "{{"), 5u);  // only the request's own
    EXPECT_EQ(count(page, "<script"), 1u);
  }
}

TEST(PageTemplate, BackgroundDeclarations) {
  PageFill fill;
  const std::string plain = fill_page_template(PageTemplate::LabReport, fill);
  EXPECT_NE(plain.find("z-index: -1;\n  background: none;\n}"), std::string::npos);

  fill.background_url = "data:image/png;base64,AAAA";
  const std::string with = fill_page_template(PageTemplate::TemplateReport, fill);
  EXPECT_NE(with.find("background-image: url(\"data:image/png;base64,AAAA\");\n  background-size: cover;\n"
                      "  background-position: center;\n  background-repeat: no-repeat;"),
            std::string::npos);
  EXPECT_EQ(with.find("background: none;"), std::string::npos);
}

}  // namespace
