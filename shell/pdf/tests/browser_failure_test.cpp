// The browser search and a browser failing at each step, with a stand-in browser that
// speaks the pipe protocol. After every failure nothing may be left behind: no
// temporary page, no profile folder, no process.
#include <unistd.h>

#include <fstream>
#include <vector>

#include "devtools_browser.hpp"
#include "pdf_commands.hpp"
#include "pdf_test_support.hpp"

namespace {

using namespace pdftest;
using namespace std::chrono_literals;
using nlohmann::json;

// One body serves both commands. The file name already passes the sanitizer unchanged, so tests
// can look for exactly report.pdf.
json template_request() {
  return {{"content", "<p>Body</p>"}, {"header", "<p>Head</p>"}, {"footer", ""}, {"fileName", "report.pdf"}};
}

// What the stand-in browser wrote about itself: key=value lines.
std::multimap<std::string, std::string> browser_record(const fs::path& file) {
  // A multimap, because several browsers may write to one record and repeat a key. A file that was
  // never written gives an empty map.
  std::multimap<std::string, std::string> seen;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The first '=' splits the line, so a value such as the argument list keeps its own '=' signs.
    const auto eq = line.find('=');
    seen.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return seen;
}

class BrowserFailure : public PdfHome {
 protected:
  void SetUp() override {
    PdfHome::SetUp();
    setenv("CHROME", FAKE_BROWSER_PATH, 1);
    setenv("FAKE_BROWSER_RECORD", record_file().c_str(), 1);
    // A mode inherited from the environment would break the tests that expect a working browser.
    unsetenv("FAKE_BROWSER_FAIL_AT");
  }
  void TearDown() override {
    // A kept browser is rightly still alive after a successful print, so it must be closed before
    // the checks below. It also keeps the next test from printing with a browser started under
    // this test's environment.
    shell::pdf::close_kept_browser();
    unsetenv("CHROME");
    unsetenv("FAKE_BROWSER_FAIL_AT");
    unsetenv("FAKE_BROWSER_RECORD");
    // Every process the browser started is gone, and so is its profile.
    for (const auto& [key, value] : browser_record(record_file())) {
      if (key == "pid" || key == "helper") {
        EXPECT_FALSE(process_alive(std::stoi(value))) << key << " " << value;
      }
      if (key == "profile") {
        EXPECT_FALSE(fs::exists(value)) << value;
      }
    }
    PdfHome::TearDown();
  }
  fs::path record_file() const { return root_.path() / "browser-record.txt"; }
};

TEST_F(BrowserFailure, NoBrowserAnywhere) {
  unsetenv("CHROME");
  const char* old_path = std::getenv("PATH");
  // Copied, because the setenv below may invalidate the pointer that getenv returned.
  const std::string saved = old_path ? old_path : "";
  fs::create_directories(root_.path() / "empty-bin");
  setenv("PATH", (root_.path() / "empty-bin").c_str(), 1);
  const auto outcome = shell::pdf::create_pdf_template(call("createpdftemplate", template_request()));
  setenv("PATH", saved.c_str(), 1);
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text, "Failed to launch browser: Could not auto detect a chrome executable");
}

TEST_F(BrowserFailure, ChromeNamingAMissingFileIsIgnored) {
  setenv("CHROME", (root_.path() / "no-such-browser").c_str(), 1);
  const fs::path bin = root_.path() / "bin";
  fs::create_directories(bin);
  fs::create_symlink(FAKE_BROWSER_PATH, bin / "chromium");
  const std::string saved = std::getenv("PATH");
  // The test's folder goes first, so that its chromium comes before one of the same name further
  // along PATH.
  setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  const auto outcome = shell::pdf::create_pdf(call("createpdf", template_request()));
  setenv("PATH", saved.c_str(), 1);
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(browser_record(record_file()).count("pid"), 1u) << "the browser found on PATH ran";
}

