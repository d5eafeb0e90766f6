// createpdf end to end with Debian's Chromium, read back with poppler.
#include <unistd.h>

#include <signal.h>

#include <chrono>
#include <future>
#include <thread>

#include "pdf_commands.hpp"
#include "pdf_test_support.hpp"

namespace {

using namespace pdftest;
using nlohmann::json;
using shell::pdf::create_pdf;

// Enough rows for three A4 pages.
std::string long_report() {
  std::string rows;
  for (int i = 1; i <= 110; ++i) {
    rows += "<tr><td>Haemoglobin row " + std::to_string(i) + "</td><td>13." + std::to_string(i % 10) +
            "</td><td>g/dL</td></tr>";
  }
  return "<table>" + rows + "</table><p>EndOfReportMarker</p>";
}

json report(const std::string& content, json extra = json::object()) {
  json args = {{"content", content},
               {"header", "<div>PatientHeaderBox</div>"},
               {"footer", "<div>PageFooterLine</div>"},
               {"fileName", "  Case Report  "},
               {"bgImage", ""},
               {"headerHeight", 28},
               {"footerHeight", 20}};
  args.update(extra);
  return args;
}

std::string red_data_url() { return std::string("data:image/png;base64,") + kRedPngBase64; }

class CreatePdf : public PdfHome {};

TEST_F(CreatePdf, WritesAnA4ReportWithHeaderAndFooterOnEveryPage) {
  testing::internal::CaptureStdout();
  const auto outcome = create_pdf(call("createpdf", report(long_report())));
  const std::string out = testing::internal::GetCapturedStdout();

  const fs::path pdf = downloads() / "Case_Report.pdf";
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "\u2705 PDF created: " + pdf.string());
  EXPECT_NE(out.find("createpdf: bg_image present=false, header_height=28, footer_height=20\n"), std::string::npos);
  EXPECT_NE(out.find("\U0001F9FE Temp HTML file created: " + process_tmp_dir().string() + "/lab_report_"),
            std::string::npos);
  EXPECT_NE(out.find("\u2705 PDF created at: " + pdf.string() + "\n"), std::string::npos);

  const PrintedPdf printed(pdf);
  ASSERT_EQ(printed.page_count(), 3);
  EXPECT_EQ(printed.page_sizes(), std::vector<std::string>(3, "594.96 x 841.92"));
  std::string all_text;
  for (int page = 1; page <= 3; ++page) {
    const std::string text = printed.page_text(page);
    EXPECT_NE(text.find("PatientHeaderBox"), std::string::npos) << "page " << page;
    EXPECT_NE(text.find("PageFooterLine"), std::string::npos) << "page " << page;
    all_text += text;
  }
  for (const char* row : {"Haemoglobin row 1 ", "Haemoglobin row 75 ", "Haemoglobin row 110 ", "EndOfReportMarker"}) {
    EXPECT_NE(all_text.find(row), std::string::npos) << row;
  }
}

TEST_F(CreatePdf, BackgroundPrintsBehindTheHeaderBandOnlyWhenGiven) {
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>With</p>", {{"fileName", "with"}, {"bgImage", red_data_url()}}))).ok);
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>Without</p>", {{"fileName", "without"}}))).ok);

  const std::array<int, 3> red{255, 0, 0}, white{255, 255, 255};
  EXPECT_EQ(PrintedPdf(downloads() / "with.pdf").pixel(1, 105, 10), red);
  EXPECT_EQ(PrintedPdf(downloads() / "with.pdf").pixel(1, 105, 280), red);
  EXPECT_EQ(PrintedPdf(downloads() / "without.pdf").pixel(1, 105, 10), white);
}

TEST_F(CreatePdf, HeaderHeightMovesTheHeaderDown) {
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>x</p>", {{"fileName", "top"}, {"headerHeight", 0}}))).ok);
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>x</p>", {{"fileName", "low"}, {"headerHeight", 50}}))).ok);
  const double top = PrintedPdf(downloads() / "top.pdf").word_top(1, "PatientHeaderBox");
  const double low = PrintedPdf(downloads() / "low.pdf").word_top(1, "PatientHeaderBox");
  ASSERT_GE(top, 0);
  EXPECT_NEAR(low - top, 50 / 25.4 * 72, 0.5);  // 141.7 pt
}

TEST_F(CreatePdf, ReplacesAnExistingFile) {
  testsupport::write_file(downloads() / "Case_Report.pdf", "old bytes");
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>Fresh</p>"))).ok);
  EXPECT_NE(PrintedPdf(downloads() / "Case_Report.pdf").page_text(1).find("Fresh"), std::string::npos);
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(downloads()), {}),
            std::vector<fs::path>{downloads() / "Case_Report.pdf"});
}

