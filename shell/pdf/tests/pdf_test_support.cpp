#include "pdf_test_support.hpp"

#include "pdf_commands.hpp"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

namespace pdftest {

namespace {

testsupport::ProcessResult poppler(const std::string& tool, const std::vector<std::string>& args) {
  auto result = testsupport::run_program("/usr/bin/" + tool, args);
  if (result.exit_code != 0) throw std::runtime_error(tool + " failed: " + result.err);
  return result;
}

// Made once per process, before anything asks GLib for it. Its name holds a blank, "#"
// and "%", so every printed page travels through an escaped file address.
struct ProcessTmp {
  fs::path path;
  ProcessTmp() {
    std::string tmpl = (fs::temp_directory_path() / "ostrel pdf#tests%XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    path = tmpl;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~ProcessTmp() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

}  // namespace

const fs::path& process_tmp_dir() {
  static ProcessTmp tmp;
  return tmp.path;
}

std::vector<std::string> leftovers() {
  std::vector<std::string> found;
  for (const auto& e : fs::directory_iterator(process_tmp_dir())) {
    const std::string name = e.path().filename().string();
    if (name.rfind("lab_report_", 0) == 0 || name.rfind("ostrel-browser-", 0) == 0) found.push_back(name);
  }
  return found;
}

std::vector<int> child_processes() {
  std::vector<int> children;
  const std::string parent = std::to_string(getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string pid = e.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(e.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("PPid:", 0) == 0) {
        std::istringstream in(line.substr(5));
        std::string ppid;
        in >> ppid;
        if (ppid == parent) children.push_back(std::stoi(pid));
        break;
      }
    }
  }
  return children;
}

bool process_alive(int pid) {
  // A killed process whose parent is gone may stay a zombie of init here; it runs no more.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t after_name = line.rfind(')');
  return after_name != std::string::npos && line.size() > after_name + 2 && line[after_name + 2] != 'Z';
}

fw::Invocation call(const std::string& command, const nlohmann::json& args) {
  fw::Invocation invocation;
  invocation.command = command;
  invocation.args = args;
  return invocation;
}

void PdfHome::SetUp() {
  process_tmp_dir();
  setenv("HOME", (root_.path() / "home").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (root_.path() / "config").c_str(), 1);
  setenv("XDG_DATA_HOME", data_home().c_str(), 1);
  fs::create_directories(root_.path() / "home");
  fs::create_directories(downloads());
  set_downloads(downloads());
}

void PdfHome::TearDown() {
  // What the program does at exit: the warm browser of the test's PDFs goes with all it left.
  shell::pdf::close_kept_browser();
  EXPECT_EQ(leftovers(), std::vector<std::string>{}) << "a temporary page or profile was left";
  EXPECT_EQ(child_processes(), std::vector<int>{}) << "a browser process was left";
}

void PdfHome::set_downloads(const fs::path& folder) {
  fs::create_directories(root_.path() / "config");
  std::string dirs = "XDG_DESKTOP_DIR=\"" + (root_.path() / "home" / "Desktop").string() + "\"\n";
  if (!folder.empty()) dirs += "XDG_DOWNLOAD_DIR=\"" + folder.string() + "\"\n";
  testsupport::write_file(root_.path() / "config" / "user-dirs.dirs", dirs);
}

int PrintedPdf::page_count() const {
  std::smatch m;
  const std::string info = poppler("pdfinfo", {path_.string()}).out;
  if (!std::regex_search(info, m, std::regex(R"(Pages:\s+(\d+))"))) return 0;
  return std::stoi(m[1]);
}

std::vector<std::string> PrintedPdf::page_sizes() const {
  const std::string info = poppler("pdfinfo", {"-f", "1", "-l", "999", path_.string()}).out;
  std::vector<std::string> sizes;
  const std::regex size_line(R"(Page\s+\d+ size:\s+([\d.]+ x [\d.]+) pts)");
  for (std::sregex_iterator it(info.begin(), info.end(), size_line), end; it != end; ++it) sizes.push_back((*it)[1]);
  return sizes;
}

std::string PrintedPdf::page_text(int page) const {
  const std::string n = std::to_string(page);
  return poppler("pdftotext", {"-f", n, "-l", n, "-layout", path_.string(), "-"}).out;
}

double PrintedPdf::word_top(int page, const std::string& word) const {
  const std::string n = std::to_string(page);
  const std::string html = poppler("pdftotext", {"-f", n, "-l", n, "-bbox", path_.string(), "-"}).out;
  const std::regex word_box(R"re(<word xMin="[\d.]+" yMin="([\d.]+)" xMax="[\d.]+" yMax="[\d.]+">([^<]*)</word>)re");
  for (std::sregex_iterator it(html.begin(), html.end(), word_box), end; it != end; ++it) {
    if ((*it)[2] == word) return std::stod((*it)[1]);
  }
  return -1;
}

std::array<int, 3> PrintedPdf::pixel(int page, double x_mm, double y_mm) const {
  const std::string n = std::to_string(page);
  const fs::path out = path_.parent_path() / ("page-" + n);
  poppler("pdftoppm", {"-f", n, "-l", n, "-r", "72", "-singlefile", path_.string(), out.string()});
  std::ifstream ppm(out.string() + ".ppm", std::ios::binary);
  std::string magic;
  int width = 0, height = 0, max = 0;
  ppm >> magic >> width >> height >> max;
  ppm.get();
  std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
  ppm.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  const int x = static_cast<int>(std::lround(x_mm / 25.4 * 72)), y = static_cast<int>(std::lround(y_mm / 25.4 * 72));
  const size_t at = (static_cast<size_t>(y) * width + x) * 3;
  return {rgb[at], rgb[at + 1], rgb[at + 2]};
}


}  // namespace pdftest
