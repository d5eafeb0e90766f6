// The letterhead files as createpdftemplate reads them, printed by Debian's Chromium. The
// cases come from the table that the page's readers are tested with too.
#include <fstream>

#include <glib.h>

#include "letterhead.hpp"
#include "pdf_commands.hpp"
#include "pdf_test_support.hpp"

namespace {

using namespace pdftest;
using nlohmann::json;

using Rgb = std::array<int, 3>;

struct LetterheadCase {
  std::string name;
  json fixture;
};

std::ostream& operator<<(std::ostream& out, const LetterheadCase& c) { return out << c.name; }

const json& table() {
  static const json cases = [] {
    std::ifstream in(LETTERHEAD_CASES_PATH);
    return json::parse(in);
  }();
  return cases;
}

std::vector<LetterheadCase> cases() {
  std::vector<LetterheadCase> out;
  for (const json& row : table()["cases"]) out.push_back({row["name"].get<std::string>(), row});
  return out;
}

std::string image_bytes(const std::string& key) {
  const std::string base64 = table()["images"][key].get<std::string>();
  gsize n = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &n);
  std::string out(reinterpret_cast<char*>(bytes), n);
  g_free(bytes);
  return out;
}

// The header's top edge on a page printed with a 0 mm header band.
constexpr double kHeaderTopAtZero = 4.45;

bool looks(const std::string& colour, const Rgb& c) {
  if (colour == "red") return c == Rgb{255, 0, 0};
  if (colour == "blue") return c[2] > 200 && c[0] < 60 && c[1] < 60;
  return c == Rgb{255, 255, 255};
}

class Letterhead : public PdfHome, public ::testing::WithParamInterface<LetterheadCase> {
 protected:
  const json& row() const { return GetParam().fixture; }
  const json& expected() const { return row()["shell"]; }
  std::string error() const { return expected().value("error", ""); }

  void SetUp() override {
    PdfHome::SetUp();
    if (row().value("dataHomeUnderAFile", false)) {
      testsupport::write_file(root_.path() / "plain-file", "x");
      setenv("XDG_DATA_HOME", (root_.path() / "plain-file" / "data").c_str(), 1);
      return;
    }
    if (row().value("letterheadFolderIsAFile", false)) {
      fs::create_directories(letterhead_dir().parent_path());
      testsupport::write_file(letterhead_dir(), "x");
      return;
    }
    if (row()["config"].is_null() && row()["files"].empty()) return;  // the folder does not exist yet
    fs::create_directories(letterhead_dir());
    if (row()["config"].is_string()) {
      testsupport::write_file(letterhead_dir() / "letterhead_config.json", row()["config"].get<std::string>());
    }
    for (const auto& [name, kind] : row()["files"].items()) {
      if (kind == "folder") fs::create_directories(letterhead_dir() / name);
      else testsupport::write_file(letterhead_dir() / name, image_bytes(kind.get<std::string>()));
    }
  }
};

TEST_P(Letterhead, ReaderGivesTheBackgroundAndTheHeights) {
  testing::internal::CaptureStdout();
  try {
    const shell::pdf::Letterhead letterhead = shell::pdf::read_letterhead();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(error(), "") << "expected a failure";
    if (expected()["background"].is_string()) {
      const std::string prefix = "data:" + expected()["background"].get<std::string>() + ";base64,";
      EXPECT_EQ(letterhead.background_url.rfind(prefix, 0), 0u) << letterhead.background_url.substr(0, 40);
    } else {
      EXPECT_EQ(letterhead.background_url, "");
    }
    EXPECT_EQ(letterhead.header_mm, expected()["header"].get<double>());
    EXPECT_EQ(letterhead.footer_mm, expected()["footer"].get<double>());
  } catch (const shell::pdf::LetterheadError& e) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.what(), error());
  }
}

TEST_P(Letterhead, TemplatePdfPrintsIt) {
  const json args = {{"content", "<p>Ultrasound findings</p>"},
                     {"header", "<p>HeaderMark</p>"},
                     {"footer", ""},
                     {"fileName", "usg.pdf"}};
  testing::internal::CaptureStdout();
  const auto outcome = shell::pdf::create_pdf_template(call("createpdftemplate", args));
  const std::string out = testing::internal::GetCapturedStdout();

  if (!error().empty()) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, error());
    EXPECT_TRUE(fs::is_empty(downloads()));
    return;
  }
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_TRUE(fs::is_directory(letterhead_dir()));
  EXPECT_NE(out.find("\U0001F50D Looking for background image at: " + (letterhead_dir() / "bg_letterpad.png").string() +
                     "\n"),
            std::string::npos);
  const bool background = expected()["background"].is_string();
  EXPECT_NE(out.find(background ? "\u2705 Image size: " : "Background image not found\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\U0001F9FE Temp HTML: "), std::string::npos);

  const PrintedPdf printed(downloads() / "usg.pdf");
  EXPECT_EQ(printed.page_sizes(), std::vector<std::string>{"594.96 x 841.92"});
  const Rgb corner = printed.pixel(1, 5, 5);
  EXPECT_TRUE(looks(expected()["corner"].get<std::string>(), corner))
      << expected()["corner"] << " expected, got " << corner[0] << "," << corner[1] << "," << corner[2];
  EXPECT_NEAR(printed.word_top(1, "HeaderMark"), kHeaderTopAtZero + expected()["header"].get<double>() / 25.4 * 72, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Files, Letterhead, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