TEST_F(CreatePdf, WithoutADownloadsFolderThePdfGoesToHomeDownloadsMadeForIt) {
  // GLib keeps a Downloads folder it once resolved when user-dirs.dirs later drops it, so
  // this runs in a fresh process that has never resolved one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const fs::path work = root_.path() / "work";
        fs::create_directories(work);
        fs::current_path(work);
        set_downloads({});
        const auto outcome = create_pdf(call("createpdf", report("<p>Here</p>", {{"fileName", nullptr}})));
        std::cerr << outcome.text << "\n";
        const bool written = fs::exists(root_.path() / "home" / "Downloads" / "lab_report.pdf") && fs::is_empty(work) &&
                             fs::is_empty(downloads());
        std::exit(outcome.ok && written ? 0 : 1);
      },
      testing::ExitedWithCode(0), "PDF created: .*/home/Downloads/lab_report[.]pdf");
}

TEST_F(CreatePdf, TheDownloadVariableComesBeforeUserDirsAndIsMadeWhenMissing) {
  const fs::path chosen = root_.path() / "chosen" / "pdfs";
  setenv("XDG_DOWNLOAD_DIR", chosen.c_str(), 1);
  const auto outcome = create_pdf(call("createpdf", report("<p>Chosen</p>", {{"fileName", "chosen"}})));
  unsetenv("XDG_DOWNLOAD_DIR");
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_EQ(outcome.text, "\u2705 PDF created: " + (chosen / "chosen.pdf").string());
  EXPECT_TRUE(fs::is_empty(downloads()));
}

TEST_F(CreatePdf, TwoRequestsAtOnceGiveTwoCorrectFiles) {
  auto first = std::async(std::launch::async,
                          [] { return create_pdf(call("createpdf", report("<p>FirstPatient</p>", {{"fileName", "a"}}))); });
  auto second = std::async(std::launch::async,
                           [] { return create_pdf(call("createpdf", report("<p>SecondPatient</p>", {{"fileName", "b"}}))); });
  ASSERT_TRUE(first.get().ok);
  ASSERT_TRUE(second.get().ok);
  const std::string a = PrintedPdf(downloads() / "a.pdf").page_text(1);
  const std::string b = PrintedPdf(downloads() / "b.pdf").page_text(1);
  EXPECT_NE(a.find("FirstPatient"), std::string::npos);
  EXPECT_EQ(a.find("SecondPatient"), std::string::npos);
  EXPECT_NE(b.find("SecondPatient"), std::string::npos);
}

// The browser of the first PDF prints the next ones too, each from a context of its own that
// is gone afterwards; it closes when idle, and a closed one is replaced.
TEST_F(CreatePdf, LaterPdfsOfASessionPrintInTheKeptBrowser) {
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>FirstPatient</p>", {{"fileName", "a"}}))).ok);
  const pid_t kept = shell::pdf::kept_browser_pid();
  ASSERT_GT(kept, 0);
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>SecondPatient</p>", {{"fileName", "b"}}))).ok);
  EXPECT_EQ(shell::pdf::kept_browser_pid(), kept);
  const std::string b = PrintedPdf(downloads() / "b.pdf").page_text(1);
  EXPECT_NE(b.find("SecondPatient"), std::string::npos);
  EXPECT_EQ(b.find("FirstPatient"), std::string::npos);

  // A kept browser that died is not used again.
  kill(kept, SIGKILL);
  ASSERT_TRUE(create_pdf(call("createpdf", report("<p>ThirdPatient</p>", {{"fileName", "c"}}))).ok);
  const pid_t replaced = shell::pdf::kept_browser_pid();
  EXPECT_GT(replaced, 0);
  EXPECT_NE(replaced, kept);

  shell::pdf::keep_browser_idle_for(std::chrono::milliseconds(300));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (shell::pdf::kept_browser_pid() != -1 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  shell::pdf::keep_browser_idle_for(std::chrono::minutes(3));
  EXPECT_EQ(shell::pdf::kept_browser_pid(), -1);
  EXPECT_FALSE(process_alive(replaced));
}

TEST_F(CreatePdf, ArgumentsAreRefusedInRecordOrderBeforeAnyWork) {
  const struct {
    json args;
    std::string text;
  } cases[] = {
      {json::object(), "invalid args `content` for command `createpdf`: command createpdf missing required key content"},
      {{{"content", 5}}, "invalid args `content` for command `createpdf`: invalid type: integer `5`, expected a string"},
      {{{"content", ""}, {"header", ""}},
       "invalid args `footer` for command `createpdf`: command createpdf missing required key footer"},
      {{{"content", ""}, {"header", ""}, {"footer", ""}, {"headerHeight", "30"}, {"bgImage", 1}},
       "invalid args `bgImage` for command `createpdf`: invalid type: integer `1`, expected a string"},
      {{{"content", ""}, {"header", ""}, {"footer", ""}, {"headerHeight", "30"}},
       "invalid args `headerHeight` for command `createpdf`: invalid type: string \"30\", expected f64"},
  };
  for (const auto& c : cases) {
    const auto outcome = create_pdf(call("createpdf", c.args));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.text);
  }
  EXPECT_TRUE(fs::is_empty(downloads()));
}

}  // namespace
