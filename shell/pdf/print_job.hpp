#pragma once
// The one printing sequence both PDF commands share: page, browser, PDF file.
#include <chrono>
#include <optional>
#include <string>

#include "page_templates.hpp"
#include "pdf_commands.hpp"

namespace shell::pdf {

struct PrintJob {
  PageTemplate page_template;
  PageFill fill;
  std::optional<std::string> file_name;  // as requested; sanitised here
  std::chrono::milliseconds pause;       // between the page load and the print
  std::string temp_page_label;           // "Temp HTML file created: " or "Temp HTML: "
};

// Runs the job on the calling thread and cleans up on every path: the temporary page is
// removed and the print's browser context is disposed of (by the kept browser once the job has
// answered, before the next job starts). The browser stays for the next
// job (its start is most of a print's time) until it has been idle a few minutes or
// close_kept_browser; a job that fails ends its browser, all its processes and its profile.
PdfOutcome run_print_job(const PrintJob& job);


}  // namespace shell::pdf
