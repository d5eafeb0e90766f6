#include "print_job.hpp"

#include <glib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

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

// A blank tab in a browser context of its own (cookies, storage and cache of no other print),
// disposed of after the print. Every request it makes waits for the browser's request filter.
struct Tab {
  std::string context;
  std::string session;
};

Tab open_tab(Browser& browser) {
  Tab tab;
  tab.context = browser.call("Target.createBrowserContext", nlohmann::json::object(), "", kStepTimeout)
                    .value("browserContextId", "");
  if (tab.context.empty()) throw BrowserError("the browser gave no context for the new tab");
  const auto target = browser.call("Target.createTarget", {{"url", "about:blank"}, {"browserContextId", tab.context}},
                                   "", kStepTimeout);
  const auto attached = browser.call("Target.attachToTarget",
                                     {{"targetId", target.value("targetId", "")}, {"flatten", true}}, "",
                                     kStepTimeout);
  tab.session = attached.value("sessionId", "");
  if (tab.session.empty()) throw BrowserError("the browser gave no session for the new tab");
  browser.call("Fetch.enable", {{"patterns", nlohmann::json::array({{{"urlPattern", "*"}}})}}, tab.session,
               kStepTimeout);
  return tab;
}

// The tab loads nothing but its own page: stored text flows into the report, and it must not
// reach local files (the settings) or any server. Data URLs (the letterhead, pictures) never
// leave the page and need no request.
void allow_only(Browser& browser, const std::filesystem::path& page) {
  browser.set_request_filter([page](const std::string& url) {
    gchar* file = g_filename_from_uri(url.c_str(), nullptr, nullptr);  // the browser's own spelling, decoded
    const bool own_page = file && page == file;
    g_free(file);
    return own_page;
  });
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
// can be a page still being parsed, and printing it then drops the rows not yet read. Once our
// page is there the answer waits for its load (at most a second, then it is asked again): asked
// again after a pause instead, most prints waited out a pause for a page loaded meanwhile.
void wait_for_body(Browser& browser, const std::string& session, const std::string& page_path) {
  const std::string expression =
      "(function () { try { if (decodeURIComponent(location.pathname) !== " + nlohmann::json(page_path).dump() +
      ") return false; } catch (e) { return false; }"
      " var whole = function () { return document.readyState === 'complete' && document.querySelector('body') !== null; };"
      " return whole() || new Promise(function (done) {"
      " addEventListener('load', function () { done(whole()); }, { once: true }); setTimeout(function () { done(whole()); }, 1000); });"
      " })()";
  const auto deadline = Browser::Clock::now() + kBodyTimeout;
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Browser::Clock::now());
    if (left <= 0ms) throw BrowserError("the page's body did not appear within 30 seconds");
    try {
      const auto result =
          browser.call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                       session, left);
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

// A browser for one print, with the blank tab it kept ready for it (if any).
struct TakenBrowser {
  std::unique_ptr<Browser> browser;
  std::optional<Tab> ready_tab;
};

// The browser of a session's PDFs: the first print starts it, later ones find it warm. It
// closes after kIdle without a print, and at exit. A print that failed takes its browser
// down with it, so a broken one is never kept. The context of the last print is disposed of
// here, after that print has answered, and the next print's blank tab is opened while the
// browser idles (a new context and its page process take a good part of a print): a print that
// comes meanwhile waits for both, and a browser that fails either is not kept.
class KeptBrowser {
 public:
  // The kept browser when it is idle, still answers and was started from the browser that
  // would be found now; else a new one.
  TakenBrowser take() {
    const std::filesystem::path exe = find_browser_executable();
    TakenBrowser taken;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return settled(); });
      if (browser_ && exe_ == exe) {
        taken.browser = std::move(browser_);
        taken.ready_tab = std::exchange(ready_tab_, std::nullopt);
      }
    }
    if (taken.browser) {
      try {
        taken.browser->call("Browser.getVersion", nlohmann::json::object(), "", kStepTimeout);
        return taken;
      } catch (const BrowserError&) {
        taken = {};
      }
    }
    taken.browser = Browser::launch(kLaunchTimeout);
    return taken;
  }

  void give_back(std::unique_ptr<Browser> browser, std::string context) {
    const std::filesystem::path exe = find_browser_executable();
    std::unique_ptr<Browser> spare;  // closed outside the lock
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      spare = std::move(browser_);
      ready_tab_.reset();  // goes with its browser
      browser_ = std::move(browser);
      context_ = std::move(context);
      exe_ = exe;
      last_used_ = Browser::Clock::now();
      if (!reaper_.joinable()) reaper_ = std::thread([this] { reap(); });
    }
    wake_.notify_all();
  }

  void close() {
    std::unique_ptr<Browser> browser;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      browser = std::move(browser_);
      context_.clear();  // these go with their browser
      ready_tab_.reset();
    }
    wake_.notify_all();
    if (reaper_.joinable()) reaper_.join();
    browser.reset();
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  pid_t pid() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return settled(); });
    return browser_ ? browser_->pid() : -1;
  }

  void set_idle_time(std::chrono::milliseconds idle) {
    {
      std::lock_guard lock(mutex_);
      idle_ = idle;
    }
    wake_.notify_all();
  }

 private:
  void reap() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (browser_ && !context_.empty()) {
        dispose_context(lock);
        continue;
      }
      if (browser_ && Browser::Clock::now() >= last_used_ + idle_) {
        browser_.reset();  // a print that comes meanwhile waits, then starts its own
        ready_tab_.reset();
        continue;
      }
      if (browser_ && !ready_tab_) {
        open_ready_tab(lock);
        continue;
      }
      if (browser_) wake_.wait_until(lock, last_used_ + idle_);
      else wake_.wait(lock);
    }
  }

  // The reaper is done with the kept browser: the last print's context is gone and the next
  // print's tab stands ready, or there is no browser kept.
  bool settled() const { return !busy_ && (!browser_ || (context_.empty() && ready_tab_)); }

  void dispose_context(std::unique_lock<std::mutex>& lock) {
    const std::string context = std::exchange(context_, "");
    with_browser_unlocked(lock, [&](Browser& browser) -> std::optional<Tab> {
      browser.call("Target.disposeBrowserContext", {{"browserContextId", context}}, "", kStepTimeout);
      return std::nullopt;
    });
  }

  void open_ready_tab(std::unique_lock<std::mutex>& lock) {
    with_browser_unlocked(lock, [](Browser& browser) -> std::optional<Tab> { return open_tab(browser); });
  }

  // Runs `work` on the kept browser with the lock let go (held on entry and on return), then
  // keeps the browser with the tab `work` readied, in one step; a browser that fails is not kept.
  template <typename Work>
  void with_browser_unlocked(std::unique_lock<std::mutex>& lock, Work&& work) {
    std::unique_ptr<Browser> browser = std::move(browser_);
    busy_ = true;
    lock.unlock();
    std::optional<Tab> ready;
    try {
      ready = work(*browser);
    } catch (const BrowserError&) {
      browser.reset();
    }
    lock.lock();
    if (!stopping_ && !browser_ && browser) {  // else closed below
      browser_ = std::move(browser);
      ready_tab_ = std::move(ready);
    }
    busy_ = false;
    lock.unlock();
    wake_.notify_all();
    browser.reset();  // outside the lock
    lock.lock();
  }

  static constexpr std::chrono::milliseconds kIdle = 3min;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::unique_ptr<Browser> browser_;
  std::filesystem::path exe_;
  std::string context_;  // the last print's, while not yet disposed of
  std::optional<Tab> ready_tab_;  // the next print's, in browser_
  bool busy_ = false;  // the reaper is using the kept browser
  Browser::Clock::time_point last_used_;
  std::chrono::milliseconds idle_ = kIdle;
  bool stopping_ = false;
  std::thread reaper_;
};