TEST_F(BrowserFailure, TheBrowserGetsThePipeAndNothingElse) {
  // Set in the parent, so that "absent" in the record shows the launch withheld it.
  setenv("OSTREL_DB_PASSPHRASE", testsupport::kTestPassphrase, 1);
  const auto outcome = shell::pdf::create_pdf(call("createpdf", template_request()));
  unsetenv("OSTREL_DB_PASSPHRASE");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  // The bytes must come through the base64 decoding and the file write unchanged.
  EXPECT_EQ(testsupport::read_file(downloads() / "report.pdf"), "%PDF-1.4\n%fake\n");
  const auto seen = browser_record(record_file());
  EXPECT_EQ(seen.find("passphrase")->second, "absent");
  // The three standard streams, plus 3 and 4, which the browser reads and writes in pipe mode. A
  // descriptor leaked from the parent would lengthen this list.
  EXPECT_EQ(seen.find("fds")->second, "0,1,2,3,4");
  // Chromium refuses to start as root with its sandbox on, so the expected arguments depend on who
  // runs the test.
  const std::string sandbox = geteuid() == 0 ? "--no-sandbox " : "";
  EXPECT_EQ(seen.find("args")->second, "--headless --remote-debugging-pipe " + sandbox +
                                           "--disable-gpu --no-first-run --disable-background-networking "
                                           "--disable-component-update --disable-sync --proxy-server=http://127.0.0.1:1 "
                                           "--proxy-bypass-list=<-loopback> about:blank");
}

struct FailingStep {
  const char* fail_at;
  const char* text;
};

// Lets the test framework print a failing parameter by its mode.
std::ostream& operator<<(std::ostream& out, const FailingStep& step) { return out << step.fail_at; }

class BrowserFailsAt : public BrowserFailure, public ::testing::WithParamInterface<FailingStep> {};

TEST_P(BrowserFailsAt, StepGivesItsTextAndLeavesNothing) {
  setenv("FAKE_BROWSER_FAIL_AT", GetParam().fail_at, 1);
  // Both commands share run_print_job and must reject alike. The first failure ends its browser,
  // so the second command launches a new one and meets the same fault.
  for (const char* command : {"createpdf", "createpdftemplate"}) {
    const auto call_it = std::string(command) == "createpdf" ? shell::pdf::create_pdf : shell::pdf::create_pdf_template;
    const auto outcome = call_it(call(command, template_request()));
    EXPECT_FALSE(outcome.ok) << command;
    EXPECT_EQ(outcome.text, GetParam().text) << command;
  }
  // The PDF is written only after the print step, so none of these failures may leave a file.
  EXPECT_TRUE(fs::is_empty(downloads()));
}

// The mode becomes part of the test's name, so it may hold only letters, digits and underscores.
// In the "wait" case the closed connection must surface at once: wait_for_body retries on
// ProtocolError alone.
INSTANTIATE_TEST_SUITE_P(
    Steps, BrowserFailsAt,
    ::testing::Values(FailingStep{"start", "Failed to launch browser: the browser closed the connection (exit code 1)"},
                      FailingStep{"tab", "Failed to create tab: Failed to open a new tab"},
                      FailingStep{"navigate", "Failed to navigate: net::ERR_FILE_NOT_FOUND"},
                      FailingStep{"wait", "Failed to wait for page load: the browser closed the connection (exit code 3)"},
                      FailingStep{"print", "Failed to print PDF: Printing failed"}),
    [](const auto& info) { return std::string(info.param.fail_at); });

