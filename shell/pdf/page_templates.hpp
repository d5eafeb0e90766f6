#pragma once
// The two A4 page templates that wrap the page's report HTML before printing.
#include <string>

namespace shell::pdf {

enum class PageTemplate {
  LabReport,       // createpdf
  TemplateReport,  // createpdftemplate
};

struct PageFill {
  std::string background_url;  // a data URL, or empty for a white sheet
  double header_mm = 0;        // already clamped
  double footer_mm = 0;
  std::string header_html;
  std::string footer_html;
  std::string content_html;
};

// The whole page. Filled in one pass over the template, so a placeholder-like text in
// the header, footer or content stays as it was sent.
std::string fill_page_template(PageTemplate kind, const PageFill& fill);

}  // namespace shell::pdf
