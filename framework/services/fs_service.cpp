// The file service: whole-file commands on paths inside the file scope.
#include <glib.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "args.hpp"
#include "atomic_file.hpp"
#include "services.hpp"

namespace fw::services {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, const std::error_code& ec) {
  throw std::runtime_error("failed to " + what + " " + path.string() + ": " + ec.message());
}

std::string read_whole(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) fail("read", path, std::make_error_code(std::errc::is_a_directory));
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("read", path, std::error_code(errno, std::generic_category()));
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string base64_encode(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  g_free(text);
  return out;
}

std::string base64_decode(const std::string& text) {
  gsize size = 0;
  guchar* bytes = g_base64_decode(text.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(bytes), size);
  g_free(bytes);
  return out;
}

long long mtime_ms(const struct stat& st) {
  return static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// Open line readers of read_text_file_lines, by resource id.
class LineReaders {
 public:
  int open(const fs::path& path) {
    auto in = std::make_unique<std::ifstream>(path, std::ios::binary);
    if (!*in) fail("read", path, std::error_code(errno, std::generic_category()));
    std::lock_guard lock(mutex_);
    int rid = next_++;
    readers_[rid] = std::move(in);
    return rid;
  }

  // [line, false], or [null, true] once the file has ended (the reader is then gone).
  Json next(long long rid) {
    std::lock_guard lock(mutex_);
    auto it = readers_.find(static_cast<int>(rid));
    if (it == readers_.end()) throw std::runtime_error("no line reader has the id " + std::to_string(rid));
    std::string line;
    if (!std::getline(*it->second, line)) {
      readers_.erase(it);
      return Json::array({nullptr, true});
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Json::array({line, false});
  }

 private:
  std::mutex mutex_;
  int next_ = 1;
  std::map<int, std::unique_ptr<std::ifstream>> readers_;
};

}  // namespace

Service fs_service(std::shared_ptr<FileScope> scope) {
  // Every path argument passes here first.
  auto checked = [scope](const Args& a, const char* key) {
    fs::path path = a.text(key);
    if (auto refusal = scope->check(path)) throw std::runtime_error(*refusal);
    return path;
  };
  auto lines = std::make_shared<LineReaders>();

  Service s;
  s.name = "fs";
  s.commands["read_file"] = sync_command([checked](const Args& a) {
    return Json(base64_encode(read_whole(checked(a, "path"))));
  });
  s.commands["read_text_file"] = sync_command([checked](const Args& a) { return Json(read_whole(checked(a, "path"))); });
  s.commands["write_file"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    write_file_atomically(path, base64_decode(a.text("data")));
    return Json(nullptr);
  });
  s.commands["write_text_file"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    write_file_atomically(path, a.text("data"));
    return Json(nullptr);
  });
  s.commands["copy_file"] = sync_command([checked](const Args& a) {
    fs::path from = checked(a, "fromPath");
    fs::path to = checked(a, "toPath");
    copy_file_atomically(from, to);
    return Json(nullptr);
  });
  s.commands["exists"] = sync_command([checked](const Args& a) {
    std::error_code ec;
    return Json(fs::exists(checked(a, "path"), ec));
  });
  s.commands["mkdir"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    std::error_code ec;
    if (a.flag("recursive", false)) {
      fs::create_directories(path, ec);
    } else if (!fs::create_directory(path, ec) && !ec) {
      ec = std::make_error_code(std::errc::file_exists);
    }
    if (ec) fail("create the folder", path, ec);
    return Json(nullptr);
  });
  s.commands["remove"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) fail("remove", path, std::make_error_code(std::errc::no_such_file_or_directory));
    if (a.flag("recursive", false)) {
      fs::remove_all(path, ec);
    } else {
      fs::remove(path, ec);
    }
    if (ec) fail("remove", path, ec);
    return Json(nullptr);
  });
  s.commands["read_dir"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    std::error_code ec;
    Json out = Json::array();
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code ignored;
      out.push_back({{"name", it->path().filename().string()},
                     {"isDirectory", it->is_directory(ignored)},
                     {"isFile", it->is_regular_file(ignored)},
                     {"isSymlink", it->is_symlink(ignored)}});
    }
    if (ec) fail("read the folder", path, ec);
    return out;
  });
  s.commands["stat"] = sync_command([checked](const Args& a) {
    fs::path path = checked(a, "path");
    struct stat st {}, lst {};
    if (::stat(path.c_str(), &st) != 0 || ::lstat(path.c_str(), &lst) != 0)
      fail("read the metadata of", path, std::error_code(errno, std::generic_category()));
    return Json{{"size", static_cast<long long>(st.st_size)},
                {"isFile", S_ISREG(st.st_mode)},
                {"isDirectory", S_ISDIR(st.st_mode)},
                {"isSymlink", S_ISLNK(lst.st_mode)},
                {"mtime", mtime_ms(st)}};
  });
  s.commands["read_text_file_lines"] = sync_command([checked, lines](const Args& a) {
    return Json(lines->open(checked(a, "path")));
  });
  s.commands["read_text_file_lines_next"] = sync_command([lines](const Args& a) { return lines->next(a.integer("rid")); });
  // Commands on open file handles: the page works with whole files only.
  s.commands["open"] = not_available();
  s.commands["write"] = not_available();
  return s;
}

}  // namespace fw::services
