#include "service_harness.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace harness {

namespace fs = std::filesystem;

fw::Json value_of(const fw::Service& service, const std::string& command, fw::Json args) {
  Answer a = call(service, command, std::move(args));
  EXPECT_TRUE(a.ok) << service.name << "|" << command << ": " << a.error();
  return a.value;
}

fw::Json row_objects(const fw::Json& answer) {
  if (!answer.is_array()) throw std::runtime_error("a select answers a list, not " + answer.dump());
  fw::Json rows = fw::Json::array();
  const fw::Json* names = nullptr;
  for (const fw::Json& item : answer) {
    if (item.is_object()) {
      names = &item.at("columns");
      continue;
    }
    if (!names || !item.is_array() || item.size() != names->size()) {
      throw std::runtime_error("a row that its names do not fit: " + item.dump());
    }
    fw::Json row = fw::Json::object();
    for (size_t i = 0; i < item.size(); ++i) row[(*names)[i].get<std::string>()] = item[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

const fs::path& test_home() {
  static const fs::path home = [] {
    std::string tmpl = (fs::temp_directory_path() / "ostrel-services-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) std::abort();
    fs::path h = tmpl;
    for (const char* d : {"Documents", "Desktop", "Downloads", ".config", ".local/share", ".local/state"})
      fs::create_directories(h / d);
    std::ofstream(h / ".config/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n"
                                                   "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                                                   "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    setenv("HOME", h.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (h / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (h / ".local/share").c_str(), 1);
    setenv("XDG_STATE_HOME", (h / ".local/state").c_str(), 1);
    setenv("TMPDIR", (h / "tmp").c_str(), 1);
    setenv("GSETTINGS_BACKEND", "memory", 1);  // GTK's file chooser keeps its settings here
    fs::create_directories(h / "tmp");
    return h;
  }();
  return home;
}

}  // namespace harness

// Every suite of these services runs in its own home folder, removed at the end.
int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  harness::test_home();
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(harness::test_home(), ec);
  return rc;
}
