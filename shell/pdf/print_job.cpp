#include "print_job.hpp"

#include <glib.h>

#include <memory>
#include <thread>

#include "devtools_browser.hpp"
#include "diagnostics.hpp"
#include "report_files.hpp"
#include "request_values.hpp"

namespace shell::pdf {

namespace {

using namespace std::chrono_literals;

// How long each step may take before the browser counts as hung. The start is the
// slowest part on a busy machine; a long report takes a while to print.
constexpr auto kLaunchTimeout = 60s;
constexpr auto kStepTimeout = 30s;
constexpr auto kBodyTimeout = 30s;
constexpr auto kBodyPoll = 50ms;
constexpr auto kPrintTimeout = 120s;

struct StepFailure {
  std::string text;
};

// Runs one step; a browser or file failure becomes the step's rejection text.
template <typename Step>
auto step(const char* prefix, Step&& body) {
  try {
    return body();
  } catch (const BrowserError& e) {
    throw StepFailure{prefix + std::string(e.what())};
  } catch (const FileError& e) {
    throw StepFailure{prefix + std::string(e.what())};
  }
}

// A tab that loads nothing but its own page: stored text flows into the report, and
// it must not reach local files (the settings) or any server. Data URLs (the letterhead,
// pictures) never leave the page and need no request.
std::string open_tab(Browser& browser, const std::filesystem::path& page) {
  browser.set_request_filter([page](const std::string& url) {
    gchar* file = g_filename_from_uri(url.c_str(), nullptr, nullptr);  // the browser's own spelling, decoded
    const bool own_page = file && page == file;
    g_free(file);
    return own_page;
  });
  const auto target = browser.call("Target.createTarget", {{"url", "about:blank"}}, "", kStepTimeout);
  const auto attached = browser.call("Target.attachToTarget",
                                     {{"targetId", target.value("targetId", "")}, {"flatten", true}}, "",
                                     kStepTimeout);
  const std::string session = attached.value("sessionId", "");
  if (session.empty()) throw BrowserError("the browser gave no session for the new tab");
  browser.call("Fetch.enable", {{"patterns", nlohmann::json::array({{{"urlPattern", "*"}}})}}, session, kStepTimeout);
  return session;
}

void navigate(Browser& browser, const std::string& session, const std::string& uri) {
  const auto result = browser.call("Page.navigate", {{"url", uri}}, session, kStepTimeout);
  // A failed load still leaves an error page with a body; it must never be printed.
  if (const auto error = result.find("errorText"); error != result.end() && error->is_string() &&
                                                    !error->get<std::string>().empty()) {
    throw BrowserError(error->get<std::string>());
  }
}

// Waits until the tab shows our page (not the blank one it started with), whole: a body alone
// can be a page still being parsed, and printing it then drops the rows not yet read.
void wait_for_body(Browser& browser, const std::string& session, const std::string& page_path) {
  const std::string expression = "(function () { try { return decodeURIComponent(location.pathname) === " +
                                 nlohmann::json(page_path).dump() +
                                 " && document.querySelector('body') !== null && document.readyState === 'complete'; }"
                                 " catch (e) { return false; } })()";
  const auto deadline = Browser::Clock::now() + kBodyTimeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Browser::Clock::now());
    if (left <= 0ms) throw BrowserError("the page's body did not appear within 30 seconds");
    try {
      const auto result =
          browser.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session, left);
      const auto value = result.find("result");
      if (value != result.end() && value->value("value", nlohmann::json()) == true) return;
    } catch (const ProtocolError&) {
      // the document is being replaced; ask again
    }
    std::this_thread::sleep_for(kBodyPoll);
  }
}

std::string print_pdf(Browser& browser, const std::string& session) {
  const nlohmann::json params = {{"printBackground", true}, {"preferCSSPageSize", true}, {"marginTop", 0},
                                 {"marginBottom", 0},       {"marginLeft", 0},          {"marginRight", 0}};
  const auto result = browser.call("Page.printToPDF", params, session, kPrintTimeout);
  const auto data = result.find("data");
  if (data == result.end() || !data->is_string()) throw BrowserError("the browser sent no PDF data");
  gsize length = 0;
  guchar* bytes = g_base64_decode(data->get_ref<const std::string&>().c_str(), &length);
  std::string pdf(reinterpret_cast<const char*>(bytes), length);
  g_free(bytes);
  return pdf;
}

}  // namespace

PdfOutcome run_print_job(const PrintJob& job) {
  try {
    const std::string html = fill_page_template(job.page_template, job.fill);
    TemporaryPage page = step("Failed to write HTML: ", [&] { return TemporaryPage(html); });
    diagnostic("\U0001F9FE " + job.temp_page_label + page.path().string());
    const std::string uri = step("Failed to write HTML: ", [&] { return page.uri(); });

    std::unique_ptr<Browser> browser =
        step("Failed to launch browser: ", [&] { return Browser::launch(kLaunchTimeout); });
    const std::string session = step("Failed to create tab: ", [&] { return open_tab(*browser, page.path()); });
    step("Failed to navigate: ", [&] { navigate(*browser, session, uri); });
    step("Failed to wait for page load: ", [&] { wait_for_body(*browser, session, page.path().string()); });
    std::this_thread::sleep_for(job.pause);
    const std::string pdf = step("Failed to print PDF: ", [&] { return print_pdf(*browser, session); });

    const std::filesystem::path target = step("Failed to write PDF: ", [&] {
      return output_folder() / sanitize_pdf_file_name(job.file_name);
    });
    step("Failed to write PDF: ", [&] { write_file_atomically(target, pdf); });
    page.remove();
    diagnostic("\u2705 PDF created at: " + target.string());
    browser.reset();
    return {true, format_pdf_created_message(target)};
  } catch (const StepFailure& failure) {
    return {false, failure.text};
  }
}

}  // namespace shell::pdf
