#pragma once
// What the PDF tests share: a private home with its own Downloads folder, calls of the
// two commands, and reading the printed PDF back with poppler's tools.
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge.hpp"
#include "test_support.hpp"

namespace pdftest {

namespace fs = std::filesystem;

// The temporary folder of this test process (set once, before GLib caches it).
const fs::path& process_tmp_dir();

// Temporary pages and browser profiles still in the temporary folder.
std::vector<std::string> leftovers();

// Child processes of this test process.
std::vector<int> child_processes();

// Running, not merely a zombie.
bool process_alive(int pid);

fw::Invocation call(const std::string& command, const nlohmann::json& args);

// A fresh home per test: HOME, XDG_CONFIG_HOME with a user-dirs.dirs naming the
// Downloads folder, XDG_DATA_HOME for the letterhead folder.
class PdfHome : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  fs::path downloads() const { return root_.path() / "Downloads"; }
  fs::path data_home() const { return root_.path() / "data"; }
  fs::path letterhead_dir() const { return data_home() / "com.ostrel.quarvel" / "bgimage"; }
  // Rewrites user-dirs.dirs; an empty folder leaves Downloads out.
  void set_downloads(const fs::path& folder);

  testsupport::TempDir root_;
};

// A printed PDF read back with poppler.
class PrintedPdf {
 public:
  explicit PrintedPdf(fs::path path) : path_(std::move(path)) {}
  int page_count() const;
  std::vector<std::string> page_sizes() const;  // "594.96 x 841.92" per page
  std::string page_text(int page) const;        // 1-based
  // Top edge (in points from the top of the page) of the first word on the page that
  // equals word, or -1.
  double word_top(int page, const std::string& word) const;
  // RGB of the pixel at (x_mm, y_mm) on a page rendered at 72 dpi.
  std::array<int, 3> pixel(int page, double x_mm, double y_mm) const;

 private:
  fs::path path_;
};

// An 8x8 red PNG.
inline constexpr const char* kRedPngBase64 =
    "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIAQMAAAD+wSzIAAAAA1BMVEX/AAAZ4gk3AAAAC0lEQVQI12NgQAUAABAAAaHFIcEAAAAASUVORK5CYII=";

}  // namespace pdftest
