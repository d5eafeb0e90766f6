#pragma once
// The two PDF commands of the shell. Each call runs whole on the worker thread that the
// dispatcher hands it to: it decodes its arguments, prints the page through a headless
// browser and answers "✅ PDF created: <path>" or the error text.
#include <string>

#include "bridge.hpp"

namespace shell::pdf {

struct PdfOutcome {
  bool ok;
  std::string text;  // the success text, or the rejection text
};

// Laboratory reports: the page sends the background and the heights.
PdfOutcome create_pdf(const fw::Invocation& call);
// Template reports: the background and the heights come from the letterhead files.
PdfOutcome create_pdf_template(const fw::Invocation& call);

}  // namespace shell::pdf