// A print's context is disposed of after the print has answered, and a kept browser then opens
// the next print's tab in a new one: the next print waits for that and prints in that tab of the
// same browser; a browser that could not dispose of a context is not kept.
TEST_F(BrowserFailure, EachPrintsContextIsGoneBeforeTheNextOneIsMade) {
  using Contexts = std::vector<std::string>;
  // With "slow-dispose", print one makes a context, the reaper disposes of it and makes the next,
  // print two uses that, and the reaper repeats both steps: five entries, the last context going
  // with its browser. With "dispose", each refusal drops the browser before a new tab is opened,
  // so two browsers log one pair each.
  const struct {
    const char* fail_at;
    size_t browsers;
    Contexts contexts;
  } cases[] = {{"slow-dispose", 1, Contexts{"made", "disposed", "made", "disposed", "made"}},
               {"dispose", 2, Contexts{"made", "disposed", "made", "disposed"}}};
  for (const auto& c : cases) {
    // A record for each case keeps the counts apart.
    const fs::path record = root_.path() / (std::string(c.fail_at) + ".txt");
    setenv("FAKE_BROWSER_RECORD", record.c_str(), 1);
    setenv("FAKE_BROWSER_FAIL_AT", c.fail_at, 1);
    for (int print = 0; print < 2; ++print) {
      // Even a refused disposal leaves the print successful, since it happens after the answer.
      EXPECT_TRUE(shell::pdf::create_pdf(call("createpdf", template_request())).ok) << c.fail_at;
    }
    // Asked for, the kept browser is told once the last context is gone: kept, or not after a refusal.
    EXPECT_EQ(shell::pdf::kept_browser_pid() > 0, c.browsers == 1) << c.fail_at;
    shell::pdf::close_kept_browser();
    const auto seen = browser_record(record);
    std::vector<std::string> contexts;
    // Equal keys keep their insertion order in a multimap, so this is the order in which the
    // browsers logged them.
    for (auto [at, end] = seen.equal_range("context"); at != end; ++at) contexts.push_back(at->second);
    EXPECT_EQ(contexts, c.contexts) << c.fail_at;
    EXPECT_EQ(seen.count("pid"), c.browsers) << c.fail_at;
    // TearDown reads only the default record, so the processes of these records are checked here.
    for (auto [at, end] = seen.equal_range("pid"); at != end; ++at) {
      EXPECT_FALSE(process_alive(std::stoi(at->second))) << c.fail_at;
    }
  }
}

TEST_F(BrowserFailure, PdfThatCannotBeWrittenLeavesNoPartialFile) {
  testsupport::write_file(root_.path() / "plain-file", "x");
  // A folder cannot be made below a plain file. output_folder ignores that failure, and the write
  // then reports it.
  set_downloads(root_.path() / "plain-file" / "Downloads");
  auto outcome = shell::pdf::create_pdf(call("createpdf", template_request()));
  EXPECT_EQ(outcome.text, "Failed to write PDF: Not a directory (os error 20)");

  set_downloads(downloads());
  fs::create_directories(downloads() / "report.pdf");  // a folder where the file should go
  outcome = shell::pdf::create_pdf(call("createpdf", template_request()));
  EXPECT_EQ(outcome.text, "Failed to write PDF: Is a directory (os error 21)");
  // The whole listing is compared, so a temporary file left beside the target would fail the test
  // too.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(downloads()), {}),
            std::vector<fs::path>{downloads() / "report.pdf"});
}

// A browser that stops answering costs a bounded wait, and ending it still ends all of it.
TEST_F(BrowserFailure, HungBrowserTimesOutAndIsKilled) {
  for (const char* mode : {"mute", "hang"}) {
    setenv("FAKE_BROWSER_FAIL_AT", mode, 1);
    const auto start = std::chrono::steady_clock::now();
    try {
      // Launched directly rather than through the kept browser, whose time limits are far longer.
      // Both calls sit in the try block, as either may be the one that times out.
      auto browser = shell::pdf::Browser::launch(1s);
      browser->call("Page.printToPDF", json::object(), "SESSION-1", 1s);
      ADD_FAILURE() << mode << ": no timeout";
    } catch (const shell::pdf::BrowserError& e) {
      EXPECT_NE(std::string(e.what()).find("did not answer"), std::string::npos) << e.what();
    }
    // Unwinding has already destroyed a launched browser here, so the limit covers ending it as
    // well as the waits of one second each.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s) << mode;
  }
}

}  // namespace
