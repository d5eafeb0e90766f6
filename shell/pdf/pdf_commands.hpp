#pragma once
// The two PDF commands of the shell. Each call runs whole on the worker thread that the
// dispatcher hands it to: it decodes its arguments, prints the page through a headless
// browser and answers "✅ PDF created: <path>" or the error text.
#include <sys/types.h>

#include <chrono>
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

// Both keep the browser they printed with for the next PDF of the session. This ends it, its
// processes and its profile folder (at exit); the next PDF starts a new one.
void close_kept_browser();

// The kept browser's process, or -1 when none is kept.
pid_t kept_browser_pid();

// How long the kept browser waits for another PDF before it closes (three minutes unless set).
void keep_browser_idle_for(std::chrono::milliseconds idle);

}  // namespace shell::pdf
