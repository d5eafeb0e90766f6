#include "letterhead.hpp"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include <nlohmann/json.hpp>

#include "diagnostics.hpp"
#include "file_system.hpp"
#include "paths.hpp"
#include "report_files.hpp"
#include "request_values.hpp"

namespace shell::pdf {

namespace fs = std::filesystem;

namespace {

// The whole file, or the errno of the failure.
std::optional<std::string> read_whole_file(const fs::path& path, int& error_number) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error_number = errno;
    return std::nullopt;
  }
  std::string bytes;
  char buf[65536];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error_number = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return bytes;
}

// The configuration as it stands now: an object, or an empty one when the file is
// missing, unreadable, not UTF-8, not JSON or not an object.
nlohmann::json read_config(const fs::path& file) {
  int ignored = 0;
  const std::optional<std::string> text = read_whole_file(file, ignored);
  if (!text) return nlohmann::json::object();
  nlohmann::json value = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  return value.is_object() ? value : nlohmann::json::object();
}

double height_from(const nlohmann::json& config, const char* key, double fallback) {
  const auto it = config.find(key);
  const bool given = it != config.end() && it->is_number();
  return clamp_height_mm(given ? std::optional<double>(it->get<double>()) : std::nullopt, fallback);
}

fs::path chosen_image(const fs::path& folder) {
  for (const char* name : {"bg_letterpad.png", "bg_letterpad.jpg", "bg_letterpad.jpeg"}) {
    std::error_code ec;
    if (fs::exists(folder / name, ec)) return folder / name;
  }
  return folder / "bg_letterpad.png";
}

std::string media_type(const fs::path& image) {
  std::string ext = image.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == ".png" ? "image/png" : "image/jpeg";
}

std::string data_url(const fs::path& image, const std::string& bytes) {
  gchar* base64 = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string url = "data:" + media_type(image) + ";base64," + base64;
  g_free(base64);
  return url;
}

}  // namespace

Letterhead read_letterhead() {
  fs::path data_dir;
  try {
    data_dir = base::app_data_dir();
  } catch (const std::exception&) {
    throw LetterheadError("Failed to get data directory");
  }
  const fs::path folder = data_dir / "bgimage";
  if (base::real_file_system().make_folders(folder) != 0)
    throw LetterheadError("Failed to create bgimage directory: " + os_error_text(errno));

  const fs::path config_file = folder / "letterhead_config.json";
  diagnostic("\U0001F50D Looking for background image at: " + (folder / "bg_letterpad.png").string());

  const nlohmann::json config = read_config(config_file);
  const auto apply = config.find("applyLetterheadToPdf");
  const bool use_image = apply == config.end() || !apply->is_boolean() || apply->get<bool>();

  Letterhead letterhead{};
  const fs::path image = chosen_image(folder);
  std::error_code ec;
  if (use_image && fs::exists(image, ec)) {
    int error_number = 0;
    const std::optional<std::string> bytes = read_whole_file(image, error_number);
    if (!bytes) throw LetterheadError("Failed to read background image: " + os_error_text(error_number));
    diagnostic("\u2705 Image size: " + std::to_string(bytes->size()) + " bytes");
    letterhead.background_url = data_url(image, *bytes);
  } else {
    diagnostic("\u26A0\uFE0F Background image not found");
  }

  // Read again: the page may have saved in between, and each value stands on its own.
  const nlohmann::json heights = read_config(config_file);
  letterhead.header_mm = height_from(heights, "headerHeight", kDefaultHeaderHeightMm);
  letterhead.footer_mm = height_from(heights, "footerHeight", kDefaultFooterHeightMm);
  return letterhead;
}

}  // namespace shell::pdf