// Never destroyed: a print still running while the program ends may hand its browser back.
KeptBrowser& kept_browser() {
  static auto* kept = new KeptBrowser;
  return *kept;
}

}  // namespace

PdfOutcome run_print_job(const PrintJob& job) {
  try {
    const std::string html = fill_page_template(job.page_template, job.fill);
    TemporaryPage page = step("Failed to write HTML: ", [&] { return TemporaryPage(html); });
    diagnostic("\U0001F9FE " + job.temp_page_label + page.path().string());
    const std::string uri = step("Failed to write HTML: ", [&] { return page.uri(); });

    TakenBrowser taken = step("Failed to launch browser: ", [&] { return kept_browser().take(); });
    std::unique_ptr<Browser> browser = std::move(taken.browser);
    const Tab tab = taken.ready_tab ? *taken.ready_tab : step("Failed to create tab: ", [&] { return open_tab(*browser); });
    allow_only(*browser, page.path());
    step("Failed to navigate: ", [&] { navigate(*browser, tab.session, uri); });
    step("Failed to wait for page load: ", [&] { wait_for_body(*browser, tab.session, page.path().string()); });
    std::this_thread::sleep_for(job.pause);
    const std::string pdf = step("Failed to print PDF: ", [&] { return print_pdf(*browser, tab.session); });

    const std::filesystem::path target = step("Failed to write PDF: ", [&] {
      return output_folder() / sanitize_pdf_file_name(job.file_name);
    });
    step("Failed to write PDF: ", [&] { write_file_atomically(target, pdf); });
    page.remove();
    diagnostic("\u2705 PDF created at: " + target.string());
    kept_browser().give_back(std::move(browser), tab.context);
    return {true, format_pdf_created_message(target)};
  } catch (const StepFailure& failure) {
    return {false, failure.text};
  }
}

void close_kept_browser() { kept_browser().close(); }

pid_t kept_browser_pid() { return kept_browser().pid(); }

void keep_browser_idle_for(std::chrono::milliseconds idle) { kept_browser().set_idle_time(idle); }

}  // namespace shell::pdf
