// The letterhead files as createpdftemplate reads them, printed by Debian's Chromium.
#include <optional>

#include "letterhead.hpp"
#include "pdf_commands.hpp"
#include "pdf_test_support.hpp"

namespace {

using namespace pdftest;
using nlohmann::json;

using Rgb = std::array<int, 3>;
const Rgb kRed{255, 0, 0}, kWhite{255, 255, 255};

constexpr const char* kDirectory = "<a folder>";

struct LetterheadCase {
  const char* name;
  std::optional<std::string> config;                         // letterhead_config.json, if any
  std::vector<std::pair<std::string, std::string>> images;  // file name and bytes
  std::string error;                                         // the rejection text, or empty
  const char* media_type;                                    // of the background, or nullptr for none
  double header_mm = 28;
  double footer_mm = 20;
  bool data_home_under_a_file = false;
};

std::ostream& operator<<(std::ostream& out, const LetterheadCase& c) { return out << c.name; }

// The header's top edge on a page printed with a 0 mm header band.
constexpr double kHeaderTopAtZero = 4.45;

bool is_blue(const Rgb& c) { return c[2] > 200 && c[0] < 60 && c[1] < 60; }

const LetterheadCase kCases[] = {
    {"NoFolderYet", std::nullopt, {}, "", nullptr},
    {"EmptyObject", "{}", {{"bg_letterpad.png", red_png()}}, "", "image/png"},
    {"JsonArray", "[1, 2]", {{"bg_letterpad.png", red_png()}}, "", "image/png"},
    {"SwitchAsString", R"({"applyLetterheadToPdf": "false"})", {{"bg_letterpad.png", red_png()}}, "", "image/png"},
    {"SwitchOff", R"({"applyLetterheadToPdf": false})", {{"bg_letterpad.png", red_png()}}, "", nullptr},
    {"HeightsAboveRange", R"({"headerHeight": 150, "footerHeight": 150})", {}, "", nullptr, 100, 100},
    {"HeightsBelowRange", R"({"headerHeight": -3, "footerHeight": -3})", {}, "", nullptr, 0, 0},
    {"FractionalHeights", R"({"headerHeight": 12.5, "footerHeight": 12.5})", {}, "", nullptr, 12.5, 12.5},
    {"HeightsAsText", R"({"headerHeight": "30", "footerHeight": "30"})", {}, "", nullptr, 28, 20},
    {"NotJson", "headerHeight = 50", {{"bg_letterpad.png", red_png()}}, "", "image/png"},
    {"OnlyJpeg", R"({"headerHeight": 10})", {{"bg_letterpad.jpg", blue_jpeg()}}, "", "image/jpeg", 10},
    {"PngBeforeJpeg", std::nullopt, {{"bg_letterpad.jpg", blue_jpeg()}, {"bg_letterpad.png", red_png()}}, "",
     "image/png"},
    {"FolderNamedLikeTheImage", std::nullopt, {{"bg_letterpad.png", kDirectory}},
     "Failed to read background image: Is a directory (os error 21)", nullptr},
    {"DataFolderUnderAFile", std::nullopt, {}, "Failed to create bgimage directory: Not a directory (os error 20)",
     nullptr, 28, 20, true},
};

class Letterhead : public PdfHome, public ::testing::WithParamInterface<LetterheadCase> {
 protected:
  void SetUp() override {
    PdfHome::SetUp();
    const LetterheadCase& c = GetParam();
    if (c.data_home_under_a_file) {
      testsupport::write_file(root_.path() / "plain-file", "x");
      setenv("XDG_DATA_HOME", (root_.path() / "plain-file" / "data").c_str(), 1);
      return;
    }
    if (!c.config && c.images.empty()) return;  // the folder does not exist yet
    fs::create_directories(letterhead_dir());
    if (c.config) testsupport::write_file(letterhead_dir() / "letterhead_config.json", *c.config);
    for (const auto& [name, bytes] : c.images) {
      if (bytes == kDirectory) fs::create_directories(letterhead_dir() / name);
      else testsupport::write_file(letterhead_dir() / name, bytes);
    }
  }
};

TEST_P(Letterhead, ReaderGivesTheBackgroundAndTheHeights) {
  const LetterheadCase& c = GetParam();
  testing::internal::CaptureStdout();
  try {
    const shell::pdf::Letterhead letterhead = shell::pdf::read_letterhead();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(c.error.empty()) << "expected " << c.error;
    if (c.media_type) {
      EXPECT_EQ(letterhead.background_url.rfind(std::string("data:") + c.media_type + ";base64,", 0), 0u);
    } else {
      EXPECT_EQ(letterhead.background_url, "");
    }
    EXPECT_EQ(letterhead.header_mm, c.header_mm);
    EXPECT_EQ(letterhead.footer_mm, c.footer_mm);
  } catch (const shell::pdf::LetterheadError& e) {
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.what(), c.error);
  }
}

TEST_P(Letterhead, TemplatePdfPrintsIt) {
  const LetterheadCase& c = GetParam();
  const json args = {{"content", "<p>Ultrasound findings</p>"},
                     {"header", "<p>HeaderMark</p>"},
                     {"footer", ""},
                     {"fileName", "usg.pdf"}};
  testing::internal::CaptureStdout();
  const auto outcome = shell::pdf::create_pdf_template(call("createpdftemplate", args));
  const std::string out = testing::internal::GetCapturedStdout();

  if (!c.error.empty()) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.text, c.error);
    EXPECT_TRUE(fs::is_empty(downloads()));
    return;
  }
  ASSERT_TRUE(outcome.ok) << outcome.text;
  EXPECT_TRUE(fs::is_directory(letterhead_dir()));
  EXPECT_NE(out.find("\U0001F50D Looking for background image at: " + (letterhead_dir() / "bg_letterpad.png").string() +
                     "\n"),
            std::string::npos);
  EXPECT_NE(out.find(c.media_type ? "\u2705 Image size: " : "\u26A0\uFE0F Background image not found\n"),
            std::string::npos);
  EXPECT_NE(out.find("\U0001F9FE Temp HTML: "), std::string::npos);

  const PrintedPdf printed(downloads() / "usg.pdf");
  EXPECT_EQ(printed.page_sizes(), std::vector<std::string>{"594.96 x 841.92"});
  const Rgb corner = printed.pixel(1, 5, 5);
  if (!c.media_type) EXPECT_EQ(corner, kWhite);
  else if (std::string(c.media_type) == "image/png") EXPECT_EQ(corner, kRed);
  else EXPECT_TRUE(is_blue(corner)) << corner[0] << "," << corner[1] << "," << corner[2];
  EXPECT_NEAR(printed.word_top(1, "HeaderMark"), kHeaderTopAtZero + c.header_mm / 25.4 * 72, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Files, Letterhead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
